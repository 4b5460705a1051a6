#pragma once
// The stop-and-wait copy of the board's two flash files (the voice pack,
// type 57, and the CLI script, type 58) in 128-byte blocks. One instance
// serves both areas, so one transfer runs at a time; starting another
// abandons the one in progress. The board's answers drive every step; the
// 100 ms tick only watches a download for a board that has gone silent.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/board_codes.h"
#include "link/packet_builder.h"

namespace sky {

enum class FlashArea { voice_pack, script };

constexpr size_t kFlashBlock = 128;
// What each area of the board holds at most; a transfer beyond it is refused.
constexpr size_t kVoiceAreaBytes = size_t{1} << 20;
constexpr size_t kScriptAreaBytes = size_t{64} << 10;

uint8_t FlashAreaType(FlashArea area);
size_t FlashAreaBytes(FlashArea area);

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
};

class TFlashTransfer {
public:
    // A download with no answer for this many 100 ms ticks stops.
    static constexpr int kSilentTicks = 50;

    TFlashTransfer(TPacketBuilder& builder, FlashTransferEvents& events)
        : builder_(builder), events_(events) {}

    // The write authorisation code the board checks before erasing an area.
    void SetWriteCode(uint32_t code) { write_code_ = code; }

    // Sends the write request for `bytes`; the board's answers release the
    // blocks, and the end marker is followed by a request for the area's
    // information. Bytes beyond the area are refused with a message (false).
    bool StartAreaUpload(FlashArea area, std::vector<uint8_t> bytes);
    // Sends the read request. A complete voice pack is written to
    // `voice_pack_path` through a temporary file; a script is reported.
    void StartAreaDownload(FlashArea area, std::string voice_pack_path = {});
    // A download that hands every block, unchanged, to OnAreaImage.
    void StartAreaReadBack(FlashArea area);
    // Drops the transfer in progress; the board's later answers are ignored.
    void Abandon();
    // The bytes of the upload in progress.
    std::span<const uint8_t> upload_image() const { return image_; }
    // The area of the transfer in progress or last run.
    FlashArea area() const { return area_; }
    void RequestAreaInfo(FlashArea area);
    void RestartScript();

    // A message of type 57 or 58 from the board (p[0] is the sub-code).
    void OnFlashArea(uint8_t type, std::span<const uint8_t> p);
    // The window's 100 ms tick.
    void TenthTick();

private:
    enum class Mode { idle, uploading, downloading };

    void SendNextUploadBlock();
    void AcceptHeader(std::span<const uint8_t> p);
    void AcceptData(std::span<const uint8_t> p);
    void Complete();
    void Stop(const std::string& what);
    void SendBlockRequest(uint16_t number);
    std::string Percent() const;
    void BeginAreaPacket(FlashArea area, uint8_t sub_code);

    TPacketBuilder& builder_;
    FlashTransferEvents& events_;
    uint32_t write_code_ = kDefaultFlashWriteCode;

    Mode mode_ = Mode::idle;
    FlashArea area_ = FlashArea::voice_pack;
    std::vector<uint8_t> image_;
    int32_t size_ = 0;
    int32_t block_count_ = 0;  // N
    int32_t block_ = 0;
    bool header_seen_ = false;
    bool zero_seen_ = false;
    bool info_requested_ = false;  // after this upload's end marker
    bool read_back_ = false;
    int silent_ticks_ = 0;
    std::string voice_pack_path_;
};

}  // namespace sky
