// Any other target: the scalar operations of the plain loops in standard
// C++. The values are IEEE single and double arithmetic as everywhere;
// which NaN comes out where two NaNs meet is left to the compiler and the
// processor.
#pragma once

namespace vorlan::profile::detail {

inline float times(float a, float b) { return a * b; }
inline double plus(double s, double p) { return s + p; }

}  // namespace vorlan::profile::detail
