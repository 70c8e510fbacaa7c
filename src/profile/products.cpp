// Step 4, the n^3 / 2 products, many pairs at a time.
//
// The plain loop (prop.cpp, `inner`) forms for one pair k < l
//     S = 0.0;  for t ascending: S = S + single(F(k, t) * F(l, t))
// and each kernel here forms exactly that sum, in that order, for a tile
// of R rows k by C lanes l at once: F(k, t) is broadcast, the C factors
// F(l, t) are loaded side by side, multiplied in single precision (k's
// factor first, as in the plain loop), widened to double and added, each
// lane to its own sum. The t range is cut into ascending blocks for the
// caches; a sum is stored after one block and taken up again in the next,
// which keeps its order.
#include <immintrin.h>

#include "profile/packed.h"

namespace vorlan::profile::detail {
namespace {

constexpr Index t_block = 512;

// The multiply (k's factor first) in the operand order of the plain loop;
// see times(). The two-lane addition is plus() of packed.h.
inline __m128 mul_sse2(__m128 x, __m128 b)
{
#ifdef __AVX__
    __asm__("vmulps %2, %1, %0" : "=x"(x) : "x"(x), "xm"(b));
#else
    __asm__("mulps %1, %0" : "+x"(x) : "x"(b));  // a memory operand here must be aligned
#endif
    return x;
}

__attribute__((target("avx"))) inline __m128 mul_avx(__m128 x, __m128 b)
{
    __asm__("vmulps %2, %1, %0" : "=x"(x) : "x"(x), "xm"(b));
    return x;
}

__attribute__((target("avx"))) inline __m256d add_avx(__m256d s, __m256d p)
{
    __asm__("vaddpd %1, %0, %0" : "+x"(s) : "x"(p));
    return s;
}

__attribute__((target("avx512f"))) inline __m256 mul_avx512(__m256 x, __m256 b)
{
    __asm__("vmulps %2, %1, %0" : "=x"(x) : "x"(x), "xm"(b));  // VEX: ymm0-15
    return x;
}

__attribute__((target("avx512f"))) inline __m512d add_avx512(__m512d s, __m512d p)
{
    __asm__("vaddpd %1, %0, %0" : "+v"(s) : "v"(p));
    return s;
}

// The tile entry of every kernel: R rows whose factors of t are at
// a[t * as + r], C lanes whose factors are at b[t * bs + c], T steps of t;
// the sums at s[r * lds + c], started from 0.0 when `first`.
using Tile = void (*)(const float* a, Index as, const float* b, Index bs, Index steps, double* s,
                      Index lds, bool first);

// All pairs k < l, tile by tile: R rows k of one panel against C lanes l
// of one panel (C and R divide the panel width). A tile that lies wholly
// below the diagonal works on the matrix directly; one that straddles the
// diagonal, or whose rows or lanes run past an edge panel, works on a copy
// of its valid sums and writes back only those.
template <Index R, Index C>
void blocked(const Panels& f, double* s, Tile tile)
{
    static_assert(C <= 16 && R <= 8);
    const Index n = f.n;
    double buf[R * C];
    for (Index t0 = 0; t0 < n; t0 += t_block) {
        const Index steps = t0 + t_block < n ? t_block : n - t0;
        const bool first = t0 == 0;
        for (Index l0 = 0; l0 < n;) {
            const Index pw = f.width(l0);
            const Index pend = f.first(l0) + pw;
            const Index lw = pend - l0 < C ? pend - l0 : C;
            const float* b = f.row(l0) + t0 * pw;
            for (Index k0 = 0; k0 + 1 < l0 + lw;) {
                const Index kw = f.width(k0);
                const Index kend = f.first(k0) + kw;
                const Index kr = kend - k0 < R ? kend - k0 : R;
                const float* a = f.row(k0) + t0 * kw;
                if (kr == R && lw == C && k0 + R <= l0) {
                    tile(a, kw, b, pw, steps, s + k0 * n + l0, n, first);
                } else {
                    for (Index r = 0; r < R; ++r)
                        for (Index c = 0; c < C; ++c) {
                            const bool valid = r < kr && c < lw && k0 + r < l0 + c;
                            buf[r * C + c] = valid ? s[(k0 + r) * n + l0 + c] : 0.0;
                        }
                    tile(a, kw, b, pw, steps, buf, C, first);
                    for (Index r = 0; r < kr; ++r)
                        for (Index c = 0; c < lw; ++c)
                            if (k0 + r < l0 + c) s[(k0 + r) * n + l0 + c] = buf[r * C + c];
                }
                k0 = k0 + kr;
            }
            l0 = l0 + lw;
        }
    }
}

// One sum at a time, in the AVX-512 kernel's shape: the blocking, panel
// widths and edges of that kernel can be checked on machines without it.
template <int R, int C>
void tile_portable(const float* a, Index as, const float* b, Index bs, Index steps, double* s,
                   Index lds, bool first)
{
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            double sum = first ? 0.0 : s[r * lds + c];
            for (Index t = 0; t < steps; ++t) sum = plus(sum, times(a[t * as + r], b[t * bs + c]));
            s[r * lds + c] = sum;
        }
}

// Each kernel keeps its sums in named registers: one row's sums are
// updated by a helper that takes them by reference.

// SSE2, any x86-64: 4 products per multiply, widened two at a time.
// 2 rows by 12 lanes, twelve sums of two doubles each.
inline void step_sse2(__m128d& c0, __m128d& c1, __m128d& c2, __m128d& c3, __m128d& c4,
                      __m128d& c5, const float* a, const float* bt)
{
    const __m128 x = _mm_set1_ps(*a);
    const __m128 p0 = mul_sse2(x, _mm_loadu_ps(bt));
    const __m128 p1 = mul_sse2(x, _mm_loadu_ps(bt + 4));
    const __m128 p2 = mul_sse2(x, _mm_loadu_ps(bt + 8));
    c0 = plus(c0, _mm_cvtps_pd(p0));
    c1 = plus(c1, _mm_cvtps_pd(_mm_movehl_ps(p0, p0)));
    c2 = plus(c2, _mm_cvtps_pd(p1));
    c3 = plus(c3, _mm_cvtps_pd(_mm_movehl_ps(p1, p1)));
    c4 = plus(c4, _mm_cvtps_pd(p2));
    c5 = plus(c5, _mm_cvtps_pd(_mm_movehl_ps(p2, p2)));
}

void tile_sse2(const float* a, Index as, const float* b, Index bs, Index steps, double* s,
               Index lds, bool first)
{
    __m128d c[12];
    for (int i = 0; i < 12; ++i)
        c[i] = first ? _mm_setzero_pd() : _mm_loadu_pd(s + (i / 6) * lds + 2 * (i % 6));
    __m128d c00 = c[0], c01 = c[1], c02 = c[2], c03 = c[3], c04 = c[4], c05 = c[5];
    __m128d c10 = c[6], c11 = c[7], c12 = c[8], c13 = c[9], c14 = c[10], c15 = c[11];
    for (Index t = 0; t < steps; ++t) {
        const float* at = a + t * as;
        const float* bt = b + t * bs;
        step_sse2(c00, c01, c02, c03, c04, c05, at, bt);
        step_sse2(c10, c11, c12, c13, c14, c15, at + 1, bt);
    }
    c[0] = c00, c[1] = c01, c[2] = c02, c[3] = c03, c[4] = c04, c[5] = c05;
    c[6] = c10, c[7] = c11, c[8] = c12, c[9] = c13, c[10] = c14, c[11] = c15;
    for (int i = 0; i < 12; ++i) _mm_storeu_pd(s + (i / 6) * lds + 2 * (i % 6), c[i]);
}

// AVX: 4 products per multiply, widened to 4 doubles at once.
// 6 rows by 8 lanes, twelve sums of four doubles each.
__attribute__((target("avx"))) inline void step_avx(__m256d& c0, __m256d& c1, const float* a,
                                                     const float* bt)
{
    const __m128 x = _mm_broadcast_ss(a);
    c0 = add_avx(c0, _mm256_cvtps_pd(mul_avx(x, _mm_loadu_ps(bt))));
    c1 = add_avx(c1, _mm256_cvtps_pd(mul_avx(x, _mm_loadu_ps(bt + 4))));
}

__attribute__((target("avx"))) void tile_avx(const float* a, Index as, const float* b,
                                              Index bs, Index steps, double* s, Index lds,
                                              bool first)
{
    __m256d c[12];
    for (int i = 0; i < 12; ++i)
        c[i] = first ? _mm256_setzero_pd() : _mm256_loadu_pd(s + (i / 2) * lds + 4 * (i % 2));
    __m256d c00 = c[0], c01 = c[1], c10 = c[2], c11 = c[3], c20 = c[4], c21 = c[5];
    __m256d c30 = c[6], c31 = c[7], c40 = c[8], c41 = c[9], c50 = c[10], c51 = c[11];
    for (Index t = 0; t < steps; ++t) {
        const float* at = a + t * as;
        const float* bt = b + t * bs;
        step_avx(c00, c01, at, bt);
        step_avx(c10, c11, at + 1, bt);
        step_avx(c20, c21, at + 2, bt);
        step_avx(c30, c31, at + 3, bt);
        step_avx(c40, c41, at + 4, bt);
        step_avx(c50, c51, at + 5, bt);
    }
    c[0] = c00, c[1] = c01, c[2] = c10, c[3] = c11, c[4] = c20, c[5] = c21;
    c[6] = c30, c[7] = c31, c[8] = c40, c[9] = c41, c[10] = c50, c[11] = c51;
    for (int i = 0; i < 12; ++i) _mm256_storeu_pd(s + (i / 2) * lds + 4 * (i % 2), c[i]);
}

// GCC 12 warns of the undefined upper half inside _mm512_cvtps_pd.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// AVX-512: 8 products per multiply, widened to 8 doubles at once.
// 8 rows by 16 lanes, sixteen sums of eight doubles each.
__attribute__((target("avx512f"))) inline void step_avx512(__m512d& c0, __m512d& c1,
                                                           const float* a, const float* bt)
{
    const __m256 x = _mm256_broadcast_ss(a);
    c0 = add_avx512(c0, _mm512_cvtps_pd(mul_avx512(x, _mm256_loadu_ps(bt))));
    c1 = add_avx512(c1, _mm512_cvtps_pd(mul_avx512(x, _mm256_loadu_ps(bt + 8))));
}

__attribute__((target("avx512f"))) void tile_avx512(const float* a, Index as, const float* b,
                                                    Index bs, Index steps, double* s,
                                                    Index lds, bool first)
{
    __m512d c[16];
    for (int i = 0; i < 16; ++i)
        c[i] = first ? _mm512_setzero_pd() : _mm512_loadu_pd(s + (i / 2) * lds + 8 * (i % 2));
    __m512d c00 = c[0], c01 = c[1], c10 = c[2], c11 = c[3], c20 = c[4], c21 = c[5];
    __m512d c30 = c[6], c31 = c[7], c40 = c[8], c41 = c[9], c50 = c[10], c51 = c[11];
    __m512d c60 = c[12], c61 = c[13], c70 = c[14], c71 = c[15];
    for (Index t = 0; t < steps; ++t) {
        const float* at = a + t * as;
        const float* bt = b + t * bs;
        step_avx512(c00, c01, at, bt);
        step_avx512(c10, c11, at + 1, bt);
        step_avx512(c20, c21, at + 2, bt);
        step_avx512(c30, c31, at + 3, bt);
        step_avx512(c40, c41, at + 4, bt);
        step_avx512(c50, c51, at + 5, bt);
        step_avx512(c60, c61, at + 6, bt);
        step_avx512(c70, c71, at + 7, bt);
    }
    c[0] = c00, c[1] = c01, c[2] = c10, c[3] = c11, c[4] = c20, c[5] = c21;
    c[6] = c30, c[7] = c31, c[8] = c40, c[9] = c41, c[10] = c50, c[11] = c51;
    c[12] = c60, c[13] = c61, c[14] = c70, c[15] = c71;
    for (int i = 0; i < 16; ++i) _mm512_storeu_pd(s + (i / 2) * lds + 8 * (i % 2), c[i]);
}

#pragma GCC diagnostic pop

}  // namespace

void products_portable(const Panels& f, double* s)
{
    blocked<8, 16>(f, s, tile_portable<8, 16>);
}
void products_sse2(const Panels& f, double* s) { blocked<2, 12>(f, s, tile_sse2); }
void products_avx(const Panels& f, double* s) { blocked<6, 8>(f, s, tile_avx); }
void products_avx512(const Panels& f, double* s)
{
    blocked<8, 16>(f, s, tile_avx512);
}

}  // namespace vorlan::profile::detail
