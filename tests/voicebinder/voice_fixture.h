#pragma once
// WAV recordings and a scratch folder for the voice pack tests.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace sky::test {}

namespace sky::voice::test {

// The suite-wide helpers (temp folder, pseudo-terminal pair) with these.
using namespace ::sky::test;

// An 8 kHz 8-bit mono PCM file laid out as the editor expects: RIFF and an
// 18-byte format chunk, a fact chunk, the data chunk from byte 50 (samples
// from 58), then a 12-byte trailing chunk.
inline std::vector<uint8_t> MakeWav(const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> f;
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(s[i]));
    };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        f.push_back(static_cast<uint8_t>(v));
        f.push_back(static_cast<uint8_t>(v >> 8));
    };
    text("RIFF");
    u32(static_cast<uint32_t>(62 + samples.size()));
    text("WAVE");
    text("fmt ");
    u32(18);
    u16(1);     // PCM
    u16(1);     // mono
    u32(8000);  // samples per second
    u32(8000);  // bytes per second
    u16(1);     // block alignment
    u16(8);     // bits per sample
    u16(0);     // extra format bytes
    text("fact");
    u32(4);
    u32(static_cast<uint32_t>(samples.size()));
    text("data");
    u32(static_cast<uint32_t>(samples.size()));
    f.insert(f.end(), samples.begin(), samples.end());
    text("LIST");
    u32(4);
    text("INFO");
    return f;
}

// Overwrites table entry k of a pack image.
inline void SetPackEntry(std::vector<uint8_t>& image, int k, uint32_t offset, uint32_t size) {
    for (int i = 0; i < 4; ++i) {
        image[20 + 8 * k + i] = static_cast<uint8_t>(offset >> (8 * i));
        image[24 + 8 * k + i] = static_cast<uint8_t>(size >> (8 * i));
    }
}

// A deterministic voice-like signal: two tones with some noise.
inline std::vector<uint8_t> TestSamples(size_t count, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-8, 8);
    std::vector<uint8_t> s(count);
    for (size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / 8000.0;
        double v = 60 * std::sin(2 * M_PI * 440 * t) + 30 * std::sin(2 * M_PI * 1250 * t);
        s[i] = static_cast<uint8_t>(std::clamp(128 + static_cast<int>(v) + noise(rng), 0, 255));
    }
    return s;
}

class TempFolder {
public:
    TempFolder() {
        path_ =
            std::filesystem::temp_directory_path() /
            ("voicebinder_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return File(name);
    }
    std::string WriteText(const std::string& name, const std::string& text) const {
        return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The names in the folder, sorted: shows any file left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<uint8_t> Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
    static inline int counter_ = 0;
};

}  // namespace sky::voice::test
