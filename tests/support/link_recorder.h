#pragma once
// Keeps everything the dispatcher routes, so a test can check what reached
// the windows and protocols. Every call is listed in order as "name:size"
// (the name carries the block id, piece or type); the bytes are kept by kind.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "link/link_events.h"

namespace sky::test {

struct LinkRecorder : LinkEvents {
    using Bytes = std::vector<uint8_t>;

    std::vector<std::string> calls;
    std::vector<std::string> warnings;
    std::map<uint8_t, int> telemetry;  // count per type
    std::map<uint8_t, Bytes> blocks;   // type-27 blocks by id, last one kept
    std::map<uint8_t, Bytes> pieces;   // type-28 pieces by number, last one kept
    std::vector<Bytes> missions, osd, debug, flash;
    std::vector<uint8_t> flash_types;  // 57 or 58, one per entry of flash
    std::vector<uint8_t> boot_steps;   // first byte of each bootloader step
    Bytes board_config, model, names, atol, led, debug_settings;  // last one kept
    std::string text;                                             // terminal text, joined
    int open_terminal = 0, wrong_bootloader = 0;

    void OnTelemetry(uint8_t type) override {
        Note("telemetry" + std::to_string(type), {});
        ++telemetry[type];
    }
    void OnFirmwareWarning(const std::string& t) override { warnings.push_back(t); }
    void OnOpenTerminal() override {
        Note("terminal", {});
        ++open_terminal;
    }
    void OnBoardConfig(Payload p) override { Keep(board_config, "board", p); }
    void OnConfigBlock(uint8_t id, Payload q) override {
        Keep(blocks[id], "block" + std::to_string(id), q);
    }
    void OnTrackerEchoGuardArmed() override { Note("guard", {}); }
    void OnCameraPiece(uint8_t piece, Payload p) override {
        Keep(pieces[piece], "piece" + std::to_string(piece), p);
    }
    void OnMissionItem(Payload p) override { Append(missions, "mission", p); }
    void OnOsdPiece(Payload p) override { Append(osd, "osd", p); }
    void OnCurrentModel(Payload p) override { Keep(model, "model", p); }
    void OnLedSequence(Payload p) override { Keep(led, "led", p); }
    void OnModelNames(Payload p) override { Keep(names, "names", p); }
    void OnAtolBlock(Payload p) override { Keep(atol, "atol", p); }
    void OnDebugValues(Payload p) override { Append(debug, "debug", p); }
    void OnDebugSettings(Payload p) override { Keep(debug_settings, "debugset", p); }
    void OnTerminalText(Payload p) override {
        Note("text", p);
        text.append(p.begin(), p.end());
    }
    void OnFlashArea(uint8_t type, Payload p) override {
        Append(flash, "flash" + std::to_string(type), p);
        flash_types.push_back(type);
    }
    void OnWrongBootloader() override {
        Note("wrongboot", {});
        ++wrong_bootloader;
    }
    void OnBootloaderStep(Payload p) override {
        Note("boot", p);
        if (!p.empty()) boot_steps.push_back(p[0]);
    }

private:
    void Note(const std::string& name, Payload p) {
        calls.push_back(name + ":" + std::to_string(p.size()));
    }
    void Keep(Bytes& last, const std::string& name, Payload p) {
        Note(name, p);
        last.assign(p.begin(), p.end());
    }
    void Append(std::vector<Bytes>& all, const std::string& name, Payload p) {
        Note(name, p);
        all.emplace_back(p.begin(), p.end());
    }
};

}  // namespace sky::test
