// Arbitrary bytes through the receiver and the dispatcher, split into chunks
// by the input itself, with every routed payload read in full.
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/link.h"

namespace {

// Each handler hands its payload to Touch, which reads it byte by byte, so a span reaching outside
// its buffer shows up under a memory checker. The entry point registers one such object on a fresh
// link, then feeds it the input after the first byte.
struct TouchingEvents : sky::LinkEvents {
    unsigned sum = 0;
    void Touch(sky::Payload p) {
        for (uint8_t b : p) sum += b;
    }
    void OnBoardConfig(sky::Payload p) override { Touch(p); }
    void OnConfigBlock(uint8_t, sky::Payload q) override { Touch(q); }
    void OnCameraPiece(uint8_t, sky::Payload p) override { Touch(p); }
    void OnMissionItem(sky::Payload p) override { Touch(p); }
    void OnOsdPiece(sky::Payload p) override { Touch(p); }
    void OnCurrentModel(sky::Payload p) override { Touch(p); }
    void OnLedSequence(sky::Payload p) override { Touch(p); }
    void OnModelNames(sky::Payload p) override { Touch(p); }
    void OnAtolBlock(sky::Payload p) override { Touch(p); }
    void OnDebugValues(sky::Payload p) override { Touch(p); }
    void OnDebugSettings(sky::Payload p) override { Touch(p); }
    void OnTerminalText(sky::Payload p) override { Touch(p); }
    void OnFlashArea(uint8_t, sky::Payload p) override { Touch(p); }
    void OnBootloaderStep(sky::Payload p) override { Touch(p); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte is read below, and size - 1 would wrap for an empty input.
    if (size == 0) return 0;
    sky::TLink link;
    TouchingEvents events;
    link.SetEvents(&events);
    link.flags.fw_busy = (data[0] & 1) != 0;
    // From 1 to 64, so the loop always advances. Byte 65 gives fw_busy true and pieces of 2.
    const size_t chunk = 1 + data[0] % 64;
    std::span<const uint8_t> bytes(data + 1, size - 1);
    for (size_t i = 0; i < bytes.size(); i += chunk) {
        // The last piece may be shorter: 10 bytes in fours go as 4, 4, 2.
        link.Feed(bytes.subspan(i, std::min(chunk, bytes.size() - i)));
    }
    return 0;
}
