/*
 * Encodes a picture to PNG bytes in memory and hands them to the atomic file writer, whose result
 * it returns.
 */
#include "platform/png_file.h"

#include <QBuffer>

#include "base/file_io.h"

namespace sky {

bool SavePngFile(const QImage& image, const std::string& path, std::string* error) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);  // memory only; the file is written below
    // A null image or a failed encoding returns before the path is touched.
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        *error = "the picture could not be encoded as PNG";
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(png.constData());
    return WriteFileAtomically(path, {data, static_cast<size_t>(png.size())}, error);
}

}  // namespace sky
