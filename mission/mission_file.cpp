/*
 * Turns mission lines into fixed-size records and back, and moves them to and from disk. Loading
 * reads a bounded part of the file into memory and decodes it there; saving encodes all the bytes
 * first and hands them to one atomic write. Both directions stop right after the first end marker.
 */
#include "mission/mission_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/file_io.h"

namespace sky::console {
namespace {

using namespace mission;

// 200 records of 16 bytes make 3200 bytes, the most that is read or decoded.
constexpr size_t kMaxFileBytes = kMaxLines * kRecordSize;

std::string SystemError(const char* what, const std::string& path, int err) {
    return std::string(what) + " \"" + path + "\": " + std::strerror(err);
}

}  // namespace

TMissionFileContents DecodeMissionFile(std::span<const uint8_t> bytes) {
    TMissionFileContents out;
    bytes = bytes.first(std::min(bytes.size(), kMaxFileBytes));
    // The bound guarantees a whole record for the dereference below. With 40 bytes, records start
    // at 0 and 16 and the last 8 bytes are skipped.
    for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        TMissionItem item = *DecodeMissionRecord(bytes.subspan(at));
        out.lines.push_back(item);
        if (IsEndMarker(item.command)) {
            out.had_end_marker = true;
            return out;
        }
    }
    // Records collected without a marker are dropped; an empty file ends here too.
    out.lines.assign(1, EndMarker());
    return out;
}

std::vector<uint8_t> EncodeMissionFile(std::span<const TMissionItem> lines) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < lines.size() && i < kMaxLines; ++i) {
        TMissionRecord record = EncodeMissionRecord(lines[i]);
        out.insert(out.end(), record.begin(), record.end());
        if (IsEndMarker(lines[i].command)) break;
    }
    return out;
}

std::variant<TMissionFileContents, std::string> LoadMissionFile(const std::string& path) {
    std::string error;
    int fd = OpenRegularFile(path, &error);
    if (fd < 0) return error;
    std::vector<uint8_t> bytes(kMaxFileBytes);
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Kept before close, which may overwrite errno.
            int err = errno;
            ::close(fd);
            return SystemError("Cannot read file", path, err);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return DecodeMissionFile(bytes);
}

std::optional<std::string> SaveMissionFile(const std::string& path,
                                           std::span<const TMissionItem> lines) {
    std::string error;
    if (!WriteFileAtomically(path, EncodeMissionFile(lines), &error)) return error;
    return std::nullopt;
}

}  // namespace sky::console
