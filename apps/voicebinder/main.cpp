// The voice pack editor: opens the audio output first (the window works
// without one), then shows the one window, with the pack named on the command
// line (a double click on a .QVPack) loaded.
#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <exception>
#include <utility>

#include "base/suite_version.h"
#include "platform/audio_out.h"
#include "platform/screen_fit.h"
#include "platform/suite_folders.h"
#include "voicebinder/gsm_codec.h"
#include "voicebinder/qt_editor_dialogs.h"
#include "voicebinder/voice_editor_form.h"

namespace {

// The pack given at start-up answers the window's first load question.
class StartDialogs : public sky::voice::TQtEditorDialogs {
public:
    explicit StartDialogs(QString pack) : pack_(std::move(pack)) {}
    QString ChoosePackToLoad() override {
        if (!pack_.isEmpty()) return std::exchange(pack_, QString());
        return TQtEditorDialogs::ChoosePackToLoad();
    }

private:
    QString pack_;
};

int RunEditor(int argc, char** argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    sky::ScreenFit screen_fit;
    const QString pack = sky::AbsoluteFileArgument(app.arguments());
    sky::EnterSuiteFolders();
    // Without an audio output the editor still opens, edits and compiles
    // packs; the window says so and leaves playing off.
    sky::AudioOut audio;
    audio.Open(nullptr);
    sky::voice::TGsmCodec codec;
    StartDialogs dialogs(pack);
    sky::voice::TForm1 form(codec, audio, dialogs);
    dialogs.SetParent(&form);
    form.show();
    if (!pack.isEmpty()) form.Button1Click();
    return app.exec();
}

}  // namespace

constexpr const char* kUsage =
    "Usage: voicebinder [PACK]\n"
    "The Talvane Q voice pack editor: compresses up to 65 short 8 kHz recordings, one\n"
    "per phrase, into a voice pack for the board. PACK is a voice pack to open.\n"
    "\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the suite's version\n";

int main(int argc, char** argv) {
    if (sky::PrintInfoIfAsked(argc, argv, "voicebinder", kUsage)) return 0;
    // The window's handlers report their own failures; this catches what
    // escapes start-up (the codec states, the window) so it ends with a message.
    try {
        return RunEditor(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "voicebinder: stopped: %s\n", e.what());
    } catch (...) {
        std::fputs("voicebinder: stopped by an unexpected error\n", stderr);
    }
    return 1;
}
