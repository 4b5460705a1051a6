#pragma once
// What the dispatcher hands on to the windows and protocols that own a
// message. Every method has a no-op default, so an owner overrides only what
// it handles. Payload spans point into the receiver's buffer and are valid
// only during the call; p[0] is the first byte after the type.

#include <cstdint>
#include <span>
#include <string>

namespace sky {

using Payload = std::span<const uint8_t>;

class LinkEvents {
public:
    virtual ~LinkEvents() = default;

    // Telemetry stored in TTelemetry / TCompassCal (types 1, 3, 14, 30..36).
    virtual void OnTelemetry(uint8_t type) {}
    // The outdated-firmware warning of a version message, ready to show.
    virtual void OnFirmwareWarning(const std::string& text) {}
    virtual void OnOpenTerminal() {}

    virtual void OnBoardConfig(Payload block) {}  // 24, six bytes
    // 27: block id and the block's own bytes q[]; blocks 50, 51 and 100 are
    // already stored in TTelemetry when this is called.
    virtual void OnConfigBlock(uint8_t block_id, Payload q) {}
    // After a tracker block (27/10) the guard is armed; the station lets the
    // window process its pending events here.
    virtual void OnTrackerEchoGuardArmed() {}
    virtual void OnCameraPiece(uint8_t piece, Payload bytes) {}  // 28, pieces 0..4
    virtual void OnMissionItem(Payload item) {}                  // 29
    virtual void OnOsdPiece(Payload piece) {}                    // 37
    virtual void OnCurrentModel(Payload model) {}                // 40
    virtual void OnLedSequence(Payload sequence) {}              // 41
    virtual void OnModelNames(Payload names) {}                  // 42
    virtual void OnAtolBlock(Payload block) {}                   // 43
    virtual void OnDebugValues(Payload values) {}                // 50
    virtual void OnDebugSettings(Payload block) {}               // 51
    virtual void OnTerminalText(Payload text) {}                 // 55
    virtual void OnFlashArea(uint8_t type, Payload p) {}         // 57 voice pack, 58 script
    virtual void OnWrongBootloader() {}                          // 60
    virtual void OnBootloaderStep(Payload p) {}                  // 125, only while fw_busy
    // 100 from a forwarding station: the link is watched (once per connection).
    virtual void OnWatching() {}
};

}  // namespace sky
