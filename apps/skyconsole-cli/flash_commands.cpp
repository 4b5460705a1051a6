// flash put and flash get: the station's flash transfer and its upload check,
// paced by the board's answers and watched by a 100 ms tick.
#include "apps/skyconsole-cli/commands.h"
#include "base/file_io.h"
#include "link/flash_transfer.h"
#include "link/flash_upload_check.h"

namespace sky::cli {
namespace {

// The transfer's texts: the progress line, the end and why it stopped.
class FlashTexts : public FlashTransferEvents {
public:
    explicit FlashTexts(BoardSession& session) : session_(session) {}
    void OnProgressText(FlashArea, const std::string& text) override {
        last = text;
        session_.Progress("flash: " + text);
    }
    void OnTransferStopped(FlashArea, const std::string& message) override { stop = message; }
    void OnAreaImage(FlashArea, std::span<const uint8_t> bytes) override {
        image.assign(bytes.begin(), bytes.end());
        read = true;
    }

    std::string last, stop;
    std::vector<uint8_t> image;
    bool read = false;

private:
    BoardSession& session_;
};

// The board's flash messages and the tick go through the upload check.
class FlashLink : public LinkEvents {
public:
    explicit FlashLink(TFlashUploadCheck& check) : check_(check) {}
    void OnFlashArea(uint8_t type, Payload p) override { check_.OnFlashArea(type, p); }

private:
    TFlashUploadCheck& check_;
};

const char* AreaName(bool voice) { return voice ? "voice pack" : "script"; }

}  // namespace

int FlashPut(BoardSession& session, bool voice, const std::string& file, bool verify) {
    const FlashArea area = voice ? FlashArea::voice_pack : FlashArea::script;
    std::string error;
    // One byte more than the area holds tells a file that is too large.
    auto bytes = ReadRegularFile(file, FlashAreaBytes(area) + 1, &error);
    if (!bytes) {
        Complain(error);
        return kBadCommand;
    }
    if (bytes->size() > FlashAreaBytes(area)) {
        Complain(file + " holds more than the board's " + AreaName(voice) + " area of " +
                 std::to_string(FlashAreaBytes(area)) + " bytes; nothing was sent.");
        return kBadCommand;
    }
    const size_t size = bytes->size();
    if (const int status = ConnectOrComplain(session); status != kDone) return status;
    FlashTexts texts(session);
    TFlashUploadCheck check(texts);
    TFlashTransfer transfer(session.link().builder, check);
    check.Attach(transfer);
    check.SetVerify(verify);
    FlashLink link(check);
    session.SetEvents(&link);
    transfer.StartAreaUpload(area, std::move(*bytes));
    while (check.busy() && !session.failure()) {
        session.Wait(100);
        check.TenthTick();
    }
    session.EndProgress();
    if (session.failure()) {
        Complain(*session.failure());
        return kLinkError;
    }
    switch (check.outcome()) {
        case TFlashUploadCheck::Outcome::ok:
            Say(std::string("The ") + AreaName(voice) + " was written" +
                (verify ? " and verified" : " (not read back)") + ": " + std::to_string(size) +
                " bytes");
            return kDone;
        case TFlashUploadCheck::Outcome::differs:
            Complain(texts.stop);
            return kBoardDiffers;
        case TFlashUploadCheck::Outcome::no_answer:
        case TFlashUploadCheck::Outcome::none:
            break;
    }
    Complain(texts.stop.empty() ? std::string("The upload did not end.") : texts.stop);
    return kLinkError;
}

int FlashGet(BoardSession& session, bool voice, const std::string& out) {
    if (const int status = ConnectOrComplain(session); status != kDone) return status;
    const FlashArea area = voice ? FlashArea::voice_pack : FlashArea::script;
    FlashTexts texts(session);
    TFlashTransfer transfer(session.link().builder, texts);
    struct ToTransfer : LinkEvents {
        TFlashTransfer* transfer;
        void OnFlashArea(uint8_t type, Payload p) override { transfer->OnFlashArea(type, p); }
    } link;
    link.transfer = &transfer;
    session.SetEvents(&link);
    // The area as the board holds it, in whole blocks.
    transfer.StartAreaReadBack(area);
    while (!texts.read && texts.stop.empty() && !session.failure()) {
        session.Wait(100);
        transfer.TenthTick();
    }
    session.EndProgress();
    if (session.failure()) {
        Complain(*session.failure());
        return kLinkError;
    }
    if (!texts.read) {
        Complain(texts.stop);
        return kLinkError;
    }
    std::string error;
    if (!WriteFileAtomically(out, texts.image, &error)) {
        Complain(error);
        return kBadCommand;
    }
    Say(std::string("The ") + AreaName(voice) + " was read: " + std::to_string(texts.image.size()) +
        " bytes written to " + out);
    return kDone;
}

}  // namespace sky::cli
