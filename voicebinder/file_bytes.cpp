/*
 * Moves whole files between disk and memory and turns failures into messages. Writing goes to a
 * ".part" file that takes the target's place only after a successful flush. WriteFileText hands
 * its characters on as raw bytes, without converting line ends.
 */
#include "voicebinder/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sky::voice {

namespace {

std::string Reason() { return errno ? std::string(std::strerror(errno)) : "I/O error"; }

}  // namespace

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, std::string* error) {
    // Cleared so that Reason() cannot pick up an error from earlier work; if it stays 0 the text
    // is "I/O error".
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // Opening a directory can succeed on some systems, hence the separate check; passing ec keeps
    // it from throwing.
    if (!in || std::filesystem::is_directory(path, ec)) {
        if (error) *error = "Cannot open file \"" + path + "\". " + Reason();
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error) *error = "Cannot read file \"" + path + "\". " + Reason();
        return std::nullopt;
    }
    return bytes;
}

bool WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    std::string temp = path + ".part";
    errno = 0;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        if (out) out.flush();
        if (!out) {
            // The reason is read before close and remove, which may change errno.
            if (error) *error = "Cannot write file \"" + path + "\". " + Reason();
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        if (error) *error = "Cannot write file \"" + path + "\". " + ec.message();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool WriteFileText(const std::string& path, const std::string& text, std::string* error) {
    return WriteFileBytes(
        path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

}  // namespace sky::voice
