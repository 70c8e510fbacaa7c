// aarch64: the scalar operations of the plain loops, in a fixed operand order.
#pragma once

#if !defined(__aarch64__)
#error "VORLAN_ARCH=aarch64 needs a compiler that targets aarch64"
#endif

namespace vorlan::profile::detail {

// With the default-NaN mode off (as Linux runs programs), an operation on
// two NaNs passes on the first operand's. The compiler may swap the
// operands of a commutative operation, so the two that decide which NaN a
// sum ends with -- the single-precision product, k's factor first, and the
// addition, the running sum first -- are written out, here and in the
// kernels, so that every path passes on the same NaN.
inline float times(float a, float b)
{
    __asm__("fmul %s0, %s1, %s2" : "=w"(a) : "w"(a), "w"(b));
    return a;
}

inline double plus(double s, double p)
{
    __asm__("fadd %d0, %d1, %d2" : "=w"(s) : "w"(s), "w"(p));
    return s;
}

}  // namespace vorlan::profile::detail
