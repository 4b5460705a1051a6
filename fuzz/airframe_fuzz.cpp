// Arbitrary bytes as an ".airframe" file read through its path, as the
// board's airframe record and as its take-off and landing block. A file is
// accepted exactly when it holds 92 bytes and then reads back unchanged; a
// record shown in the tab's controls and taken back is the same record but
// for name characters and flag bits the controls cannot hold.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "config/airframe_file.h"
#include "config/atol_config.h"
#include "fuzz/memory_file.h"

namespace {

using namespace sky::console;

void CheckFile(const uint8_t* data, size_t size) {
    const int fd = MemoryFile("airframe_fuzz", data, size);
    if (fd < 0) return;
    const auto loaded = ReadAirframeFile("/proc/self/fd/" + std::to_string(fd));
    close(fd);
    const auto* file = std::get_if<TAirframeFile>(&loaded);
    if ((file != nullptr) != (size == airframe::kFileSize)) __builtin_trap();
    if (file == nullptr) return;
    const TAirframeFileBytes again = EncodeAirframeFile(*file);
    if (!std::equal(again.begin(), again.end(), data, data + size)) __builtin_trap();
}

void CheckRecord(std::span<const uint8_t> bytes) {
    const auto record = DecodeAirframe(bytes);
    if (record.has_value() != (bytes.size() >= airframe::kSize)) __builtin_trap();
    if (!record) return;
    const TAirframeBytes image = EncodeAirframe(*record);
    if (!std::equal(image.begin(), image.end(), bytes.begin())) __builtin_trap();
    const auto back = AirframeFromView(AirframeView(*record));
    if (!back) __builtin_trap();
    // Flag bits 3-7 have no control and are written as zero.
    if (back->flags != (record->flags & 7)) __builtin_trap();
    TAirframe rest = *back;
    rest.name = record->name;
    rest.flags = record->flags;
    if (!(rest == *record)) __builtin_trap();
    for (size_t i = 0; i < airframe::kNameSize; ++i) {
        const uint8_t b = back->name[i];
        if (b != record->name[i] && b != ' ') __builtin_trap();
    }
}

void CheckAtol(std::span<const uint8_t> bytes) {
    const auto block = DecodeAtol(bytes);
    if (!block) return;
    const TAtolResult written = AtolFromView(AtolView(*block), *block);
    if (!written.block) __builtin_trap();
    // Only the board's reserved bytes pass unchecked; everything else is in range.
    const TAtolConfig& w = *written.block;
    if (w.reserved5 != block->reserved5 || w.reserved11 != block->reserved11) __builtin_trap();
    if (w.d_ldg < 30 || w.d_ldg > 2000 || w.h_app < 5 || w.h_app > 200 || w.course_half > 179 ||
        w.flaps_takeoff > 100 || w.flaps_landing > 100 || (w.flags & 0xF0) != 0)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckFile(data, size);
    CheckRecord({data, size});
    CheckAtol({data, size});
    return 0;
}
