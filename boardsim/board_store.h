#pragma once
// The board's identity and stored configuration: models and their names, the
// board configuration block, the type-27 parameter blocks, the camera mount
// pieces, take-off and landing, LED program, debug settings and the mission.
// It answers the requests for all of them and stores what the station writes.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "boardsim/board_sender.h"

namespace sky::sim {

constexpr int kModelCount = 6;
constexpr int kMissionSlots = 200;
constexpr uint8_t kMissionEnd = 252;

// One mission line as the board flies it.
struct MissionLine {
    uint8_t command = kMissionEnd;
    uint8_t jump_line = 0;
    int32_t p1 = 0;
    int32_t p2 = 0;
    int16_t p3 = 0;
    int16_t p4 = 0;
};

// The values of the general block (27/2) the flight model uses.
struct FlightSettings {
    int target_speed_kmh = 0;
    int circle_radius_m = 0;
    int safe_altitude_m = 0;
    int battery_mah = 0;
};

class BoardStore {
public:
    explicit BoardStore(uint16_t build);

    // Handles one station message that belongs to the store; false when the
    // message is not the store's business.
    bool Handle(uint8_t type, std::span<const uint8_t> p, BoardSender& out);

    // Everything but the mission and the flash areas back to first start.
    void RestoreDefaults();

    uint16_t build() const { return build_; }
    void set_build(uint16_t build) { build_ = build; }
    FlightSettings Flight() const;
    const MissionLine& Mission(int index) const { return mission_[index]; }
    void SetCameraPositions(int16_t pan, int16_t tilt, int16_t roll);

private:
    struct ConfigBlock {
        uint8_t id;
        size_t size;
    };
    static constexpr ConfigBlock kBlocks[] = {{2, 21}, {3, 1},  {10, 11}, {60, 86},
                                              {70, 6}, {80, 2}, {90, 1}};

    void WriteConfig(std::span<const uint8_t> p);
    void ReportConfig(uint8_t id, BoardSender& out) const;
    void WriteCamera(std::span<const uint8_t> p, BoardSender& out);
    void ReportCamera(BoardSender& out) const;
    void WriteMission(std::span<const uint8_t> p);
    void ReportMission(uint8_t index, BoardSender& out) const;
    void ReportModel(BoardSender& out) const;
    void ReportModelNames(BoardSender& out) const;
    std::vector<uint8_t>* Block(uint8_t id);
    const std::vector<uint8_t>* Block(uint8_t id) const;

    uint16_t build_;
    uint8_t current_model_ = 0;
    std::array<std::array<uint8_t, 10>, kModelCount> model_names_{};
    std::array<std::array<uint8_t, 6>, kModelCount> board_config_{};
    std::array<std::vector<uint8_t>, std::size(kBlocks)> blocks_;
    uint8_t mode_switch_position_ = 0;
    std::array<uint8_t, 3> mode_of_position_{};
    std::array<uint8_t, 4> camera_control_{};
    std::array<std::array<uint8_t, 8>, 3> camera_axes_{};
    std::array<int16_t, 3> camera_positions_{};
    std::array<uint8_t, 12> atol_{};
    std::vector<uint8_t> led_program_;
    std::array<uint8_t, 12> debug_settings_{};
    std::array<MissionLine, kMissionSlots> mission_{};
};

}  // namespace sky::sim
