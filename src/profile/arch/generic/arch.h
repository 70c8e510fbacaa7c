// Any other target: the scalar operations of the plain loops in standard
// C++, IEEE single and double arithmetic as everywhere.
#pragma once

namespace vorlan::profile::detail {

// Where both operands are NaN, the first one's comes out, as on x86-64 and
// aarch64: the compiler may swap the operands of a commutative operation,
// so that case is settled before the operation. A NaN operand alone comes
// out of the operation itself, and NaN from an invalid operation is the
// processor's.
inline float times(float a, float b) { return a != a ? a : a * b; }
inline double plus(double s, double p) { return s != s ? s : s + p; }

}  // namespace vorlan::profile::detail
