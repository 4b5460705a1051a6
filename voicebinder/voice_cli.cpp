#include "voicebinder/voice_cli.h"

#include <vector>

#include "voicebinder/file_bytes.h"
#include "voicebinder/gsm_codec.h"
#include "voicebinder/voice_compiler.h"
#include "voicebinder/voice_pack.h"

namespace sky::voice {

namespace {

constexpr const char* kUsage =
    "usage: voicebinder-cli compile LIST OUT [--name NAME] [--header]\n"
    "       voicebinder-cli info PACK\n";

int Fail(std::ostream& err, const std::string& message) {
    err << "voicebinder-cli: " << message << "\n";
    return 1;
}

int Compile(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> positional;
    std::string name = "Project1";
    bool header = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--header") {
            header = true;
        } else if (args[i] == "--name") {
            if (++i == args.size()) return Fail(err, "--name needs a value");
            name = args[i];
        } else if (args[i].starts_with("--")) {
            return Fail(err, "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) {
        err << kUsage;
        return 1;
    }
    if (name.size() > kVoiceNameBytes) {
        return Fail(err, "project name \"" + name + "\" is longer than 16 characters");
    }
    std::string error;
    auto list = ReadFileBytes(positional[0], &error);
    if (!list) return Fail(err, error);
    VoiceSlotPaths paths =
        ParseVoiceList(std::string_view(reinterpret_cast<const char*>(list->data()), list->size()));

    TGsmCodec codec;
    TCompileResult result = CompileVoicePack(paths, name, codec);
    for (const std::string& line : result.report) out << line << "\n";
    if (!result.ok) return Fail(err, result.error + " - nothing written");
    if (!SaveVoicePackFiles(positional[1], result.image, paths, header ? &name : nullptr, &error)) {
        return Fail(err, error);
    }
    return 0;
}

int Info(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << kUsage;
        return 1;
    }
    std::string error;
    auto image = ReadFileBytes(args[0], &error);
    if (!image) return Fail(err, error);
    TVoicePackView view = ReadVoicePack(*image);
    out << view.name << "\n";
    for (int k = 0; k < kVoiceSlotCount; ++k) {
        const TVoiceSlotView& slot = view.entries[static_cast<size_t>(k)];
        out << k << " " << VoiceSlotName(k) << " ";
        if (slot.in_table) {
            out << slot.entry.offset << " " << slot.entry.size << "\n";
        } else {
            out << "- -\n";
        }
    }
    std::vector<std::string> problems = DescribeVoicePackProblems(view);
    for (const std::string& p : problems)
        err << "voicebinder-cli: " << args[0] << ": " << p << "\n";
    return problems.empty() ? 0 : 1;
}

}  // namespace

int RunVoiceBinderCli(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && args[0] == "compile") return Compile(args.subspan(1), out, err);
    if (!args.empty() && args[0] == "info") return Info(args.subspan(1), out, err);
    err << kUsage;
    return 1;
}

}  // namespace sky::voice
