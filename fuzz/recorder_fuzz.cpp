// Arbitrary link bytes in arbitrary pieces between the recorder's ticks: the
// log must hold one record per tick, none larger than both readers accept,
// and its payloads joined must be the offered bytes in order (only bytes
// still waiting when the recording stops are missing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flightlog/log_recorder.h"
#include "tests/support/temp_folder.h"

namespace {

// One folder for the whole run, removed when the fuzzer exits. It is in
// memory when the system has a memory file system: on a disk, the recorder's
// flushes (fdatasync) and the new log file of every input cost milliseconds
// each and kept the fuzzer to a few hundred inputs a second.
const std::filesystem::path& Folder() {
    static const sky::test::TempFolder folder(std::filesystem::is_directory("/dev/shm")
                                                  ? std::filesystem::path("/dev/shm")
                                                  : std::filesystem::temp_directory_path());
    return folder.path();
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sky::LogRecorder recorder(Folder(), [](std::span<const uint8_t>) {});
    recorder.Record();
    std::vector<uint8_t> offered;
    int ticks = 0;
    // Each step: one byte of ticks to run (0 to 3) and a piece length in
    // units of 37 bytes, then the piece itself from the input.
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++];
        size_t piece = static_cast<size_t>(op >> 2) * 37;
        piece = std::min(piece, size - at);
        std::span<const uint8_t> bytes(data + at, piece);
        recorder.OfferBytes(bytes);
        offered.insert(offered.end(), bytes.begin(), bytes.end());
        at += piece;
        for (int i = 0; i < (op & 3); ++i, ++ticks) recorder.Tick();
    }
    const std::filesystem::path log = recorder.file_name();
    recorder.Stop();
    Check(recorder.dropped_bytes() == 0 && recorder.unwritten_bytes() == 0);

    std::ifstream in(log, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    std::filesystem::remove(log);
    std::vector<uint8_t> joined;
    int records = 0;
    for (size_t pos = 0; pos < file.size(); ++records) {
        Check(pos + sky::kLogHeaderSize <= file.size() && file[pos] == sky::kLogMarker);
        const size_t length = file[pos + 1] << 8 | file[pos + 2];
        Check(length <= sky::kRecordPayloadLimit && pos + 3 + length <= file.size());
        joined.insert(joined.end(), file.begin() + pos + 3, file.begin() + pos + 3 + length);
        pos += 3 + length;
    }
    Check(records == ticks);
    Check(joined.size() <= offered.size() &&
          std::equal(joined.begin(), joined.end(), offered.begin()));
    return 0;
}
