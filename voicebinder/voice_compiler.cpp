#include "voicebinder/voice_compiler.h"

#include <filesystem>
#include <limits>

#include "voicebinder/c_array.h"
#include "voicebinder/file_bytes.h"
#include "voicebinder/voice_pack.h"
#include "voicebinder/wav_samples.h"

namespace sky::voice {

namespace {

constexpr size_t kShortestPath = 5;

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

TCompileResult CompileVoicePack(const VoiceSlotPaths& paths, std::string_view name,
                                TGsmCodec& codec) {
    TCompileResult result;
    result.report = {"===", "Compiling sound files"};
    VoiceSlotTable table{};
    std::vector<uint8_t> data;
    uint64_t raw_total = 0;
    for (int k = 0; k < kVoiceEntryCount; ++k) {
        uint64_t offset = kVoiceHeaderSize + data.size();
        if (offset > std::numeric_limits<uint32_t>::max()) {
            result.error = "Voicepack larger than 4 GB - slot offsets do not fit";
            return result;
        }
        TVoiceSlotEntry& entry = table[static_cast<size_t>(k)];
        entry = {static_cast<uint32_t>(offset), 0};
        if (k >= kVoiceSlotCount) continue;  // the last entry is always empty
        const std::string& path = paths[static_cast<size_t>(k)];
        if (path.size() < kShortestPath) continue;

        auto file = ReadFileBytes(path, &result.error);
        if (!file) return result;
        std::string file_name = FileNameOf(path);
        WavCheck check = CheckWav(*file);
        if (check == WavCheck::too_small) {
            result.report.push_back("skip file " + file_name + " - too small");
            continue;
        }
        if (check == WavCheck::invalid_format) {
            result.report.push_back("skip file " + file_name + " - invalid format");
            result.report.push_back(" need 8khz 8bit mono PCM");
            continue;
        }
        auto samples = WavSamples(*file);
        raw_total += samples.size();
        size_t frames = codec.Encode(samples, data);
        uint64_t size = frames * kGsmFrameBytes;
        if (size > std::numeric_limits<uint32_t>::max()) {
            result.error = "Recording \"" + path + "\" is too long for one slot";
            return result;
        }
        entry.size = static_cast<uint32_t>(size);
        result.report.push_back("file " + file_name + " added");
    }
    result.report.push_back("Done. " + std::to_string(data.size() / 1024) + " of 128kb used");
    result.image = BuildVoicePackImage(name, table, data);
    result.report.push_back("Voicepack size " + std::to_string(result.image.size()) + " bytes");
    result.report.push_back("Raw data  size " + std::to_string(raw_total) + " bytes");
    result.ok = true;
    return result;
}

std::string VoiceHeaderPath(const std::string& pack_path, std::string_view name,
                            std::string* error) {
    if (name.find_first_of("/\\") != std::string_view::npos || name.find('\0') != name.npos) {
        if (error)
            *error = "Project name \"" + std::string(name) +
                     "\" cannot be used as a file name for the header";
        return {};
    }
    std::filesystem::path folder = std::filesystem::path(pack_path).parent_path();
    return (folder / (std::string(name) + ".h")).string();
}

bool SaveVoicePackFiles(const std::string& pack_path, const std::vector<uint8_t>& image,
                        const VoiceSlotPaths& paths, const std::string* header_name,
                        std::string* error) {
    std::string header_path;
    if (header_name) {
        header_path = VoiceHeaderPath(pack_path, *header_name, error);
        if (header_path.empty()) return false;
    }
    if (!WriteFileBytes(pack_path, image, error)) return false;
    if (!WriteFileText(pack_path + ".list", FormatVoiceList(paths), error)) return false;
    return !header_name || WriteFileText(header_path, FormatVoicePackArray(image), error);
}

}  // namespace sky::voice
