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

constexpr Index t_block = 256;

// The multiply (k's factor first) and the addition (the running sum
// first) in the operand order of the plain loop; see times() and plus().
inline __m128 mul_sse2(__m128 x, __m128 b)
{
#ifdef __AVX__
    __asm__("vmulps %2, %1, %0" : "=x"(x) : "x"(x), "xm"(b));
#else
    __asm__("mulps %1, %0" : "+x"(x) : "x"(b));  // a memory operand here must be aligned
#endif
    return x;
}

inline __m128d add_sse2(__m128d s, __m128d p)
{
#ifdef __AVX__
    __asm__("vaddpd %2, %1, %0" : "=x"(s) : "x"(s), "x"(p));
#else
    __asm__("addpd %1, %0" : "+x"(s) : "x"(p));
#endif
    return s;
}

__attribute__((target("avx2"))) inline __m128 mul_avx(__m128 x, __m128 b)
{
    __asm__("vmulps %2, %1, %0" : "=x"(x) : "x"(x), "xm"(b));
    return x;
}

__attribute__((target("avx2"))) inline __m256d add_avx(__m256d s, __m256d p)
{
    __asm__("vaddpd %2, %1, %0" : "=x"(s) : "x"(s), "x"(p));
    return s;
}

__attribute__((target("avx512f"))) inline __m256 mul_avx512(__m256 x, __m256 b)
{
    __asm__("vmulps %2, %1, %0" : "=v"(x) : "v"(x), "vm"(b));
    return x;
}

__attribute__((target("avx512f"))) inline __m512d add_avx512(__m512d s, __m512d p)
{
    __asm__("vaddpd %2, %1, %0" : "=v"(s) : "v"(s), "v"(p));
    return s;
}

// The tile entry of every kernel: R rows whose factors of t are at
// a[t * as + r], C lanes whose factors are at b[t * bs + c], T steps of t;
// the sums at s[r * lds + c], started from 0.0 when `first`.
using Tile = void (*)(const float* a, Index as, const float* b, Index bs, Index steps, double* s,
                      Index lds, bool first);

// All pairs k < l, tile by tile. A tile that lies wholly below the diagonal
// works on the matrix directly; one that straddles the diagonal, or whose
// rows or lanes run past an edge panel, works on a copy of its valid sums
// and writes back only those.
template <Index R, Index C>
void blocked(const Panels& f, double* s, Tile tile)
{
    static_assert(C <= 16 && R <= 8);
    const Index n = f.n;
    double buf[R * C];
    for (Index t0 = 0; t0 < n; t0 += t_block) {
        const Index steps = t0 + t_block < n ? t_block : n - t0;
        const bool first = t0 == 0;
        for (Index l0 = 0; l0 < n; l0 += f.width(l0)) {
            const Index lw = f.width(l0);
            const float* b = f.panel(l0) + t0 * lw;
            for (Index k0 = 0; k0 + 1 < l0 + lw;) {
                const Index kw = f.width(k0);
                const Index kend = f.first(k0) + kw;
                const Index kr = kend - k0 < R ? kend - k0 : R;
                const float* a = f.row(k0) + t0 * kw;
                if (kr == R && lw == C && k0 + R <= l0) {
                    tile(a, kw, b, lw, steps, s + k0 * n + l0, n, first);
                } else {
                    for (Index r = 0; r < R; ++r)
                        for (Index c = 0; c < C; ++c) {
                            const bool valid = r < kr && c < lw && k0 + r < l0 + c;
                            buf[r * C + c] = valid ? s[(k0 + r) * n + l0 + c] : 0.0;
                        }
                    tile(a, kw, b, lw, steps, buf, C, first);
                    for (Index r = 0; r < kr; ++r)
                        for (Index c = 0; c < lw; ++c)
                            if (k0 + r < l0 + c) s[(k0 + r) * n + l0 + c] = buf[r * C + c];
                }
                k0 = k0 + kr;
            }
        }
    }
}

