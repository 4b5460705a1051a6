#pragma once
// The operator commands of the main window as packets, and the board
// configuration block between its controls and its six wire bytes. Plain C++:
// the window gathers control values, these build and send.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "link/packet_builder.h"
#include "link/telemetry.h"

namespace sky::console {

// Items of every update-rate selector and the byte each one sends.
inline constexpr std::array<const char*, 5> kRateItems = {"off", "1", "2", "5", "10"};
inline constexpr std::array<uint8_t, 5> kRateCodes = {20, 9, 4, 1, 0};

// nullopt when the selector has no valid item selected.
std::optional<uint8_t> RateCode(int index);

// One packet: type, then the payload bytes.
void SendCommand(TPacketBuilder& builder, uint8_t type, std::initializer_list<uint8_t> payload);

// Rate command for the message `type` (30..36); nothing when the index is invalid.
void SendRate(TPacketBuilder& builder, uint8_t type, int index);

// Item indexes of the six telemetry rate selectors; the defaults are the
// first-run selections.
struct TelemetryRateItems {
    int attitude = 3;
    int radio_in = 2;
    int servo_out = 2;
    int navigation = 2;
    int gps = 2;
    int power = 1;
};

// The six rate commands in poll order: attitude, radio, servo, navigation, GPS, power.
void SendTelemetryRates(TPacketBuilder& builder, const TelemetryRateItems& items);

// Board configuration block: byte 0 holds the reverse flags (bits 0, 1, 3),
// bytes 1..5 the five gains x 100.
using TBoardConfigBlock = std::array<uint8_t, 6>;

struct TBoardConfigView {
    bool roll_reverse = false;
    bool pitch_reverse = false;
    bool yaw_reverse = false;
    std::array<std::string, 5> gains;  // D, RC rate, roll, pitch, yaw as typed
};

struct TBoardConfigResult {
    std::optional<TBoardConfigBlock> block;
    int bad_gain = -1;  // index of the first gain that is not a number
};

// Gains are parsed as exact decimals, times 100, truncated toward zero, low 8
// bits kept (values above 2.55 wrap, as the board expects).
TBoardConfigResult BuildBoardConfigBlock(const TBoardConfigView& view);

// The block as the controls show it (gains in general format: 150 shows 1.5).
TBoardConfigView BoardConfigView(std::span<const uint8_t> block);

void SendBoardConfig(TPacketBuilder& builder, const TBoardConfigBlock& block);
void SendRestoreDefaults(TPacketBuilder& builder, uint32_t code);
// Centres and scales computed so far from the compass samples.
void SendCompassSave(TPacketBuilder& builder, const TCompassCal& cal);

// Model names travel as ten bytes in code page 1251, ended early by a zero.
inline constexpr size_t kModelNameSize = 10;
inline constexpr int kModelCount = 6;
std::string ModelNameText(std::span<const uint8_t> name);

}  // namespace sky::console
