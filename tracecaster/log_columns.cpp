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

namespace {

using G = ColumnGroups;
constexpr const char* kAtt = "Attitude";
constexpr const char* kRci = "RC input";
constexpr const char* kRco = "Servo out";
constexpr const char* kNav = "Navigation";
constexpr const char* kGps = "GPS";
constexpr const char* kRaw = "RAW sensors";
constexpr const char* kPow = "Power";
constexpr const char* kDbg = "Debug";

// A field as received, and one of an array field.
template <auto field>
double Field(const LogValues& v) {
    return v.*field;
}
template <auto field, size_t i>
double Element(const LogValues& v) {
    return (v.*field)[i];
}
// A field in tenths, scaled as FormatLine writes it.
template <auto field>
double Tenths(const LogValues& v) {
    return static_cast<double>(v.*field * kTenth);
}
template <auto field>
double Degrees(const LogValues& v) {
    return static_cast<double>(v.*field * kDegree);
}
double BaroAlt(const LogValues& v) { return static_cast<double>(v.baro_alt * kTenthExtended); }

using V = LogValues;
const Column kColumns[] = {
    {"roll", &G::att, kAtt, &Tenths<&V::roll>},
    {"pitch", &G::att, kAtt, &Tenths<&V::pitch>},
    {"yaw", &G::att, kAtt, &Tenths<&V::yaw>},
    {"RC1", &G::rci, kRci, &Element<&V::RC, 0>},
    {"RC2", &G::rci, kRci, &Element<&V::RC, 1>},
    {"RC3", &G::rci, kRci, &Element<&V::RC, 2>},
    {"RC4", &G::rci, kRci, &Element<&V::RC, 3>},
    {"RC5", &G::rci, kRci, &Element<&V::RC, 4>},
    {"RC6", &G::rci, kRci, &Element<&V::RC, 5>},
    {"RC7", &G::rci, kRci, &Element<&V::RC, 6>},
    {"RC8", &G::rci, kRci, &Element<&V::RC, 7>},
    {"M1", &G::rco, kRco, &Element<&V::M, 0>},
    {"M2", &G::rco, kRco, &Element<&V::M, 1>},
    {"M3", &G::rco, kRco, &Element<&V::M, 2>},
    {"M4", &G::rco, kRco, &Element<&V::M, 3>},
    {"M5", &G::rco, kRco, &Element<&V::M, 4>},
    {"M6", &G::rco, kRco, &Element<&V::M, 5>},
    {"M7", &G::rco, kRco, &Element<&V::M, 6>},
    {"M8", &G::rco, kRco, &Element<&V::M, 7>},
    {"flight_mode", &G::nav, kNav, &Field<&V::flight_mode>},
    {"tempC", &G::nav, kNav, &Field<&V::tempC>},
    {"baro_alt", &G::nav, kNav, &BaroAlt},
    {"spd_a", &G::nav, kNav, &Field<&V::spd_a>},
    {"spd_g", &G::nav, kNav, &Field<&V::spd_g>},
    {"fix", &G::gps, kGps, &Field<&V::fix>},
    {"sats", &G::gps, kGps, &Field<&V::sats>},
    {"hdop", &G::gps, kGps, &Tenths<&V::hdop>},
    {"lat", &G::gps, kGps, &Degrees<&V::lat>},
    {"lon", &G::gps, kGps, &Degrees<&V::lon>},
    {"alt", &G::gps, kGps, &Field<&V::alt>},
    {"gyro_x", &G::raw, kRaw, &Field<&V::gyro_x>},
    {"gyro_y", &G::raw, kRaw, &Field<&V::gyro_y>},
    {"gyro_z", &G::raw, kRaw, &Field<&V::gyro_z>},
    {"acc_x", &G::raw, kRaw, &Field<&V::acc_x>},
    {"acc_y", &G::raw, kRaw, &Field<&V::acc_y>},
    {"acc_z", &G::raw, kRaw, &Field<&V::acc_z>},
    {"mag_x", &G::raw, kRaw, &Field<&V::mag_x>},
    {"mag_y", &G::raw, kRaw, &Field<&V::mag_y>},
    {"mag_z", &G::raw, kRaw, &Field<&V::mag_z>},
    {"Vbat1", &G::pow, kPow, &Tenths<&V::Vbat1>},
    {"Current", &G::pow, kPow, &Tenths<&V::Current>},
    {"mAh", &G::pow, kPow, &Field<&V::mAh>},
    {"Vbat2", &G::pow, kPow, &Tenths<&V::Vbat2>},
    {"RSSI", &G::pow, kPow, &Field<&V::RSSI>},
    {"a1", &G::dbg, kDbg, &Element<&V::a, 0>},
    {"a2", &G::dbg, kDbg, &Element<&V::a, 1>},
    {"a3", &G::dbg, kDbg, &Element<&V::a, 2>},
    {"a4", &G::dbg, kDbg, &Element<&V::a, 3>},
    {"a5", &G::dbg, kDbg, &Element<&V::a, 4>},
    {"a6", &G::dbg, kDbg, &Element<&V::a, 5>},
    {"a7", &G::dbg, kDbg, &Element<&V::a, 6>},
    {"a8", &G::dbg, kDbg, &Element<&V::a, 7>},
};

}  // namespace

std::span<const Column> Columns() { return kColumns; }

std::optional<size_t> FindColumn(std::string_view name) {
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        if (kColumns[i].name == name) return i;
    }
    return std::nullopt;
}

std::string ColumnNameList() {
    std::string list;
    for (const Column& c : kColumns) {
        if (!list.empty()) list += ", ";
        list += c.name;
    }
    return list;
}

// The header comes from the same table the plots read, so a plotted column
// and the CSV column of that name are always the same field.
std::string HeaderLine(const ColumnGroups& g) {
    std::string h = "time_sec;";
    for (const Column& c : kColumns) {
        if (g.*c.group) {
            h += c.name;
            h += ';';
        }
    }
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
