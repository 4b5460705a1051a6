#pragma once
// A picture saved as a PNG file: encoded in memory first, then written
// through a temporary file and a rename, so a failed save never leaves a
// half-written file where the user's old one was.

#include <QImage>
#include <string>

namespace sky {

// False with the reason in `error` when the picture cannot be encoded or
// the file cannot be written.
bool SavePngFile(const QImage& image, const std::string& path, std::string* error);

}  // namespace sky
