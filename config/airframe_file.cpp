/*
 * Packs the airframe image and the board configuration block into one 92-byte file and splits it
 * again. Reading goes from open to size check to a bounded read to DecodeAirframeFile, and yields
 * either the file or a message to show; writing encodes first and hands the bytes to
 * WriteFileAtomically.
 */
#include "config/airframe_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/file_io.h"

namespace sky::console {

TAirframeFileBytes EncodeAirframeFile(const TAirframeFile& file) {
    TAirframeFileBytes out{};
    auto next = std::copy(file.airframe.begin(), file.airframe.end(), out.begin());
    // next is where the first copy ended, offset 86, so the six board bytes fill the array to its
    // end.
    std::copy(file.board_config.begin(), file.board_config.end(), next);
    return out;
}

std::optional<TAirframeFile> DecodeAirframeFile(std::span<const uint8_t> bytes) {
    if (bytes.size() != airframe::kFileSize) return std::nullopt;
    TAirframeFile file;
    std::copy_n(bytes.begin(), airframe::kSize, file.airframe.begin());
    std::copy_n(bytes.begin() + airframe::kSize, airframe::kBoardConfigSize,
                file.board_config.begin());
    return file;
}

std::variant<TAirframeFile, std::string> ReadAirframeFile(const std::string& path) {
    std::string reason;
    const int fd = OpenRegularFile(path, &reason);
    if (fd < 0) return std::string(airframe::kOpenErrorText) + "\n" + reason;
    // The size decides before anything is read; one byte more than a file
    // holds is asked for, so a file that grew meanwhile is refused too.
    struct stat st {};
    std::array<uint8_t, airframe::kFileSize + 1> bytes{};
    size_t got = 0;
    int read_error = 0;
    if (::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(airframe::kFileSize)) {
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            // A signal can interrupt read before any data arrives; that is a retry, not an error.
            if (n < 0 && errno == EINTR) continue;
            // Saved at once, because close below may change errno.
            if (n < 0) read_error = errno;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (read_error != 0) {
        return std::string(airframe::kOpenErrorText) + "\nCannot read file \"" + path +
               "\": " + std::strerror(read_error);
    }
    // A wrong size skipped the loop, so got is 0 here and decoding refuses it with the version
    // message.
    const auto file = DecodeAirframeFile(std::span<const uint8_t>(bytes.data(), got));
    if (!file) return std::string(airframe::kVersionErrorText);
    return *file;
}

std::string WriteAirframeFile(const std::string& path, const TAirframeFile& file) {
    const TAirframeFileBytes bytes = EncodeAirframeFile(file);
    std::string error;
    if (!WriteFileAtomically(path, bytes, &error)) return error;
    return {};
}

}  // namespace sky::console
