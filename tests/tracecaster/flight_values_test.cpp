/*
 * Checks two things: the values read from a flight log, against a stored CSV conversion of the
 * same log, and the reduction of a long series to one smallest and largest value per pixel column.
 * For the first, each CSV header name is turned into a column index, that column's series is taken
 * from the records, and each value is formatted back to text for the comparison. For the second,
 * the expected ranges are worked out again point by point and must match exactly, because a peak
 * lost here would be missing from the plot.
 */
#include "tracecaster/flight_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "base/number_format.h"
#include "tests/tracecaster/test_files.h"
#include "tracecaster/log_columns.h"
#include "tracecaster/min_max.h"

namespace sky::trace {
namespace {

// A header line ends in ";\r\n"; getline has taken the "\n", so the last piece is a lone "\r" and
// is dropped. Empty cells are kept, so that later cells stay under their header name.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ';');) {
        if (field != "\r") fields.push_back(field);
    }
    return fields;
}

// The word columns show codes as words; any code a word stands for matches it.
bool WordMatches(const std::string& name, const std::string& word, double code) {
    // The position in the table is the code, so the order matters: code 2 must show as STAB. The
    // test for less than 7 keeps higher codes from indexing past the end.
    static const char* const kModes[] = {"MAN", "ACRO", "STAB", "AHLD", "PHLD", "RETN", "AUTO"};
    if (name == "flight_mode") {
        return code < 7 ? word == kModes[static_cast<int>(code)] : word == "???";
    }
    // Reached for "fix", the other word column the caller passes. Only 0 and 255 have words of
    // their own, so 1 and 3 both match "Ok".
    if (code == 0) return word == "No";
    return word == (code == 255 ? "NoGPS" : "Ok");
}

TEST(FlightValues, SeriesOfTheFixtureEqualItsCsvColumns) {
    const std::filesystem::path fixtures(TEST_FIXTURES);
    const FlightValues flight = ReadFlightValues(fixtures / "flight.qlog", false);
    ASSERT_EQ(flight.status, ConvertStatus::finished);
    std::stringstream csv(test_files::Text(fixtures / "flight.all.csv"));
    std::string line;
    std::getline(csv, line);
    const std::vector<std::string> header = Fields(line);
    // The CSV has time_sec in front of the columns, hence one name more; the loop below starts at
    // 1 to pass over it.
    ASSERT_EQ(header.size(), Columns().size() + 1);
    std::vector<std::vector<std::string>> rows;
    while (std::getline(csv, line)) rows.push_back(Fields(line));
    ASSERT_EQ(rows.size(), flight.records.size());

    for (size_t k = 1; k < header.size(); ++k) {
        const std::optional<size_t> column = FindColumn(header[k]);
        ASSERT_TRUE(column) << header[k];
        const LargeArray<double> series = ColumnSeries(flight.records, *column);
        ASSERT_EQ(series.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            // The time follows from the record's number alone, so a row that was lost or doubled
            // would show here.
            EXPECT_EQ(FormatA(RecordTime(static_cast<int32_t>(r))), rows[r][0]);
            const std::string& cell = rows[r][k];
            if (header[k] == "flight_mode" || header[k] == "fix") {
                EXPECT_TRUE(WordMatches(header[k], cell, series[r])) << header[k] << " at " << r;
            } else {
                EXPECT_EQ(FormatA(series[r]), cell) << header[k] << " at " << r;
            }
        }
    }
}

TEST(FlightValues, NamesAndHeaderComeFromOneTable) {
    ColumnGroups all{true, true, true, true, true, true, true, true};
    std::string expected = "time_sec;";
    for (const Column& c : Columns()) expected += std::string(c.name) + ";";
    EXPECT_EQ(HeaderLine(all), expected + "\r\n");
    // Lookup is by exact spelling, including the case of letters, and the time is not a column
    // that can be found.
    EXPECT_EQ(FindColumn("Vbat1"), 39u);
    EXPECT_EQ(FindColumn("time_sec"), std::nullopt);
    EXPECT_EQ(FindColumn("vbat1"), std::nullopt);
    EXPECT_EQ(ColumnNameList().substr(0, 22), "roll, pitch, yaw, RC1,");
}

