// Arbitrary answers from the board to the station's flash downloads: the
// transfer stays inside its buffers, writes a voice pack only whole (the
// N + 1 blocks the header announced), hands over a script no longer than its
// area, and a stopped download writes nothing.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "link/flash_transfer.h"

namespace {

class NullPort : public sky::PortWriter {
public:
    bool IsOpen() const override { return true; }
    void Write(std::span<const uint8_t>) override {}
};

struct Events : sky::FlashTransferEvents {
    bool stopped = false;
    void OnScriptRead(uint8_t, std::span<const uint8_t> text) override {
        if (text.size() >= sky::kScriptAreaBytes) __builtin_trap();
    }
    void OnTransferStopped(sky::FlashArea, const std::string&) override { stopped = true; }
};

std::string& Folder() {
    static std::string folder;
    return folder;
}

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
}

// The voice pack's target in a folder of its own, removed when the run ends.
const std::string& TargetPath() {
    static const std::string path = [] {
        Folder() = (std::filesystem::temp_directory_path() / "flash_fuzz-XXXXXX").string();
        if (mkdtemp(Folder().data()) == nullptr) abort();
        std::atexit(RemoveFolder);
        return Folder() + "/pack.QVPack";
    }();
    return path;
}

}  // namespace

// Byte 0 chooses the download; then records of a kind byte and a length
// byte: a voice pack or script message with that many payload bytes, or
// that many 100 ms ticks, each a tenth of a second on the transfer's clock.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> bytes(data, size);
    sky::TLinkStats stats;
    NullPort port;
    sky::TPacketBuilder builder(stats, &port);
    Events events;
    uint64_t now = 0;
    sky::TFlashTransfer flash(builder, events, [&now] { return now; });
    const std::string& path = TargetPath();
    std::filesystem::remove(path);
    const auto area = bytes[0] & 1 ? sky::FlashArea::script : sky::FlashArea::voice_pack;
    flash.StartAreaDownload(area, path);

    for (size_t at = 1; at + 1 < size;) {
        const uint8_t kind = bytes[at] % 3;
        const size_t n = std::min<size_t>(bytes[at + 1], size - at - 2);
        const auto payload = bytes.subspan(at + 2, n);
        if (kind == 2) {
            for (size_t i = 0; i < n; ++i) {
                now += 100;
                flash.Tick();
            }
            at += 2;
            continue;
        }
        flash.OnFlashArea(kind == 0 ? 57 : 58, payload);
        at += 2 + n;
    }

    std::error_code no_file;
    const auto written = std::filesystem::file_size(path, no_file);
    if (!no_file) {
        if (area != sky::FlashArea::voice_pack || events.stopped) __builtin_trap();
        if (written == 0 || written % sky::kFlashBlock != 0 || written > sky::kVoiceAreaBytes)
            __builtin_trap();
    }
    return 0;
}
