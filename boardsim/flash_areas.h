#pragma once
// One of the board's two flash areas (57 voice pack, 58 script): information,
// an upload guarded by the write authorisation code, and downloads, all in
// 128-byte blocks acknowledged one by one. The image may live in a file.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boardsim/board_sender.h"

namespace sky::sim {

class FlashArea {
public:
    static constexpr size_t kBlock = 128;

    // type is 57 or 58; path may be empty (memory only).
    FlashArea(uint8_t type, size_t capacity, std::string path);

    // Reads the image file when it exists. Throws std::runtime_error with a
    // message naming the file when it cannot be read or does not fit.
    void Load();

    // A station message of this area's type (the restart command excepted).
    // Problems the runner should show are added to notes.
    void Handle(std::span<const uint8_t> p, BoardSender& out, std::vector<std::string>& notes);

    const std::vector<uint8_t>& image() const { return image_; }
    void SetImage(std::vector<uint8_t> image) { image_ = std::move(image); }

private:
    void ReportInfo(BoardSender& out) const;
    void SendBlock(int16_t number, BoardSender& out) const;
    void Save(std::vector<std::string>& notes) const;
    const char* Name() const;

    uint8_t type_;
    size_t capacity_;
    std::string path_;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> incoming_;  // an upload before its end marker
    bool receiving_ = false;
};

}  // namespace sky::sim
