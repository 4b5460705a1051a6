// Arbitrary bytes as a ".led" file read through its path, and as the board's
// LED block. An accepted program is well formed, lists and edits within its
// image, and survives inserting and clearing every sequence.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/memory_file.h"
#include "service/led_program.h"

namespace {

// Lists every sequence, then fills and empties each one, checking the image
// stays well formed throughout.
void Exercise(sky::console::TLedProgram& program) {
    using namespace sky::console;
    size_t text = 0;
    for (int k = 1; k <= led::kSequences; ++k) {
        for (uint16_t step : program.Steps(k)) text += LedStepText(step).size();
    }
    for (int k = 1; k <= led::kSequences; ++k) {
        program.Insert(k, 0x1001);
        if (CheckLedImage(program.Bytes())) __builtin_trap();
        program.Clear(k);
        if (CheckLedImage(program.Bytes()) || !program.Steps(k).empty()) __builtin_trap();
    }
    if (text > 255 * 40) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sky::console;
    std::span<const uint8_t> bytes(data, size);

    TLedProgram from_board;
    from_board.Receive(bytes);
    Exercise(from_board);

    int fd = MemoryFile("led_fuzz", data, size);
    if (fd < 0) return 0;
    TLedProgram from_file;
    from_file.Reset();
    const auto error = ReadLedFile("/proc/self/fd/" + std::to_string(fd), from_file);
    close(fd);
    const bool well_formed = !CheckLedImage(bytes);
    if (!error != well_formed) __builtin_trap();
    if (well_formed &&
        !std::equal(bytes.begin(), bytes.end(), from_file.Bytes().begin(), from_file.Bytes().end()))
        __builtin_trap();
    Exercise(from_file);
    return 0;
}
