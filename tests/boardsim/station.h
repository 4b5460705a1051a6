#pragma once
// The station's side of a conversation with the simulated board: the link's
// own TLink decodes what the board answers, and every routed message is kept.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "boardsim/simulated_board.h"
#include "link/capture_port.h"
#include "link/link.h"

namespace sky::sim::test {

using Bytes = std::vector<uint8_t>;

struct Received : LinkEvents {
    std::vector<std::string> warnings;
    std::map<uint8_t, Bytes> blocks;  // type-27 blocks by id, last one kept
    std::map<uint8_t, Bytes> pieces;  // type-28 pieces
    std::vector<Bytes> missions, osd, debug, flash;
    std::map<uint8_t, int> telemetry;  // count per type
    Bytes board_config, model, names, atol, led, debug_settings;
    std::string text;
    int open_terminal = 0, wrong_bootloader = 0;
    std::vector<uint8_t> boot_steps;
    std::vector<uint8_t> flash_types;

    void OnTelemetry(uint8_t type) override { ++telemetry[type]; }
    void OnFirmwareWarning(const std::string& t) override { warnings.push_back(t); }
    void OnOpenTerminal() override { ++open_terminal; }
    void OnBoardConfig(Payload p) override { board_config.assign(p.begin(), p.end()); }
    void OnConfigBlock(uint8_t id, Payload q) override { blocks[id].assign(q.begin(), q.end()); }
    void OnCameraPiece(uint8_t piece, Payload p) override {
        pieces[piece].assign(p.begin(), p.end());
    }
    void OnMissionItem(Payload p) override { missions.emplace_back(p.begin(), p.end()); }
    void OnOsdPiece(Payload p) override { osd.emplace_back(p.begin(), p.end()); }
    void OnCurrentModel(Payload p) override { model.assign(p.begin(), p.end()); }
    void OnLedSequence(Payload p) override { led.assign(p.begin(), p.end()); }
    void OnModelNames(Payload p) override { names.assign(p.begin(), p.end()); }
    void OnAtolBlock(Payload p) override { atol.assign(p.begin(), p.end()); }
    void OnDebugValues(Payload p) override { debug.emplace_back(p.begin(), p.end()); }
    void OnDebugSettings(Payload p) override { debug_settings.assign(p.begin(), p.end()); }
    void OnTerminalText(Payload p) override { text.append(p.begin(), p.end()); }
    void OnFlashArea(uint8_t type, Payload p) override {
        flash_types.push_back(type);
        flash.emplace_back(p.begin(), p.end());
    }
    void OnWrongBootloader() override { ++wrong_bootloader; }
    void OnBootloaderStep(Payload p) override {
        if (!p.empty()) boot_steps.push_back(p[0]);
    }
};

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
    Received received;
    SimulatedBoard board;
};

// The station's OSD decoding: check value over n bytes and decompression.
inline uint16_t StationOsdCheck(const Bytes& in) {
    const size_t n = in.size();
    uint16_t c = 0xCB35;
    for (size_t i = 0; i + 2 < n; ++i) {
        c ^= in[i];
        c = static_cast<uint16_t>((c << 1) | (c & 1));
    }
    c ^= static_cast<uint16_t>(in[n - 2] << 8);
    c ^= in[n - 1];
    return c;
}

inline Bytes StationOsdDecode(const Bytes& in) {
    Bytes out;
    auto at = [&](size_t i) -> int { return i < in.size() ? in[i] : -1; };
    size_t p = 0;
    while (out.size() < 7200 && p < in.size() && p < 7200) {
        const int c = at(p), d = at(p + 1);
        if (d != 0xFE) {
            out.push_back(static_cast<uint8_t>(c));
            p += 1;
        } else if (c == 0xFE) {
            out.push_back(0xFE);
            p += 2;
        } else if (at(p + 2) == 0xFE) {
            out.push_back(static_cast<uint8_t>(c));
            p += 1;
        } else {
            const int k = at(p + 2) < 0 ? 0 : at(p + 2);
            for (int i = 0; i <= k && out.size() < 7200; ++i)
                out.push_back(static_cast<uint8_t>(c));
            p += 3;
        }
    }
    return out;
}

}  // namespace sky::sim::test
