/*
 * Reduces a series to one min/max pair per pixel column in a single pass, each column starting
 * where the previous one ended so that no value is skipped or counted twice.
 */
#include "tracecaster/min_max.h"

#include <cmath>
#include <limits>

namespace sky::trace {

std::vector<ValueRange> DecimateMinMax(std::span<const double> values, int pixels) {
    if (pixels <= 0) return {};
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // The inverted infinities let the first finite value replace both bounds, and a column that
    // gets none reports empty().
    std::vector<ValueRange> columns(static_cast<size_t>(pixels), ValueRange{kInf, -kInf});
    const size_t n = values.size();
    const size_t count = columns.size();
    size_t begin = 0;
    for (size_t p = 0; p < count; ++p) {
        // Ten values on four columns end at 2, 5, 7 and 10.
        const size_t end = n * (p + 1) / count;
        ValueRange& c = columns[p];
        for (size_t i = begin; i < end; ++i) {
            const double v = values[i];
            if (!std::isfinite(v)) continue;
            if (v < c.min) c.min = v;
            if (v > c.max) c.max = v;
        }
        begin = end;
    }
    return columns;
}

}  // namespace sky::trace
