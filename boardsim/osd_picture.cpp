/*
 * Draws the flight state into a one-bit picture and packs pictures into a run-length stream that
 * ends in a check value. RenderOsd starts from a cleared picture, and its lines and text all reach
 * it through SetPixel, which clips and only ever sets bits, so the drawing order does not matter.
 * CompressOsd knows nothing of the picture's shape: it splits its input into runs, and
 * OsdCheckValue then covers the compressed bytes, not the picture. Nothing is kept between calls.
 */
#include "boardsim/osd_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace sky::sim {
namespace {

constexpr uint8_t kRunMark = 0xFE;

void SetPixel(OsdPicture& p, int x, int y) {
    if (x < 0 || y < 0 || x >= kOsdSide || y >= kOsdSide) return;
    // Pixel (10, 2) lands in byte 2 * 30 + 1 = 61 with mask 0x80 >> 2 = 0x20.
    p[y * (kOsdSide / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// 3 x 5 glyphs, one row per three bits, top row first.
uint16_t Glyph(char c) {
    switch (c) {
        case '0':
        case 'O':
            return 0b111'101'101'101'111;
        case '1':
            return 0b010'110'010'010'111;
        case '2':
            return 0b111'001'111'100'111;
        case '3':
            return 0b111'001'111'001'111;
        case '4':
            return 0b101'101'111'001'001;
        case '5':
        case 'S':
            return 0b111'100'111'001'111;
        case '6':
            return 0b111'100'111'101'111;
        case '7':
            return 0b111'001'001'001'001;
        case '8':
            return 0b111'101'111'101'111;
        case '9':
            return 0b111'101'111'001'111;
        case 'A':
            return 0b010'101'111'101'101;
        case 'B':
            return 0b110'101'110'101'110;
        case 'D':
            return 0b110'101'101'101'110;
        case 'G':
            return 0b111'100'101'101'111;
        case 'H':
            return 0b101'101'111'101'101;
        case 'L':
            return 0b100'100'100'100'111;
        case 'M':
            return 0b101'111'111'101'101;
        case 'P':
            return 0b111'101'111'100'100;
        case 'T':
            return 0b111'010'010'010'010;
        case 'V':
            return 0b101'101'101'101'010;
        case '.':
            return 0b000'000'000'000'010;
        case '-':
            return 0b000'000'111'000'000;
        default:
            // A character without a glyph sets no pixels, but DrawText still moves on by a full
            // cell.
            return 0;
    }
}

// Text at twice the glyph size: 6 x 10 pixels per character, 2 between.
void DrawText(OsdPicture& p, int x, int y, const std::string& text) {
    for (char c : text) {
        const uint16_t g = Glyph(c);
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col) {
                // Bit 14 is the top left cell and bit 0 the bottom right one; row 1, column 2 is
                // bit 14 - 3 - 2 = 9.
                if ((g >> (14 - row * 3 - col)) & 1) {
                    for (int dy = 0; dy < 2; ++dy) {
                        for (int dx = 0; dx < 2; ++dx)
                            SetPixel(p, x + col * 2 + dx, y + row * 2 + dy);
                    }
                }
            }
        }
        x += 8;
    }
}

void DrawLine(OsdPicture& p, double x0, double y0, double x1, double y1) {
    // One step more than the longer side keeps neighbouring points less than a pixel apart, so the
    // line has no gaps, and a line of zero length still has one step to divide by.
    const int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        SetPixel(p, static_cast<int>(std::lround(x0 + (x1 - x0) * t)),
                 static_cast<int>(std::lround(y0 + (y1 - y0) * t)));
    }
}

std::string Number(const char* format, double v) {
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

void PutRun(std::vector<uint8_t>& out, uint8_t value, size_t length) {
    if (value == kRunMark) {
        // A mark is doubled once per occurrence and never run-length coded, so three of them take
        // six bytes.
        for (size_t i = 0; i < length; ++i) out.insert(out.end(), {kRunMark, kRunMark});
        return;
    }
    // A repeat count of 0xFE would read as a mark, so runs stop at 254 bytes.
    while (length >= 3) {
        const size_t take = std::min<size_t>(length, 254);
        // The last byte counts the repeats after the first byte: 300 zeros become 00 FE FD for 254
        // of them, then 00 FE 2D for the other 46.
        out.insert(out.end(), {value, kRunMark, static_cast<uint8_t>(take - 1)});
        length -= take;
    }
    // One or two bytes left over are shorter written plainly than as a three-byte run.
    out.insert(out.end(), length, value);
}

}  // namespace

OsdPicture RenderOsd(const FlightState& s) {
    OsdPicture p{};
    const double centre = kOsdSide / 2.0;
    // Horizon: tilted by the roll, moved down 2 pixels per degree of pitch.
    const double roll = s.roll * 3.14159265358979 / 180;
    const double dx = std::cos(roll) * 70, dy = std::sin(roll) * 70;
    // The shift stops at 80 pixels, reached at 40 degrees of pitch, so the middle of the horizon
    // stays between rows 40 and 200.
    const double cy = centre + std::clamp(s.pitch * 2, -80.0, 80.0);
    // Rows count downwards, so a positive roll lowers the left end and raises the right one.
    DrawLine(p, centre - dx, cy + dy, centre + dx, cy - dy);
    // Fixed aircraft mark.
    DrawLine(p, centre - 20, centre, centre - 6, centre);
    DrawLine(p, centre + 6, centre, centre + 20, centre);
    DrawLine(p, centre, centre - 4, centre, centre + 4);
    // Adding 360 first lets fmod turn a heading of -10 into 350 instead of leaving it negative.
    DrawText(p, 96, 8, "HDG" + Number("%03.0f", std::fmod(s.heading + 360, 360)));
    DrawText(p, 8, 110, "SPD" + Number("%.0f", s.ground_speed * 3.6));
    DrawText(p, 168, 110, "ALT" + Number("%.0f", s.altitude));
    DrawText(p, 8, 222, Number("%.1fV", s.vbat1));
    DrawText(p, 96, 222, Number("%.0fMAH", s.mah));
    DrawText(p, 200, 222, s.armed ? "ARM" : "DIS");
    return p;
}

std::vector<uint8_t> CompressOsd(std::span<const uint8_t> picture) {
    std::vector<uint8_t> out;
    out.reserve(4096);
    for (size_t i = 0; i < picture.size();) {
        // j stops at the first different byte, so each call to PutRun gets a whole run.
        size_t j = i + 1;
        while (j < picture.size() && picture[j] == picture[i]) ++j;
        PutRun(out, picture[i], j - i);
        i = j;
    }
    // Taken before either check byte is appended, since it must not cover them; an empty picture
    // yields just CB 35.
    const uint16_t check = OsdCheckValue(out);
    out.push_back(static_cast<uint8_t>(check >> 8));
    out.push_back(static_cast<uint8_t>(check));
    return out;
}

uint16_t OsdCheckValue(std::span<const uint8_t> compressed) {
    uint16_t c = 0xCB35;
    for (uint8_t b : compressed) {
        c ^= b;
        // For example, a zero byte takes 0xCB35 to 0x966B: the shift gives 0x966A and the old bit
        // 0 is put back.
        c = static_cast<uint16_t>((c << 1) | (c & 1));  // bit 0 is kept, bit 15 drops out
    }
    return c;
}

}  // namespace sky::sim
