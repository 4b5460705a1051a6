#include "tracecaster/axis_ticks.h"

#include <algorithm>
#include <cmath>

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

}  // namespace sky::trace
