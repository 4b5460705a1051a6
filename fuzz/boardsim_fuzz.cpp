// Whatever bytes a station sends, the simulated board neither reads nor
// writes outside its buffers; its BASIC survives any script text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "boardsim/simulated_board.h"
#include "boardsim/tiny_basic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        sky::sim::RunBasic(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), 2000);
        return 0;
    }
    sky::sim::SimulatedBoard board;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    board.Receive(bytes.first(bytes.size() / 2));
    board.Advance(250);
    board.Receive(bytes.subspan(bytes.size() / 2));
    board.Advance(1100);
    board.TakeOutput();
    return 0;
}
