#pragma once
// Message type ids of the board link. One id names one kind of data in both
// directions; bit 7 of a type byte sent by the station asks the board to
// report that type, and received types are taken modulo 128.

#include <cstddef>
#include <cstdint>

namespace sky::msg {

constexpr uint8_t kRequestFlag = 0x80;
constexpr uint8_t Request(uint8_t type) { return static_cast<uint8_t>(type | kRequestFlag); }

// Received from the board.
constexpr uint8_t kFirmwareVersion = 1;
constexpr uint8_t kArmState = 3;
constexpr uint8_t kOpenTerminal = 4;
constexpr uint8_t kSimInputs = 14;
constexpr uint8_t kBoardConfig = 24;
constexpr uint8_t kConfigBlock = 27;
constexpr uint8_t kCameraPiece = 28;
constexpr uint8_t kMissionItem = 29;
constexpr uint8_t kRadioInputs = 30;
constexpr uint8_t kServoOutputs = 31;
constexpr uint8_t kAttitude = 32;
constexpr uint8_t kNavigation = 33;
constexpr uint8_t kGps = 34;
constexpr uint8_t kCompassSample = 35;
constexpr uint8_t kPower = 36;
constexpr uint8_t kOsdPiece = 37;
constexpr uint8_t kCurrentModel = 40;
constexpr uint8_t kLedSequence = 41;
constexpr uint8_t kModelNames = 42;
constexpr uint8_t kAtolBlock = 43;
constexpr uint8_t kDebugValues = 50;
constexpr uint8_t kDebugSettings = 51;
constexpr uint8_t kTerminalText = 55;
constexpr uint8_t kVoiceArea = 57;
constexpr uint8_t kScriptArea = 58;
constexpr uint8_t kWrongBootloader = 60;
constexpr uint8_t kBootloaderStep = 125;

// Sent by a station forwarding the board's frames ("Forward to..."), never by
// a board: whoever receives it watches a copy of another station's link.
constexpr uint8_t kForwardedLink = 100;

// Sent by the station (payload layouts in the command senders).
constexpr uint8_t kArm = 3;                // 0 disarm, 1 arm
constexpr uint8_t kFlightMode = 10;        // mode 0..6
constexpr uint8_t kJoystick = 16;
constexpr uint8_t kSimSensors1 = 17;       // FlightGear bridge
constexpr uint8_t kSimSensors2 = 18;
constexpr uint8_t kSimSensors3 = 19;
constexpr uint8_t kResetLevel = 20;        // "ACC"
constexpr uint8_t kCompassSave = 22;
constexpr uint8_t kCompassCancel = 150;    // 22 with bit 7: a command, not a request
constexpr uint8_t kBoardConfigWrite = 24;
constexpr uint8_t kRestoreDefaults = 25;   // followed by the confirmation code
constexpr uint8_t kConfigWrite = 27;       // block id, block bytes
constexpr uint8_t kCameraWrite = 28;       // piece number, piece bytes
constexpr uint8_t kMissionItemWrite = 29;
constexpr uint8_t kRateRadioInputs = 30;   // telemetry rate bytes use the telemetry ids
constexpr uint8_t kRateServoOutputs = 31;
constexpr uint8_t kRateAttitude = 32;
constexpr uint8_t kRateNavigation = 33;
constexpr uint8_t kRateGps = 34;
constexpr uint8_t kRatePower = 36;
constexpr uint8_t kSelectModel = 40;
constexpr uint8_t kLedWrite = 41;
constexpr uint8_t kModelNamesRequest = 42;
constexpr uint8_t kAtolWrite = 43;
constexpr uint8_t kAtolTest = 44;
constexpr uint8_t kDebugSettingsWrite = 51;
constexpr uint8_t kTerminalInput = 56;
constexpr uint8_t kBootloaderStart = 60;   // followed by the entry code
constexpr uint8_t kBootloaderParams = 126;
constexpr uint8_t kBootloaderBlock = 127;

// Requests (bit 7 set): the board answers with the plain type.
constexpr uint8_t kRequestVersion = Request(kFirmwareVersion);    // 129
constexpr uint8_t kRequestBoardConfig = Request(kBoardConfig);    // 152
constexpr uint8_t kRequestConfigBlock = Request(kConfigBlock);    // 155, block id
constexpr uint8_t kRequestMissionItem = Request(kMissionItem);    // 157, item index
constexpr uint8_t kRequestCurrentModel = Request(kCurrentModel);  // 168
constexpr uint8_t kRequestLedSequence = Request(kLedSequence);    // 169
constexpr uint8_t kRequestAtolBlock = Request(kAtolBlock);        // 171
constexpr uint8_t kRequestDebugSettings = Request(kDebugSettings);  // 179

}  // namespace sky::msg

// Block ids of type 27 (configuration blocks and one-shot commands).
namespace sky::block {

constexpr uint8_t kSetHome = 1;
constexpr uint8_t kGeneral = 2;
constexpr uint8_t kModeChannel = 3;
constexpr uint8_t kModeSwitch = 4;
constexpr uint8_t kStickNeutral = 5;
constexpr uint8_t kSensorSettings = 6;
constexpr uint8_t kTracker = 10;
constexpr uint8_t kTrackerPositions = 11;
constexpr uint8_t kNavTarget = 50;
constexpr uint8_t kHome = 51;
constexpr uint8_t kAirframe = 60;
constexpr uint8_t kAirframeTrims = 69;        // the eight trims of block 60 alone
constexpr size_t kAirframeTrimsOffset = 12;   // where they sit in block 60
constexpr uint8_t kOsdDisplay = 70;
constexpr uint8_t kCameraOut = 75;
constexpr uint8_t kCameraIn = 76;
constexpr uint8_t kZeroAirspeed = 78;
constexpr uint8_t kVario = 80;
constexpr uint8_t kSoundMixer = 90;
constexpr uint8_t kOsdCapture = 95;
constexpr uint8_t kRawSensors = 100;
constexpr uint8_t kThrottleMin = 101;
constexpr uint8_t kThrottleMax = 102;
constexpr uint8_t kCameraUp = 103;
constexpr uint8_t kCameraDown = 104;
constexpr uint8_t kRssiMin = 106;
constexpr uint8_t kRssiMax = 107;
constexpr uint8_t kOsdSelect = 110;
constexpr uint8_t kLedToggle = 111;
constexpr uint8_t kFuelMin = 112;
constexpr uint8_t kFuelMax = 113;

}  // namespace sky::block

// Sub-commands of the flash area transfers (types 57 and 58).
namespace sky::flash {
constexpr uint8_t kInfo = 0;
constexpr uint8_t kWriteRequest = 1;
constexpr uint8_t kData = 2;      // block number hi, lo and 128 bytes; 255, 255 ends an upload
constexpr uint8_t kRead = 3;      // block number hi, lo; 255, 255 starts a download
constexpr uint8_t kRestartScript = 5;

// The board's answers (first payload byte).
constexpr uint8_t kInfoReply = 128;   // area information
constexpr uint8_t kReadyReply = 129;  // erased, ready for the first upload block
constexpr uint8_t kNextReply = 130;   // block accepted, send the next
constexpr uint8_t kBlockReply = 131;  // download header (block number 0xFFFF) or data block
constexpr uint16_t kEndOrHeader = 0xFFFF;
}  // namespace sky::flash
