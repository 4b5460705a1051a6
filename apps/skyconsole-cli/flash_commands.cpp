// flash put and flash get: the station's flash transfer behind its upload
// check, as the window drives it, paced by the board's answers and by a
// 100 ms tick that asks again what went unanswered.
#include "apps/skyconsole-cli/commands.h"
#include "base/file_io.h"
#include "link/flash_transfer.h"
#include "link/flash_upload_check.h"
#include "terminal/script_text.h"

namespace sky::cli {
namespace {

// The transfer's texts: the progress line, why it stopped, what it read.
class FlashTexts : public FlashTransferEvents {
public:
    explicit FlashTexts(BoardSession& session) : session_(session) {}
    void OnProgressText(FlashArea, const std::string& text) override {
        session_.Progress("flash: " + text);
    }
    void OnTransferStopped(FlashArea, const std::string& message) override { stop = message; }
    // A script as flash put takes it back: its flags, its text, two zero bytes.
    void OnScriptRead(uint8_t flags, std::span<const uint8_t> text) override {
        image = console::ScriptImage(flags, text);
        read = true;
    }
    void OnAreaImage(FlashArea, std::span<const uint8_t> bytes) override {
        image.assign(bytes.begin(), bytes.end());
        read = true;
    }
    void OnAreaEmpty(FlashArea) override { empty = true; }
    void OnNote(FlashArea, const std::string& text) override {
        session_.EndProgress();
        Complain(text);
    }

    std::string stop;
    std::vector<uint8_t> image;
    bool read = false;
    bool empty = false;

private:
    BoardSession& session_;
};

// The board's flash messages go through the upload check.
class FlashLink : public LinkEvents {
public:
    explicit FlashLink(TFlashUploadCheck& check) : check_(check) {}
    void OnFlashArea(uint8_t type, Payload p) override { check_.OnFlashArea(type, p); }

private:
    TFlashUploadCheck& check_;
};

// The window's flash path over the session, timed by the session's clock.
struct FlashPath {
    explicit FlashPath(BoardSession& session)
        : texts(session),
          check(texts),
          transfer(session.link().builder, check, [&session] { return session.Now(); }),
          link(check) {
        check.Attach(transfer);
        session.SetEvents(&link);
    }
    // Until the transfer and its check have ended, or the port failed.
    void Run(BoardSession& session) {
        while ((check.busy() || transfer.busy()) && !session.failure()) {
            session.Wait(100);
            check.Tick();
        }
        session.EndProgress();
    }

    FlashTexts texts;
    TFlashUploadCheck check;
    TFlashTransfer transfer;
    FlashLink link;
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
    FlashPath path(session);
    path.check.SetVerify(verify);
    path.transfer.StartAreaUpload(area, std::move(*bytes));
    path.Run(session);
    if (session.failure()) {
        Complain(*session.failure());
        return kLinkError;
    }
    switch (path.check.outcome()) {
        case TFlashUploadCheck::Outcome::ok:
            Say(std::string("The ") + AreaName(voice) + " was written" +
                (verify ? " and verified" : " (not read back)") + ": " + std::to_string(size) +
                " bytes");
            return kDone;
        case TFlashUploadCheck::Outcome::differs:
            Complain(path.texts.stop);
            return kBoardDiffers;
        case TFlashUploadCheck::Outcome::no_answer:
        case TFlashUploadCheck::Outcome::none:
            break;
    }
    Complain(path.texts.stop.empty() ? std::string("The upload did not end.") : path.texts.stop);
    return kLinkError;
}

// The download the window runs; the voice pack comes back in whole blocks,
// the script as its image.
int FlashGet(BoardSession& session, bool voice, const std::string& out) {
    if (const int status = ConnectOrComplain(session); status != kDone) return status;
    const FlashArea area = voice ? FlashArea::voice_pack : FlashArea::script;
    FlashPath path(session);
    path.transfer.StartAreaDownload(area);
    path.Run(session);
    if (session.failure()) {
        Complain(*session.failure());
        return kLinkError;
    }
    if (path.texts.empty) {
        Complain(EmptyAreaText(area));
        return kBoardDiffers;
    }
    if (!path.texts.read) {
        Complain(path.texts.stop.empty() ? std::string("The download did not end.")
                                         : path.texts.stop);
        return kLinkError;
    }
    std::string error;
    if (!WriteFileAtomically(out, path.texts.image, &error)) {
        Complain(error);
        return kBadCommand;
    }
    Say(std::string("The ") + AreaName(voice) +
        " was read: " + std::to_string(path.texts.image.size()) + " bytes written to " + out);
    return kDone;
}

}  // namespace sky::cli
