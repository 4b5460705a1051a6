#pragma once
// Compiling a voice pack from one WAV path per slot, and saving the pack with
// its list file and optional C header. Shared by the editor and the command line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "voicebinder/gsm_codec.h"
#include "voicebinder/voice_list.h"

namespace sky::voice {

struct TCompileResult {
    bool ok = false;
    std::vector<uint8_t> image;       // empty unless ok
    std::vector<std::string> report;  // one entry per report line
    std::string error;                // why the run stopped, naming the file
    int added = 0;                    // recordings compiled into the image
    int skipped = 0;                  // recordings left out with a report line
};

// Skips recordings that are too small or not 8 kHz 8-bit mono PCM (with a
// report line) and stops at a file that cannot be read: missing, not a
// regular file, or larger than kMaxWavBytes.
TCompileResult CompileVoicePack(const VoiceSlotPaths& paths, std::string_view name,
                                TGsmCodec& codec);

// Where the C header goes: name + ".h" in the pack's folder. Empty (with an
// error) when the name would leave that folder.
std::string VoiceHeaderPath(const std::string& pack_path, std::string_view name,
                            std::string* error);

// Writes the pack, pack + ".list" and, when header_name is given, the C array,
// all three renamed into place only after all three were written. Nothing is
// written when an output would replace one of the recordings or another output,
// or when the pack or the header would replace list_source, the list file the
// paths came from (empty when there is none; the new list may replace it).
bool SaveVoicePackFiles(const std::string& pack_path, const std::vector<uint8_t>& image,
                        const VoiceSlotPaths& paths, const std::string* header_name,
                        const std::string& list_source, std::string* error);

}  // namespace sky::voice
