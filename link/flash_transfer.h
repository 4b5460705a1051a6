#pragma once
// The stop-and-wait copy of the board's two flash files (the voice pack,
// type 57, and the CLI script, type 58) in 128-byte blocks. One instance
// serves both areas, so one transfer runs at a time; starting another
// abandons the one in progress. The board's answers drive every step; each
// request waits for its own answer by the shared rule of AnswerWait (asked
// again after a second, lost after the third try), so the 100 ms tick reads
// the transfer's clock and asks again what went unanswered.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/board_codes.h"
#include "link/answer_wait.h"
#include "link/packet_builder.h"

namespace sky {

enum class FlashArea { voice_pack, script };

constexpr size_t kFlashBlock = 128;
// What each area of the board holds at most; a transfer beyond it is refused.
constexpr size_t kVoiceAreaBytes = size_t{1} << 20;
constexpr size_t kScriptAreaBytes = size_t{64} << 10;

uint8_t FlashAreaType(FlashArea area);
size_t FlashAreaBytes(FlashArea area);
// What is said when a download finds the area erased.
std::string EmptyAreaText(FlashArea area);

// What the transfer reports; every method has a no-op default.
class FlashTransferEvents {
public:
    virtual ~FlashTransferEvents() = default;
    // The area's information: name and version, size, or "----------".
    virtual void OnInfoText(FlashArea area, const std::string& text) {}
    // "Write request...", a percentage with "%", then "OK".
    virtual void OnProgressText(FlashArea area, const std::string& text) {}
    // A complete script download: its option flags and its text up to the
    // first zero byte.
    virtual void OnScriptRead(uint8_t flags, std::span<const uint8_t> text) {}
    // A transfer that stopped before its end, or a file that could not be
    // written; nothing was written.
    virtual void OnTransferStopped(FlashArea area, const std::string& message) {}
    // A complete read-back (StartAreaReadBack): every block as the board sent it.
    virtual void OnAreaImage(FlashArea area, std::span<const uint8_t> image) {}
    // A download found every byte of the area erased: nothing was written or
    // handed on (EmptyAreaText says so).
    virtual void OnAreaEmpty(FlashArea area) {}
    // Something the user should know that does not stop the transfer.
    virtual void OnNote(FlashArea area, const std::string& text) {}
};

class TFlashTransfer {
public:
    using Clock = std::function<uint64_t()>;  // milliseconds, never going back

    TFlashTransfer(TPacketBuilder& builder, FlashTransferEvents& events, Clock clock)
        : builder_(builder), events_(events), clock_(std::move(clock)) {}

    // The write authorisation code the board checks before erasing an area.
    void SetWriteCode(uint32_t code) { write_code_ = code; }

    // Sends the write request for `bytes`; the board's answers release the
    // blocks, and the end marker is followed by a request for the area's
    // information, whose answer ends the upload ("OK") once it no longer
    // says the area is empty. Bytes beyond the area are refused with a
    // message (false).
    bool StartAreaUpload(FlashArea area, std::vector<uint8_t> bytes);
    // Sends the read request. A complete voice pack is written to
    // `voice_pack_path` through a temporary file (handed to OnAreaImage when
    // there is none); a script is reported. An erased area is reported empty.
    void StartAreaDownload(FlashArea area, std::string voice_pack_path = {});
    // A download that hands every block, unchanged, to OnAreaImage.
    void StartAreaReadBack(FlashArea area);
    // Drops the transfer in progress; the board's later answers are ignored.
    void Abandon();
    // The bytes of the upload in progress.
    std::span<const uint8_t> upload_image() const { return image_; }
    // The area of the transfer in progress or last run.
    FlashArea area() const { return area_; }
    // An upload or download is waiting for the board.
    bool busy() const { return mode_ != Mode::idle; }
    void RequestAreaInfo(FlashArea area);
    void RestartScript();

    // A message of type 57 or 58 from the board (p[0] is the sub-code).
    void OnFlashArea(uint8_t type, std::span<const uint8_t> p);
    // The window's 100 ms tick: a request unanswered for a second is sent
    // again; after its third try the transfer stops, naming what was lost.
    void Tick();

private:
    enum class Mode { idle, uploading, downloading };

    void Begin(Mode mode, FlashArea area);
    // Sends the request `key` stands for and waits for its answer.
    void Ask(uint32_t key);
    // The packet of `key`: a block number to read, or a block to write, the
    // write request or the end marker of an upload.
    void Send(uint32_t key);
    void SendUploadBlock(int32_t block);
    void SendNextUploadBlock();
    void AcceptHeader(std::span<const uint8_t> p);
    void AcceptData(std::span<const uint8_t> p);
    // Whether a data block numbered `number` answers the block asked for.
    bool Answers(uint16_t number);
    void Complete();
    void Lost(uint32_t key);
    void Stop(const std::string& what);
    void SendBlockRequest(uint16_t number);
    std::string Percent() const;
    void BeginAreaPacket(FlashArea area, uint8_t sub_code);

    TPacketBuilder& builder_;
    FlashTransferEvents& events_;
    Clock clock_;
    uint32_t write_code_ = kDefaultFlashWriteCode;
    AnswerWait wait_;  // the one request out, by its key

    Mode mode_ = Mode::idle;
    FlashArea area_ = FlashArea::voice_pack;
    std::vector<uint8_t> image_;
    int32_t size_ = 0;
    int32_t block_count_ = 0;  // N
    int32_t block_ = 0;
    bool header_seen_ = false;
    bool zero_seen_ = false;
    bool erased_ = true;  // every byte downloaded so far is 0xFF
    bool read_back_ = false;
    // Another block than the one asked for: its number, and on how many
    // tries of the request it came. The same number on every try of block 0
    // is the board's own numbering, after which numbers are not compared.
    std::optional<uint16_t> other_number_;
    int other_tries_ = 0;
    int other_last_try_ = 0;
    bool own_numbering_ = false;
    std::string voice_pack_path_;
};

}  // namespace sky
