#pragma once
// The acceptance band of one pass of the sounding outlier filter.
#include <algorithm>
#include <cmath>

namespace hx::tessdex {

struct Band {
  double lower;
  double upper;
  double minR;  // the extremes widened to at least +-tolerance
  double maxR;
};

// minResidual / maxResidual: the extremes over the pass's residuals (markers
// left out). The band is a percentage of the extremes, never narrower than
// MinThreshold; it is made symmetric when its low side is the wider one.
inline Band RejectionBand(double minResidual, double maxResidual, double tolerance,
                          double minThreshold, double percent) {
  const double minR = std::min(minResidual, -tolerance);
  const double maxR = std::max(maxResidual, tolerance);
  Band b{std::min(-minThreshold, percent / 100.0 * minR),
         std::max(minThreshold, percent / 100.0 * maxR), minR, maxR};
  if (std::fabs(b.lower) > b.upper) b.lower = -b.upper;
  return b;
}

}  // namespace hx::tessdex