// SSE2, any x86-64: 4 products per multiply, widened two at a time.
// 2 rows by 12 lanes, twelve sums of two doubles each.
void tile_sse2(const float* a, Index as, const float* b, Index bs, Index steps, double* s,
               Index lds, bool first)
{
    constexpr int R = 2, M = 3;
    __m128d c[R][2 * M];
    for (int r = 0; r < R; ++r)
        for (int m = 0; m < 2 * M; ++m)
            c[r][m] = first ? _mm_setzero_pd() : _mm_loadu_pd(s + r * lds + 2 * m);
    for (Index t = 0; t < steps; ++t) {
        const float* at = a + t * as;
        const float* bt = b + t * bs;
        for (int r = 0; r < R; ++r) {
            const __m128 x = _mm_set1_ps(at[r]);
            for (int m = 0; m < M; ++m) {
                const __m128 p = mul_sse2(x, _mm_loadu_ps(bt + 4 * m));
                c[r][2 * m] = add_sse2(c[r][2 * m], _mm_cvtps_pd(p));
                c[r][2 * m + 1] = add_sse2(c[r][2 * m + 1], _mm_cvtps_pd(_mm_movehl_ps(p, p)));
            }
        }
    }
    for (int r = 0; r < R; ++r)
        for (int m = 0; m < 2 * M; ++m) _mm_storeu_pd(s + r * lds + 2 * m, c[r][m]);
}

// AVX2: 4 products per multiply, widened to 4 doubles at once.
// 4 rows by 12 lanes, twelve sums of four doubles each.
__attribute__((target("avx2"))) void tile_avx2(const float* a, Index as, const float* b,
                                               Index bs, Index steps, double* s, Index lds,
                                               bool first)
{
    constexpr int R = 4, M = 3;
    __m256d c[R][M];
    for (int r = 0; r < R; ++r)
        for (int m = 0; m < M; ++m)
            c[r][m] = first ? _mm256_setzero_pd() : _mm256_loadu_pd(s + r * lds + 4 * m);
    for (Index t = 0; t < steps; ++t) {
        const float* at = a + t * as;
        const float* bt = b + t * bs;
        for (int r = 0; r < R; ++r) {
            const __m128 x = _mm_broadcast_ss(at + r);
            for (int m = 0; m < M; ++m) {
                const __m128 p = mul_avx(x, _mm_loadu_ps(bt + 4 * m));
                c[r][m] = add_avx(c[r][m], _mm256_cvtps_pd(p));
            }
        }
    }
    for (int r = 0; r < R; ++r)
        for (int m = 0; m < M; ++m) _mm256_storeu_pd(s + r * lds + 4 * m, c[r][m]);
}

// AVX-512: 8 products per multiply, widened to 8 doubles at once.
// 8 rows by 16 lanes, sixteen sums of eight doubles each.
__attribute__((target("avx512f"))) void tile_avx512(const float* a, Index as, const float* b,
                                                    Index bs, Index steps, double* s,
                                                    Index lds, bool first)
{
    constexpr int R = 8, M = 2;
    __m512d c[R][M];
    for (int r = 0; r < R; ++r)
        for (int m = 0; m < M; ++m)
            c[r][m] = first ? _mm512_setzero_pd() : _mm512_loadu_pd(s + r * lds + 8 * m);
    for (Index t = 0; t < steps; ++t) {
        const float* at = a + t * as;
        const float* bt = b + t * bs;
        for (int r = 0; r < R; ++r) {
            const __m256 x = _mm256_broadcast_ss(at + r);
            for (int m = 0; m < M; ++m) {
                const __m256 p = mul_avx512(x, _mm256_loadu_ps(bt + 8 * m));
                c[r][m] = add_avx512(c[r][m], _mm512_cvtps_pd(p));
            }
        }
    }
    for (int r = 0; r < R; ++r)
        for (int m = 0; m < M; ++m) _mm512_storeu_pd(s + r * lds + 8 * m, c[r][m]);
}

}  // namespace

void products_sse2(const Panels& f, double* s) { blocked<2, width_sse2>(f, s, tile_sse2); }
void products_avx2(const Panels& f, double* s) { blocked<4, width_avx2>(f, s, tile_avx2); }
void products_avx512(const Panels& f, double* s)
{
    blocked<8, width_avx512>(f, s, tile_avx512);
}

}  // namespace vorlan::profile::detail