TEST(FlightValues, NothingToReadIsSaid) {
    EXPECT_EQ(ReadFlightValues("", false).status, ConvertStatus::no_file);
    EXPECT_EQ(ReadFlightValues("/nonexistent/flight.qlog", false).status,
              ConvertStatus::invalid_file);
}

// Every column holds exactly the smallest and largest value of its share.
void ExpectExactColumns(const std::vector<double>& values, const std::vector<ValueRange>& columns) {
    const size_t n = values.size(), pixels = columns.size();
    for (size_t p = 0; p < pixels; ++p) {
        double lo = INFINITY, hi = -INFINITY;
        // Whole-number division sets the shares. With 3 points and 6 columns, column 0 runs from 0
        // to 0 and is empty, while column 1 runs from 0 to 1 and holds point 0.
        for (size_t i = n * p / pixels; i < n * (p + 1) / pixels; ++i) {
            if (std::isfinite(values[i]))
                lo = std::min(lo, values[i]), hi = std::max(hi, values[i]);
        }
        // A column without a finite value must keep the starting pair, +infinity as min and
        // -infinity as max.
        EXPECT_EQ(columns[p].min, lo) << p;
        EXPECT_EQ(columns[p].max, hi) << p;
    }
}

TEST(MinMax, EveryPeakOfALongSeriesSurvives) {
    constexpr size_t kPoints = 360'000;
    constexpr int kPixels = 1600;
    std::vector<double> values(kPoints);
    // The curve stays within 10 either way, so the peaks of 11 and more added below are the
    // extremes of their columns.
    for (size_t i = 0; i < kPoints; ++i) values[i] = std::sin(i * 0.001) * 10;
    // One peak, up or down, at a random place in every fifth pixel column.
    std::mt19937 random(7);
    std::vector<std::pair<size_t, double>> peaks;
    for (size_t p = 0; p < kPixels; p += 5) {
        const size_t first = kPoints * p / kPixels;
        const size_t last = kPoints * (p + 1) / kPixels - 1;
        // The distribution includes both ends, which is why last is one less than the start of the
        // next column: column 5 spans points 1125 to 1349.
        const size_t at = std::uniform_int_distribution<size_t>(first, last)(random);
        const double peak = (p % 2 == 0 ? 1 : -1) * (11 + 0.001 * static_cast<double>(p));
        values[at] = peak;
        peaks.emplace_back(at, peak);
    }
    const std::vector<ValueRange> columns = DecimateMinMax(values, kPixels);
    ASSERT_EQ(columns.size(), size_t{kPixels});
    for (const auto& [at, peak] : peaks) {
        // There are 225 points to a column, so the division leads back to the peak's own column:
        // point 1349 gives 5.
        const ValueRange& c = columns[at * kPixels / kPoints];
        EXPECT_EQ(peak > 0 ? c.max : c.min, peak) << at;
    }
    ExpectExactColumns(values, columns);
}

TEST(MinMax, ShortSeriesAndValuesThatAreNotFinite) {
    struct Case {
        std::vector<double> values;
        int pixels;
        size_t empty;  // columns left without a value
    };
    const Case cases[] = {
        {{1, 2, 3}, 6, 3},                       // fewer values than pixels
        {{1, NAN, INFINITY, -4, NAN, 2}, 3, 0},  // every column keeps a finite value
        {{NAN, NAN, 5, 6}, 2, 1},
        {{}, 4, 4},
        {{1, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<ValueRange> columns = DecimateMinMax(c.values, c.pixels);
        // Zero pixels must give no columns at all; the max keeps a negative count from turning
        // into a huge unsigned one.
        EXPECT_EQ(columns.size(), static_cast<size_t>(std::max(c.pixels, 0)));
        EXPECT_EQ(std::count_if(columns.begin(), columns.end(),
                                [](const ValueRange& r) { return r.empty(); }),
                  static_cast<std::ptrdiff_t>(c.empty));
        ExpectExactColumns(c.values, columns);
    }
}

}  // namespace
}  // namespace sky::trace
