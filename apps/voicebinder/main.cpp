// The voice pack editor: opens the audio output first and ends when it
// cannot, then shows the one window.
#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "platform/audio_out.h"
#include "voicebinder/gsm_codec.h"
#include "voicebinder/qt_editor_dialogs.h"
#include "voicebinder/voice_editor_form.h"

namespace {

int RunEditor(int argc, char** argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    sky::AudioOut audio;
    if (!audio.Open(nullptr)) {
        QMessageBox::critical(nullptr, "Talvane Q VoicePack Editor",
                              "unable to open WAVE_MAPPER device\n");
        return 1;
    }
    sky::voice::TGsmCodec codec;
    sky::voice::TQtEditorDialogs dialogs;
    sky::voice::TForm1 form(codec, audio, dialogs);
    dialogs.SetParent(&form);
    form.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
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
