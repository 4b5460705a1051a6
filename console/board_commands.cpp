#include "console/board_commands.h"

#include "base/decimal_text.h"
#include "base/number_format.h"
#include "link/message_types.h"

namespace sky {
namespace {

// Code page 1251 from 0x80 to 0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

void AppendUtf8(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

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
    block[0] = static_cast<uint8_t>((view.roll_reverse ? 1 : 0) | (view.pitch_reverse ? 2 : 0) |
                                    (view.yaw_reverse ? 8 : 0));
    for (size_t i = 0; i < view.gains.size(); ++i) {
        auto hundredths = ParseScaledDecimal(view.gains[i], 2);
        if (!hundredths) return {std::nullopt, static_cast<int>(i)};
        block[i + 1] = static_cast<uint8_t>(static_cast<uint64_t>(*hundredths) & 0xFF);
    }
    return {block, -1};
}

TBoardConfigView BoardConfigView(std::span<const uint8_t> block) {
    TBoardConfigView view;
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
        builder.PutWord(static_cast<uint16_t>(v));
    }
    builder.SendPacket();
}

std::string ModelNameText(std::span<const uint8_t> name) {
    std::string out;
    for (size_t i = 0; i < name.size() && i < kModelNameSize && name[i] != 0; ++i) {
        uint8_t b = name[i];
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (b < 0xC0) {
            AppendUtf8(out, kCp1251High[b - 0x80]);
        } else {
            AppendUtf8(out, static_cast<char16_t>(0x0410 + (b - 0xC0)));
        }
    }
    return out;
}

}  // namespace sky
