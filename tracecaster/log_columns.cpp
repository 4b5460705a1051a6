#include "tracecaster/log_columns.h"

#include <charconv>

#include "base/number_format.h"

namespace sky::trace {
namespace {

// The scale factors are single-precision constants (baro_alt's is extended);
// products are formed in extended precision and rounded only by the format.
constexpr long double kTenth = 0.1f;
constexpr long double kTenthExtended = 0.1L;
constexpr long double kDegree = 1e-7f;

char* Int(char* o, int64_t v) {
    o = std::to_chars(o, o + 24, v).ptr;
    *o++ = ';';
    return o;
}

char* A(char* o, long double v) {
    o += FormatAInto(o, static_cast<double>(v));
    *o++ = ';';
    return o;
}

char* Word(char* o, std::string_view w) {
    for (char c : w) *o++ = c;
    return o;
}

std::string_view FlightModeWord(uint8_t mode) {
    static constexpr std::string_view kWords[] = {"MAN;",  "ACRO;", "STAB;", "AHLD;",
                                                  "PHLD;", "RETN;", "AUTO;"};
    return mode < std::size(kWords) ? kWords[mode] : "???;";
}

std::string_view FixWord(uint8_t fix) {
    if (fix == 0) return "No;";
    if (fix == 255) return "NoGPS;";
    return "Ok;";
}

}  // namespace

const std::string_view kKmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://earth.google.com/kml/2.1\">\n"
    "  <Document><name>flight path</name><Style id=\"greenLine\"><LineStyle><color>ff0000ff"
    "</color><width>1</width></LineStyle></Style>\n"
    "<Placemark><name>flight path</name><styleUrl>#greenLine</styleUrl><LineString>"
    "<altitudeMode>absolute</altitudeMode><coordinates>\n";

const std::string_view kKmlFooter = "</coordinates></LineString></Placemark></Document></kml>\n";

std::string HeaderLine(const ColumnGroups& g) {
    std::string h = "time_sec;";
    if (g.att) h += "roll;pitch;yaw;";
    if (g.rci) h += "RC1;RC2;RC3;RC4;RC5;RC6;RC7;RC8;";
    if (g.rco) h += "M1;M2;M3;M4;M5;M6;M7;M8;";
    if (g.nav) h += "flight_mode;tempC;baro_alt;spd_a;spd_g;";
    if (g.gps) h += "fix;sats;hdop;lat;lon;alt;";
    if (g.raw) h += "gyro_x;gyro_y;gyro_z;acc_x;acc_y;acc_z;mag_x;mag_y;mag_z;";
    if (g.pow) h += "Vbat1;Current;mAh;Vbat2;RSSI;";
    if (g.dbg) h += "a1;a2;a3;a4;a5;a6;a7;a8;";
    h += "\r\n";
    return h;
}

char* FormatLine(char* o, const LogValues& v, int32_t record, const ColumnGroups& g) {
    o = A(o, record * kTenth);
    if (g.att) {
        o = A(o, v.roll * kTenth);
        o = A(o, v.pitch * kTenth);
        o = A(o, v.yaw * kTenth);
    }
    if (g.rci) {
        for (uint16_t c : v.RC) o = Int(o, c);
    }
    if (g.rco) {
        for (uint16_t c : v.M) o = Int(o, c);
    }
    if (g.nav) {
        o = Word(o, FlightModeWord(v.flight_mode));
        o = Int(o, v.tempC);
        o = A(o, v.baro_alt * kTenthExtended);
        o = Int(o, v.spd_a);
        o = Int(o, v.spd_g);
    }
    if (g.gps) {
        o = Word(o, FixWord(v.fix));
        o = Int(o, v.sats);
        o = A(o, v.hdop * kTenth);
        o = A(o, v.lat * kDegree);
        o = A(o, v.lon * kDegree);
        o = Int(o, v.alt);
    }
    if (g.raw) {
        for (int16_t s :
             {v.gyro_x, v.gyro_y, v.gyro_z, v.acc_x, v.acc_y, v.acc_z, v.mag_x, v.mag_y, v.mag_z}) {
            o = Int(o, s);
        }
    }
    if (g.pow) {
        o = A(o, v.Vbat1 * kTenth);
        o = A(o, v.Current * kTenth);
        o = Int(o, v.mAh);
        o = A(o, v.Vbat2 * kTenth);
        o = Int(o, v.RSSI);
    }
    if (g.dbg) {
        for (float f : v.a) o = A(o, f);
    }
    *o++ = '\r';
    *o++ = '\n';
    return o;
}

char* FormatKmlPoint(char* o, const LogValues& v) {
    o += FormatAInto(o, static_cast<double>(v.lon * kDegree));
    *o++ = ',';
    o += FormatAInto(o, static_cast<double>(v.lat * kDegree));
    *o++ = ',';
    o = std::to_chars(o, o + 8, v.alt).ptr;
    *o++ = '\n';
    return o;
}

}  // namespace sky::trace
