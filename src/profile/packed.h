// The packed single-precision copy of a symmetric matrix that the vector
// kernels read, and the kernels' common entry.
#pragma once

#include <emmintrin.h>

#include "frame/matrix_view.h"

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

// Two sums at once, each as plus() would form it.
inline __m128d plus(__m128d s, __m128d p)
{
#ifdef __AVX__
    __asm__("vaddpd %1, %0, %0" : "+x"(s) : "x"(p));
#else
    __asm__("addpd %1, %0" : "+x"(s) : "x"(p));
#endif
    return s;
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

// F(i, t) = single(r(max(i, t), min(i, t))) for 0-based i, t < n: the
// factor that the inner products take from the lower triangle and the
// diagonal, the same for row i and for row t.
//
// The rows are grouped into panels of w consecutive rows. Within a panel
// the w factors of one t are adjacent, and t ascends: panel[t * w + c] is
// F(i0 + c, t). When w does not divide n, the first e = n % w rows form an
// edge panel of width e that is stored first, so that the n * n floats are
// all the memory the copy takes. A kernel may read past the end of a row's
// w (or e) factors into the next ones (never past the whole copy, which
// holds at least one full panel after the edge panel): those lanes are
// computed and thrown away.
struct Panels {
    float* data;
    Index n;  // order
    Index w;  // width of a full panel
    Index e;  // rows in the edge panel, n % w

    // Width of the panel that holds row i, and the first row of that panel.
    Index width(Index i) const { return i < e ? e : w; }
    Index first(Index i) const { return i < e ? 0 : e + (i - e) / w * w; }
    // The factors of row i: row(i)[t * width(i)] is F(i, t).
    const float* row(Index i) const { return panel(i) + (i - first(i)); }
    float* panel(Index i) const { return data + first(i) * n; }
    float at(Index i, Index t) const { return row(i)[t * width(i)]; }
};

// Inner products of step 4 for every pair k < l (0-based), each the sum
// over ascending t of the single-precision products F(k, t) * F(l, t),
// added in double, written to s[k * n + l]: the lower triangle of the
// caller's matrix, which holds nothing that is still needed once packed.
// Entries on and above the diagonal are left as they are.
void products_portable(const Panels& f, double* s);
void products_sse2(const Panels& f, double* s);
void products_avx(const Panels& f, double* s);
void products_avx512(const Panels& f, double* s);

// Panel width of each kernel: a multiple of its tile's rows and lanes.
constexpr Index width_sse2 = 12;  // tiles of 2 rows by 12 lanes
constexpr Index width_avx = 24;   // 6 by 8
constexpr Index width_avx512 = 16;  // 8 by 16
constexpr Index width_max = 24;

}  // namespace vorlan::profile::detail
