#pragma once
// Min/max decimation: a long series drawn on a few pixel columns keeps, for
// each column, the smallest and the largest value falling in it, so every
// peak stays visible however many points share a pixel.

#include <span>
#include <vector>

namespace sky::trace {

struct ValueRange {
    double min;
    double max;
    bool empty() const { return min > max; }  // no finite value fell here
};

// Splits `values` into `pixels` columns of (nearly) equal counts; column p
// holds the values at [n * p / pixels, n * (p + 1) / pixels). Values that
// are not finite are passed over.
std::vector<ValueRange> DecimateMinMax(std::span<const double> values, int pixels);

}  // namespace sky::trace
