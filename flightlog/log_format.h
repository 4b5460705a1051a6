#pragma once
// The flight log format: records of a marker byte 0x55, a 16-bit payload
// length (high byte first) and the raw link bytes received during one 100 ms
// tick. No header, no index, no time stamps: record k is at k x 0.1 s.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sky {

constexpr uint8_t kLogMarker = 0x55;
constexpr size_t kLogHeaderSize = 3;

// Largest whole record (header included) each reader accepts; a larger one
// ends the readable part of a file.
constexpr size_t kPlayerMaxRecordSize = 1023;
constexpr size_t kConverterMaxRecordSize = 1000;

// The recorder's record buffer: header plus up to 1021 payload bytes.
constexpr size_t kRecordBufferSize = 1024;

// The recorder never writes more payload than both readers accept; bytes
// beyond this wait for the next tick's record.
constexpr size_t kRecordPayloadLimit = kConverterMaxRecordSize - kLogHeaderSize;  // 997

struct LogRecordHeader {
    uint8_t marker = 0;
    uint16_t length = 0;

    bool HasMarker() const { return marker == kLogMarker; }
    size_t TotalSize() const { return kLogHeaderSize + length; }
};

inline LogRecordHeader DecodeLogHeader(const uint8_t* bytes) {
    return {bytes[0], static_cast<uint16_t>(bytes[1] << 8 | bytes[2])};
}

inline std::array<uint8_t, kLogHeaderSize> EncodeLogHeader(uint16_t length) {
    return {kLogMarker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
}

// The time of record k as H:MM:SS, hours not padded (record 600 is "0:01:00").
std::string LogTimeText(int64_t records);

// The record at a time typed as H:MM:SS (minutes and seconds below 60, spaces
// around allowed); empty for anything else.
std::optional<int32_t> ParseLogTime(std::string_view text);

// "log_" + n + ".qlog".
std::string LogFileName(int32_t n);

}  // namespace sky
