/*
 * Builds the console's command packets and converts board settings between edit texts and bytes.
 * Each sender opens a packet on the shared builder, writes the type byte, then the payload, and
 * sends it, so packets must not be interleaved. The rate senders go through RateCode, while the
 * board configuration is built and checked first and sent separately.
 */
#include "console/board_commands.h"

#include "base/cp1251.h"
#include "base/decimal_text.h"
#include "base/number_format.h"
#include "link/message_types.h"

namespace sky::console {

std::optional<uint8_t> RateCode(int index) {
    if (index < 0 || index >= static_cast<int>(kRateCodes.size())) return std::nullopt;
    return kRateCodes[static_cast<size_t>(index)];
}

void SendCommand(TPacketBuilder& builder, uint8_t type, std::initializer_list<uint8_t> payload) {
    builder.BeginPacket();
    builder.PutByte(type);
    for (uint8_t b : payload) builder.PutByte(b);
    builder.SendPacket();
}

void SendRate(TPacketBuilder& builder, uint8_t type, int index) {
    // An index outside the table, such as -1 for an empty selection, sends nothing, so
    // SendTelemetryRates skips just that stream and still sends the others.
    if (auto code = RateCode(index)) SendCommand(builder, type, {*code});
}

void SendTelemetryRates(TPacketBuilder& builder, const TelemetryRateItems& items) {
    SendRate(builder, msg::kRateAttitude, items.attitude);
    SendRate(builder, msg::kRateRadioInputs, items.radio_in);
    SendRate(builder, msg::kRateServoOutputs, items.servo_out);
    SendRate(builder, msg::kRateNavigation, items.navigation);
    SendRate(builder, msg::kRateGps, items.gps);
    SendRate(builder, msg::kRatePower, items.power);
}

TBoardConfigResult BuildBoardConfigBlock(const TBoardConfigView& view) {
    TBoardConfigBlock block{};
    // Yaw uses the bit of value 8; the bit of value 4 stays 0. Roll and yaw reversed give 9.
    block[0] = static_cast<uint8_t>((view.roll_reverse ? 1 : 0) | (view.pitch_reverse ? 2 : 0) |
                                    (view.yaw_reverse ? 8 : 0));
    for (size_t i = 0; i < view.gains.size(); ++i) {
        auto hundredths = ParseScaledDecimal(view.gains[i], 2);
        // The first gain that cannot be parsed ends the build, and its index tells the caller
        // which one it was. On success the index is -1.
        if (!hundredths) return {std::nullopt, static_cast<int>(i)};
        // Gains follow the flags byte in hundredths: "1.25" is stored as 125, and one byte spans 0
        // to 2.55.
        block[i + 1] = static_cast<uint8_t>(static_cast<uint64_t>(*hundredths) & 0xFF);
    }
    return {block, -1};
}

TBoardConfigView BoardConfigView(std::span<const uint8_t> block) {
    TBoardConfigView view;
    // A short block gives a default view, with no sign to the caller that nothing was read.
    if (block.size() < 6) return view;
    view.roll_reverse = (block[0] & 1) != 0;
    view.pitch_reverse = (block[0] & 2) != 0;
    view.yaw_reverse = (block[0] & 8) != 0;
    for (size_t i = 0; i < view.gains.size(); ++i) {
        view.gains[i] = FormatGeneral(block[i + 1] / 100.0, 15);
    }
    return view;
}

void SendBoardConfig(TPacketBuilder& builder, const TBoardConfigBlock& block) {
    builder.BeginPacket();
    builder.PutByte(msg::kBoardConfigWrite);
    builder.PutBytes(block);
    builder.SendPacket();
}

void SendRestoreDefaults(TPacketBuilder& builder, uint32_t code) {
    builder.BeginPacket();
    builder.PutByte(msg::kRestoreDefaults);
    builder.PutLong(code);
    builder.SendPacket();
}

void SendCompassSave(TPacketBuilder& builder, const TCompassCal& cal) {
    builder.BeginPacket();
    builder.PutByte(msg::kCompassSave);
    builder.PutByte(0);
    for (int16_t v :
         {cal.centre_x, cal.centre_y, cal.centre_z, cal.scale_x, cal.scale_y, cal.scale_z}) {
        // The cast keeps the bit pattern of negative values: -1 goes out as 65535. The centres
        // come before the scales, each in x, y, z order.
        builder.PutWord(static_cast<uint16_t>(v));
    }
    builder.SendPacket();
}

std::string ModelNameText(std::span<const uint8_t> name) {
    size_t n = 0;
    while (n < name.size() && n < kModelNameSize && name[n] != 0) ++n;
    // n never exceeds the span's size, as first() requires. A name that fills its field needs no
    // terminating zero.
    return Cp1251ToUtf8(name.first(n));
}

}  // namespace sky::console
