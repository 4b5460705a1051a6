#pragma once
// "Talvane Q OSD capture" (TForm11): shows each OSD picture the board
// streams, stretched over the window, with its byte count and check result
// in the caption. Closing the window stops the stream. Its context menu
// saves the last picture as a PNG file.

#include <QImage>
#include <QWidget>
#include <functional>

#include "link/link.h"
#include "terminal/osd_picture.h"

namespace sky::console {

class TForm11 : public QWidget {
    Q_OBJECT
public:
    // Asks where to save the picture; an empty text cancels.
    using PathChooser = std::function<QString(QWidget* parent)>;
    using ErrorSink = std::function<void(QWidget* parent, const QString& text)>;
    static QString ChoosePngFile(QWidget* parent);
    static void ShowError(QWidget* parent, const QString& text);

    explicit TForm11(TLink& link, QWidget* parent = nullptr,
                     PathChooser choose_path = &TForm11::ChoosePngFile,
                     ErrorSink show_error = &TForm11::ShowError);

    // Message 37: one piece of the compressed picture. The first piece of a
    // picture shows the one collected before it.
    void OnOsdPiece(std::span<const uint8_t> payload);

    // The last shown picture, silver on black; null before the first one.
    const QImage& image() const { return image_; }
    // Writes the last picture as PNG; false with a message in *error.
    bool SavePicture(const QString& path, QString* error) const;
    // "Save picture…": asks for a path, then saves; errors go to the sink.
    void SavePictureClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ShowFrame(const OsdFrame& frame);

    TLink& link_;
    PathChooser choose_path_;
    ErrorSink show_error_;
    OsdCapture capture_;
    QImage image_;
};

}  // namespace sky::console
