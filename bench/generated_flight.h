#pragma once
// A generated flight for the benchmarks: every telemetry type at 10 Hz, a
// moving GPS position and some terminal text, written to a temp file.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flightlog/log_format.h"
#include "link/capture_port.h"

namespace sky::bench {

inline void Put16(std::vector<uint8_t>& p, int v) {
    p.push_back(static_cast<uint8_t>(v >> 8));
    p.push_back(static_cast<uint8_t>(v));
}
inline void Put32(std::vector<uint8_t>& p, int32_t v) {
    for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(v >> s));
}
inline void Frame(std::vector<uint8_t>& record, uint8_t type, const std::vector<uint8_t>& payload) {
    auto f = sky::EncodeFrame(type, payload);
    record.insert(record.end(), f.begin(), f.end());
}

// One record's link bytes at tenth k of the flight.
inline std::vector<uint8_t> RecordBytes(int k) {
    const double t = k * 0.1;
    std::vector<uint8_t> r, p;
    auto frame = [&](uint8_t type) {
        Frame(r, type, p);
        p.clear();
    };
    Put16(p, static_cast<int>(300 * std::sin(t)));
    Put16(p, static_cast<int>(-150 * std::cos(t * 0.7)));
    Put16(p, (k * 7) % 3600);
    Put16(p, 0);
    frame(32);
    for (int i = 0; i < 8; ++i) Put16(p, 4000 + (k * (i + 3)) % 2000);
    frame(30);
    for (int i = 0; i < 8; ++i) Put16(p, 2000 + (k * (i + 5)) % 2000);
    frame(31);
    Put16(p, k % 97);
    Put32(p, 1200 + static_cast<int32_t>(500 * std::sin(t * 0.01)));
    p.push_back(static_cast<uint8_t>(20 + k % 5));
    Put16(p, 40 + k % 30);
    p.push_back(static_cast<uint8_t>(k / 3000 % 7));
    p.push_back(0);
    frame(33);
    p.push_back(3);
    p.push_back(static_cast<uint8_t>(8 + k % 4));
    p.push_back(static_cast<uint8_t>(9 + k % 7));
    Put32(p, 557558123 + k * 37);
    Put32(p, 376173000 - k * 53);
    Put16(p, 150 + k % 40);
    frame(34);
    for (int v : {126 - k / 600, 153 + k % 11, k / 36, 50, -60 - k % 20}) Put16(p, v);
    frame(36);
    p.push_back(100);
    for (int i = 0; i < 9; ++i) Put16(p, (k * (i + 1)) % 4096 - 2048);
    frame(27);
    p.push_back(8);
    for (int i = 0; i < 8; ++i) {
        float f = static_cast<float>(std::sin(t + i) * std::pow(10.0, i - 3));
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        p.insert(p.end(), b, b + 4);
    }
    frame(50);
    if (k % 50 == 0) {
        std::string text = "GPS ok, battery " + std::to_string(126 - k / 600) + "\r\n";
        p.assign(text.begin(), text.end());
        frame(55);
    }
    return r;
}

// The generated log, written once to a temp file that goes at exit.
struct TempLog {
    std::filesystem::path path;
    ~TempLog() { std::filesystem::remove(path); }
};

// `records` records (and one more, never counted, as the recorder leaves
// them); with `noise`, that many bytes without a marker lie between the two
// halves, as after a damaged stretch of card.
inline std::filesystem::path WriteGeneratedLog(const char* name, int records, size_t noise) {
    auto file =
        std::filesystem::temp_directory_path() / (name + std::to_string(getpid()) + ".qlog");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int k = 0; k <= records; ++k) {
        if (k == records / 2) out << std::string(noise, '\x13');
        auto r = RecordBytes(k);
        auto h = sky::EncodeLogHeader(static_cast<uint16_t>(r.size()));
        out.write(reinterpret_cast<const char*>(h.data()), h.size());
        out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    }
    return file;
}

}  // namespace sky::bench
