#pragma once

// The standard normal distribution's cdf and quantile for the bootstrap's
// BCa intervals, computed from +, -, *, /, sqrt and the core's own exp and
// log (stats/fisher_f.h) in a fixed order, so that they are the same bits on
// every platform. docs/item-analysis.md states the method.
namespace vorlan::analysis::normal {

// P(Z <= z); 0 and 1 at the infinities, NaN for NaN.
double cdf(double z);

// The z with P(Z <= z) = p: -inf at 0, +inf at 1, NaN outside [0, 1].
double quantile(double p);

}  // namespace vorlan::analysis::normal
