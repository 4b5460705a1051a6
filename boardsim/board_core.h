#pragma once
// The simulated board's insides: frames the station's bytes with the link's
// receiver, routes each message to the part that owns it, and on its own
// clock streams telemetry and the service streams the station switched on.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boardsim/board_sender.h"
#include "boardsim/board_store.h"
#include "boardsim/bootloader.h"
#include "boardsim/command_line.h"
#include "boardsim/fault_injector.h"
#include "boardsim/flash_areas.h"
#include "boardsim/flight_model.h"
#include "boardsim/simulated_board.h"
#include "link/frame_receiver.h"
#include "link/packet_builder.h"

namespace sky::sim {

class BoardCore : private FrameSink, private CommandHost {
public:
    explicit BoardCore(BoardOptions options);

    void Receive(std::span<const uint8_t> bytes);
    void Advance(uint32_t ms);
    std::vector<uint8_t> TakeOutput() { return outbox_.Take(); }
    std::vector<std::string> TakeNotes();

private:
    // A telemetry message sent every (rate code + 1) x 100 ms; codes of 20 and
    // above switch it off.
    struct Stream {
        uint8_t type;
        uint8_t rate = kOff;
        uint32_t next_ms = 0;
        static constexpr uint8_t kOff = 20;
    };
    // A service stream with a fixed period.
    struct Periodic {
        bool on = false;
        uint32_t next_ms = 0;
        bool Due(uint32_t now, uint32_t period);
    };

    void OnFrame(const TFrameReceiver& frame) override;
    void Handle(uint8_t type, std::span<const uint8_t> p);
    void HandleBootloader(uint8_t type, std::span<const uint8_t> p);
    bool HandleConfigCommand(std::span<const uint8_t> p);
    void HandleCompass(uint8_t type, std::span<const uint8_t> p);
    void SetRate(uint8_t type, uint8_t rate);
    void SendDueMessages();
    void SendTelemetry(uint8_t type);
    void SendPosition(uint8_t block_id);
    void SendCompassSample();
    void SendOsdPicture();
    void Restart();
    bool Listening() const;

    // CommandHost
    uint16_t FirmwareBuild() const override { return store_.build(); }
    std::string StatusText() const override;
    std::string ScriptText() const override;
    void StartCompassCalibration() override;

    FaultInjector outbox_;
    TLinkStats stats_;
    TPacketBuilder builder_;
    BoardSender out_;
    TFrameReceiver receiver_;
    BoardStore store_;
    FlightModel flight_;
    FlashArea voice_;
    FlashArea script_;
    Bootloader bootloader_;
    CommandLine command_line_;
    std::array<Stream, 6> streams_;
    Periodic status_, raw_sensors_, osd_, compass_;
    uint32_t compass_end_ms_ = 0;
    std::array<int16_t, 6> compass_calibration_{};
    uint32_t now_ms_ = 0;
    std::vector<std::string> notes_;
};

}  // namespace sky::sim
