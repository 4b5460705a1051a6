#include "tracecaster/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flightlog/log_format.h"

namespace sky::trace {

AxisTicks NiceTicks(double min, double max, int most) {
    most = std::max(most, 2);
    const double span = max - min;
    if (!(span > 0) || !std::isfinite(span)) return {min, 1, 1};
    // Start one power of ten below the plain division so 1, 2 and 5 all get
    // their chance, then widen until the whole range fits.
    double magnitude = std::pow(10.0, std::floor(std::log10(span / most)) - 1);
    for (;;) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double step = m * magnitude;
            const double low = std::floor(min / step);
            const double high = std::ceil(max / step);
            if (high - low <= most) {
                // Ticks are whole multiples of the step, so zero is exactly 0.
                return {low * step, step, std::max(1, static_cast<int>(high - low))};
            }
        }
        magnitude *= 10;
    }
}

namespace {

// Steps a clock reader expects; beyond the last, hours go 1, 2, 5 times a
// power of ten.
constexpr double kTimeSteps[] = {0.1, 0.2, 0.5, 1,   2,    5,    10,   15,    30,   60,
                                 120, 300, 600, 900, 1800, 3600, 7200, 18000, 36000};

double TimeStep(double least) {
    for (const double step : kTimeSteps) {
        if (step >= least) return step;
    }
    double hours = 10;
    for (;;) {
        for (const double m : {2.0, 5.0, 10.0}) {
            if (m * hours * 3600 >= least) return m * hours * 3600;
        }
        hours *= 10;
    }
}

}  // namespace

TimeTicks RoundTimeTicks(double start, double end, double width, double min_gap) {
    const double span = end - start;
    if (!(span > 0) || !std::isfinite(span) || !(width > 0) || !(min_gap > 0)) return {};
    const double step = TimeStep(span * min_gap / width);
    // A step's own rounding error must not push a tick on the edge out.
    const double slack = 1e-9;
    const double first = std::max(0.0, std::ceil(start / step - slack));
    const double last = std::floor(end / step + slack);
    if (last < first) return {step, 0, 0};
    return {step, static_cast<long long>(first), static_cast<int>(last - first) + 1};
}

std::string TimeTickLabel(double seconds, double step, double end) {
    const bool tenths = step < 1;
    char text[48];
    if (end < 60) {
        std::snprintf(text, sizeof text, "%.*f s", tenths ? 1 : 0, seconds);
        return text;
    }
    const long long records = std::llround(seconds * 10);
    std::string label = LogTimeText(records);
    if (tenths) label += "." + std::to_string(std::max(0LL, records) % 10);
    return label;
}

}  // namespace sky::trace
