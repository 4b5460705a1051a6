/*
 * Runs the program's two commands and maps their outcome to an exit status. Dispatch chooses by
 * the first argument. Compile reads the list, encodes the recordings in memory, checks the counts
 * and only then saves, so a refusal before the save leaves the output files untouched. Info prints
 * what the pack holds first and its defects afterwards. Results go to out, while complaints and
 * the usage after a bad command line go to err.
 */
#include "voicebinder/voice_cli.h"

#include <exception>
#include <vector>

#include "base/suite_version.h"
#include "voicebinder/gsm_codec.h"
#include "voicebinder/shown_text.h"
#include "voicebinder/voice_compiler.h"
#include "voicebinder/voice_pack.h"

namespace sky::voice {

namespace {

constexpr const char* kUsage =
    "Usage: voicebinder-cli compile LIST OUT [--name NAME] [--header]\n"
    "  or:  voicebinder-cli info PACK\n"
    "  or:  voicebinder-cli --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "  compile  encodes the recordings named in LIST (\"Path\", then one WAV path per\n"
    "           slot) into the voicepack OUT and writes OUT.list beside it; --header\n"
    "           also writes NAME.h there. NAME (at most 16 characters) is stored in\n"
    "           the pack; it is Project1 unless given.\n"
    "           A recording that is too small or not 8 kHz 8-bit mono PCM is skipped\n"
    "           with a line saying so; a list that names no recording is refused.\n"
    "  info     prints the name and slot table of PACK and names every defect;\n"
    "           a PACK larger than the board's voice pack area is refused unread.\n"
    "\n"
    "Exit status:\n"
    "  0  done: every recording named in LIST is in OUT\n"
    "  1  failed, and compile wrote nothing (also when no recording could be\n"
    "     used); info: PACK cannot be read or is damaged\n"
    "  2  bad command line\n"
    "  3  compile skipped some recordings; OUT was written without them\n";

constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;
constexpr int kSkippedSome = 3;

// Every line goes out with its control characters shown as \xNN: paths and
// names come from files, and must not drive the terminal.
void Print(std::ostream& out, const std::string& line) { out << ShownText(line) << "\n"; }

void Complain(std::ostream& err, const std::string& message) {
    Print(err, "voicebinder-cli: " + message);
}

// Returns the status so that a caller can report and leave in one statement.
int Fail(std::ostream& err, const std::string& message) {
    Complain(err, message);
    return kFailed;
}

int BadCommandLine(std::ostream& err, const std::string& message) {
    if (!message.empty()) Complain(err, message);
    // Written directly: Print would turn the line breaks inside the text into \x0A.
    err << kUsage;
    return kBadCommandLine;
}

// Options may stand before, between or after the two paths; a repeated --name keeps the last
// value.
int Compile(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> positional;
    std::string name = "Project1";
    bool header = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--header") {
            header = true;
        } else if (args[i] == "--name") {
            // Steps onto the value, which is taken as it is: "--name --header" names the pack
            // "--header" and asks for no header file.
            if (++i == args.size()) return BadCommandLine(err, "--name needs a value");
            name = args[i];
        } else if (args[i].starts_with("--")) {
            return BadCommandLine(err, "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return BadCommandLine(err, "compile needs LIST and OUT");
    // size() counts bytes, so letters that take two bytes in UTF-8 use up the limit twice as fast.
    if (name.size() > kVoiceNameBytes) {
        return BadCommandLine(err, "project name \"" + name + "\" is longer than 16 characters");
    }
    const std::string& list_path = positional[0];
    const std::string& pack_path = positional[1];
    std::string error;
    auto paths = ReadVoiceListFile(list_path, &error);
    if (!paths) return Fail(err, error + " - nothing written");

    TGsmCodec codec;
    TCompileResult result = CompileVoicePack(*paths, name, codec);
    // Printed before the result is checked, so the lines about recordings handled before a failure
    // are still seen.
    for (const std::string& line : result.report) Print(out, line);
    if (!result.ok) return Fail(err, result.error + " - nothing written");
    // An empty pack would replace a good one with silence.
    if (result.added == 0 && result.skipped == 0) {
        return Fail(err, "List file \"" + list_path + "\" names no recording - nothing written");
    }
    // Here skipped is above 0: the list named recordings, but each one was turned down.
    if (result.added == 0) return Fail(err, "no recording could be used - nothing written");
    // A null name means no header file; list_path goes along so that the outputs can be compared
    // with the list.
    if (!SaveVoicePackFiles(pack_path, result.image, *paths, header ? &name : nullptr, list_path,
                            &error)) {
        return Fail(err, error + " - nothing written");
    }
    if (result.skipped > 0) {
        // With 3 added and 1 skipped this reads "1 of 4 recordings skipped".
        Complain(err, std::to_string(result.skipped) + " of " +
                          std::to_string(result.added + result.skipped) + " recordings skipped - " +
                          pack_path + " written without them");
        // The files are saved at this point; a status of its own lets a script tell this from a
        // failure.
        return kSkippedSome;
    }
    return 0;
}

int Info(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) return BadCommandLine(err, "info needs one PACK");
    std::string error;
    auto image = ReadVoicePackFile(args[0], &error);
    if (!image) return Fail(err, error);
    TVoicePackView view = ReadVoicePack(*image);
    // The name and table are printed before the defects are looked at, so a damaged pack still
    // shows its contents.
    Print(out, view.name);
    for (int k = 0; k < kVoiceSlotCount; ++k) {
        const TVoiceSlotView& slot = view.entries[static_cast<size_t>(k)];
        out << k << " " << VoiceSlotName(k) << " ";
        if (slot.in_table) {
            out << slot.entry.offset << " " << slot.entry.size << "\n";
        } else {
            // Dashes keep the two columns filled for a slot without a table entry.
            out << "- -\n";
        }
    }
    std::vector<std::string> problems = DescribeVoicePackProblems(view);
    for (const std::string& p : problems) Complain(err, args[0] + ": " + p);
    return problems.empty() ? 0 : kFailed;
}

int Dispatch(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // The empty message leaves only the usage.
    if (args.empty()) return BadCommandLine(err, "");
    const std::string& command = args[0];
    if (command == "compile") return Compile(args.subspan(1), out, err);
    if (command == "info") return Info(args.subspan(1), out, err);
    // Help and version count only when alone; "--help x" falls through to the unknown command and
    // status 2.
    if (args.size() == 1 && (command == "--help" || command == "-h")) {
        out << kUsage << kHelp;
        return 0;
    }
    if (args.size() == 1 && command == "--version") {
        out << "voicebinder-cli " << kSuiteVersion << "\n";
        return 0;
    }
    return BadCommandLine(err, "unknown command " + command);
}

}  // namespace

int RunVoiceBinderCli(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // Whatever goes wrong ends the run with a message, never with an abort.
    try {
        return Dispatch(args, out, err);
    } catch (const std::exception& e) {
        return Fail(err, std::string("stopped: ") + e.what());
    } catch (...) {
        return Fail(err, "stopped by an unknown error");
    }
}

}  // namespace sky::voice
