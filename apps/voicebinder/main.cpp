// The voice pack editor: opens the audio output first and ends when it
// cannot, then shows the one window.
#include <QApplication>
#include <QLocale>
#include <QMessageBox>

#include "platform/audio_out.h"
#include "voicebinder/gsm_codec.h"
#include "voicebinder/qt_editor_dialogs.h"
#include "voicebinder/voice_editor_form.h"

int main(int argc, char** argv) {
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
