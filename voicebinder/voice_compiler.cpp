/*
 * Builds a voice pack image from the slots' recordings and saves it with its list file and, on
 * request, a C header. CompileVoicePack works in memory: it appends each encoded recording to one
 * data block, notes offset and size in the slot table and joins both at the end.
 * SaveVoicePackFiles refuses clashing paths, then stages the outputs and commits them together. It
 * does not see the compile result, so its caller must check ok first.
 */
#include "voicebinder/voice_compiler.h"

#include <filesystem>
#include <limits>

#include "base/file_io.h"
#include "voicebinder/c_array.h"
#include "voicebinder/voice_pack.h"
#include "voicebinder/wav_samples.h"

namespace sky::voice {

namespace {

// Shorter text counts as an unused slot: "a.wav" has 5 characters and is listed, ".wav" has 4 and
// is not.
constexpr size_t kShortestPath = 5;

// With every recording within its limit the offsets fit their 32 bits and the
// compiled pack can be loaded again.
static_assert(kVoiceHeaderSize +
                  kVoiceSlotCount * (kMaxWavBytes / kGsmFrameSamples + 1) * kGsmFrameBytes <=
              kMaxVoicePackBytes);
static_assert(kMaxVoicePackBytes <= std::numeric_limits<uint32_t>::max());

bool IsListed(const std::string& path) { return path.size() >= kShortestPath; }

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// True when a and b name one file, whether it exists yet or not.
bool NamesOneFile(const std::string& a, const std::string& b) {
    if (IsSameFile(a, b)) return true;
    std::error_code ea, eb;
    // weakly_canonical accepts a path whose end does not exist yet, so "/t/a" and "/t/./a" match
    // before the file is made.
    std::filesystem::path ca = std::filesystem::weakly_canonical(a, ea);
    std::filesystem::path cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

// One file to write. bytes is only a view, so the image or text behind it must outlive the entry.
struct TOutput {
    std::string path;
    const char* role;
    std::span<const uint8_t> bytes;
    bool may_replace_list_source;
};

std::span<const uint8_t> BytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Why the outputs cannot be written, or empty when none replaces an input or
// another output.
std::string OutputClash(std::span<const TOutput> outputs, const VoiceSlotPaths& paths,
                        const std::string& list_source) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const TOutput& out = outputs[i];
        const auto refuse = [&](const std::string& why) {
            return "Cannot write file \"" + out.path + "\": " + why;
        };
        for (size_t j = 0; j < i; ++j) {
            if (NamesOneFile(out.path, outputs[j].path))
                return refuse(std::string("it is also the ") + outputs[j].role);
        }
        for (int k = 0; k < kVoiceSlotCount; ++k) {
            const std::string& wav = paths[static_cast<size_t>(k)];
            if (IsListed(wav) && IsSameFile(out.path, wav))
                return refuse("it is the recording for " + std::string(VoiceSlotName(k)));
        }
        // The list file may overwrite its source: compiling "p.QVPack.list" into "p.QVPack" writes
        // to that same list path again. An empty list_source skips the check.
        if (!out.may_replace_list_source && !list_source.empty() &&
            IsSameFile(out.path, list_source)) {
            return refuse("it is the list being compiled");
        }
    }
    return {};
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
        TVoiceSlotEntry& entry = table[static_cast<size_t>(k)];
        // Set before the continues below, so an unused or skipped slot still has an offset, with
        // size 0. After a first recording of 161 samples (2 frames, 66 bytes) the next offset is
        // the header size plus 66.
        entry = {static_cast<uint32_t>(kVoiceHeaderSize + data.size()), 0};
        if (k >= kVoiceSlotCount) continue;  // the last entry is always empty
        const std::string& path = paths[static_cast<size_t>(k)];
        if (!IsListed(path)) continue;

        // The limit is the one the size assertion counts on. A recording that cannot be read ends
        // the whole compile before the image is built, while one of the wrong kind is only
        // skipped.
        auto file = ReadRegularFile(path, kMaxWavBytes, &result.error);
        if (!file) return result;
        std::string file_name = FileNameOf(path);
        WavCheck check = CheckWav(*file);
        if (check == WavCheck::too_small) {
            result.report.push_back("skip file " + file_name + " - too small");
            ++result.skipped;
            continue;
        }
        if (check == WavCheck::invalid_format) {
            result.report.push_back("skip file " + file_name + " - invalid format");
            result.report.push_back(" need 8khz 8bit mono PCM");
            ++result.skipped;
            continue;
        }
        auto samples = WavSamples(*file);
        raw_total += samples.size();
        size_t frames = codec.Encode(samples, data);
        entry.size = static_cast<uint32_t>(frames * kGsmFrameBytes);
        result.report.push_back("file " + file_name + " added");
        ++result.added;
    }
    // Whole kilobytes of encoded data, rounded down and without the header: 2047 bytes show as 1.
    result.report.push_back("Done. " + std::to_string(data.size() / 1024) + " of 128kb used");
    result.image = BuildVoicePackImage(name, table, data);
    result.report.push_back("Voicepack size " + std::to_string(result.image.size()) + " bytes");
    result.report.push_back("Raw data  size " + std::to_string(raw_total) + " bytes");
    result.ok = true;
    return result;
}

std::string VoiceHeaderPath(const std::string& pack_path, std::string_view name,
                            std::string* error) {
    // A separator could lead into another folder, and a zero byte would end the path early in C
    // calls.
    if (name.find_first_of("/\\") != std::string_view::npos || name.find('\0') != name.npos) {
        if (error)
            *error = "Project name \"" + std::string(name) +
                     "\" cannot be used as a file name for the header";
        return {};
    }
    std::filesystem::path folder = std::filesystem::path(pack_path).parent_path();
    // This ends in ".h", so an empty return can only mean failure: "out/a.QVPack" with "Project1"
    // gives "out/Project1.h".
    return (folder / (std::string(name) + ".h")).string();
}

bool SaveVoicePackFiles(const std::string& pack_path, const std::vector<uint8_t>& image,
                        const VoiceSlotPaths& paths, const std::string* header_name,
                        const std::string& list_source, std::string* error) {
    std::string list_text = FormatVoiceList(paths);
    std::vector<TOutput> outputs = {{pack_path, "voicepack", image, false},
                                    {pack_path + ".list", "list file", BytesOf(list_text), true}};
    // Declared outside the block because the view of it in outputs is used until the files are
    // written.
    std::string header_text;
    if (header_name) {
        std::string header_path = VoiceHeaderPath(pack_path, *header_name, error);
        if (header_path.empty()) return false;
        header_text = FormatVoicePackArray(image);
        outputs.push_back({header_path, "header", BytesOf(header_text), false});
    }
    // Checked before the first file is staged, so a refusal writes nothing.
    if (std::string clash = OutputClash(outputs, paths, list_source); !clash.empty()) {
        if (error) *error = clash;
        return false;
    }
    StagedFiles staged;
    for (const TOutput& out : outputs) {
        std::FILE* file = staged.Stage(out.path, error);
        // If a later output cannot be staged, this return comes before Commit, so the earlier ones
        // are not committed either.
        if (file == nullptr) return false;
        std::fwrite(out.bytes.data(), 1, out.bytes.size(), file);
    }
    return staged.Commit(error);
}

}  // namespace sky::voice
