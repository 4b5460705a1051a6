#pragma once
// The station's side of a conversation with the simulated board: the link's
// own TLink decodes what the board answers, and every routed message is kept.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "boardsim/simulated_board.h"
#include "link/capture_port.h"
#include "link/link.h"
#include "terminal/osd_picture.h"
#include "tests/support/link_recorder.h"

namespace sky::sim::test {

using Bytes = std::vector<uint8_t>;

inline BoardOptions WithBuild(uint16_t build) {
    BoardOptions options;
    options.build = build;
    return options;
}

inline BoardOptions WithFaults(uint32_t drop_every, uint32_t corrupt_every, uint32_t silent_after) {
    BoardOptions options;
    options.faults = {drop_every, corrupt_every, silent_after};
    return options;
}

class Station {
public:
    explicit Station(BoardOptions options = {}) : board(std::move(options)) {
        link.SetEvents(&received);
        link.builder.SetPort(&port);
        link.flags.connected = true;
    }

    // One packet to the board; its answer is fed to the station at once.
    void Send(uint8_t type, const Bytes& payload = {}) {
        link.builder.BeginPacket();
        link.builder.PutByte(type);
        link.builder.PutBytes(payload);
        link.builder.SendPacket();
        board.Receive(port.Take());
        Pump();
    }
    void Advance(uint32_t ms) {
        board.Advance(ms);
        Pump();
    }
    void Pump() { link.Feed(board.TakeOutput()); }
    // The board's view of a packet in flight: answers stay with the board.
    void SendQuiet(uint8_t type, const Bytes& payload = {}) {
        board.Receive(EncodeFrame(type, payload));
    }

    CapturePort port;
    TLink link;
    ::sky::test::LinkRecorder received;
    SimulatedBoard board;
};

// The picture bytes the station's OSD decoder writes for compressed bytes.
inline Bytes DecodedOsd(const Bytes& compressed) {
    console::OsdPicture picture{};
    const size_t written = console::DecodeOsdPicture(compressed, picture);
    return Bytes(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(written));
}

}  // namespace sky::sim::test
