// x86-64: the scalar operations of the plain loops, in a fixed operand order.
#pragma once

#if !defined(__x86_64__)
#error "VORLAN_ARCH=x86_64 needs a compiler that targets x86-64"
#endif

namespace vorlan::profile::detail {

// When both operands of an operation are NaN, x86 passes on the first one
// (the destination of the two-operand forms). The compiler may swap the
// operands of a commutative operation, so the two that decide which NaN a
// sum ends with -- the single-precision product, k's factor first, and the
// addition, the running sum first -- are written out, here and in the
// kernels, so that every path passes on the same NaN.
inline float times(float a, float b)
{
#ifdef __AVX__
    __asm__("vmulss %2, %1, %0" : "=x"(a) : "x"(a), "x"(b));
#else
    __asm__("mulss %1, %0" : "+x"(a) : "x"(b));
#endif
    return a;
}

inline double plus(double s, double p)
{
#ifdef __AVX__
    __asm__("vaddsd %2, %1, %0" : "=x"(s) : "x"(s), "x"(p));
#else
    __asm__("addsd %1, %0" : "+x"(s) : "x"(p));
#endif
    return s;
}

}  // namespace vorlan::profile::detail
