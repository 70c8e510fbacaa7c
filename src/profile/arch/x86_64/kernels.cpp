// x86-64: the SSE2, AVX and AVX-512 kernels of the inner products, and the
// run-time choice among them. Each forms the plain loop's sums (see
// blocked.h) for a tile of rows and lanes at once.
#include <cpuid.h>
#include <cstdint>
#include <immintrin.h>

#include "arch.h"
#include "profile/blocked.h"
#include "profile/kernels.h"

namespace vorlan::profile::detail {
namespace {

// The multiplies (k's factor first) and additions (the running sum first)
// in the operand order of the plain loop; see times() and plus().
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
    __asm__("vaddpd %1, %0, %0" : "+x"(s) : "x"(p));
#else
    __asm__("addpd %1, %0" : "+x"(s) : "x"(p));
#endif
    return s;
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
    c0 = add_sse2(c0, _mm_cvtps_pd(p0));
    c1 = add_sse2(c1, _mm_cvtps_pd(_mm_movehl_ps(p0, p0)));
    c2 = add_sse2(c2, _mm_cvtps_pd(p1));
    c3 = add_sse2(c3, _mm_cvtps_pd(_mm_movehl_ps(p1, p1)));
    c4 = add_sse2(c4, _mm_cvtps_pd(p2));
    c5 = add_sse2(c5, _mm_cvtps_pd(_mm_movehl_ps(p2, p2)));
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

// GCC 12 warns of the undefined upper half inside _mm512_cvtps_pd (clang
// has no such warning, and would warn of the unknown name instead).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The AVX-512 tile's primitives on the processor itself. The tests run the
// same tile with emulated ones (tests/avx512_emulated.cpp).
struct Avx512 {
    using Narrow = __m256;
    using Wide = __m512d;
    __attribute__((target("avx512f"))) static Narrow broadcast(const float* a)
    {
        return _mm256_broadcast_ss(a);
    }
    __attribute__((target("avx512f"))) static Narrow load(const float* b)
    {
        return _mm256_loadu_ps(b);
    }
    __attribute__((target("avx512f"))) static Narrow mul(Narrow x, Narrow b)
    {
        __asm__("vmulps %2, %1, %0" : "=x"(x) : "x"(x), "xm"(b));  // VEX: ymm0-15
        return x;
    }
    __attribute__((target("avx512f"))) static Wide widen(Narrow p) { return _mm512_cvtps_pd(p); }
    __attribute__((target("avx512f"))) static Wide add(Wide s, Wide p)
    {
        __asm__("vaddpd %1, %0, %0" : "+v"(s) : "v"(p));
        return s;
    }
    __attribute__((target("avx512f"))) static Wide zero() { return _mm512_setzero_pd(); }
    __attribute__((target("avx512f"))) static Wide load_sums(const double* s)
    {
        return _mm512_loadu_pd(s);
    }
    __attribute__((target("avx512f"))) static void store_sums(double* s, Wide v)
    {
        _mm512_storeu_pd(s, v);
    }
};

}  // namespace
}  // namespace vorlan::profile::detail

#define VORLAN_TILE_TARGET __attribute__((target("avx512f")))
#include "avx512_tile.h"
#undef VORLAN_TILE_TARGET

#pragma GCC diagnostic pop

namespace vorlan::profile::detail {
namespace {

constexpr Index width_sse2 = 12;  // tiles of 2 rows by 12 lanes
constexpr Index width_avx = 24;   // 6 by 8
static_assert(width_avx <= width_max && avx512::width <= width_max);

void products_sse2(const Panels& f, double* s) { blocked<2, 12>(f, s, tile_sse2); }
void products_avx(const Panels& f, double* s) { blocked<6, 8>(f, s, tile_avx); }
void products_avx512(const Panels& f, double* s)
{
    blocked<avx512::rows, avx512::lanes>(f, s, avx512::tile<Avx512>);
}

constexpr Packed sse2{width_sse2, products_sse2};
constexpr Packed avx{width_avx, products_avx};
constexpr Packed avx512_native{avx512::width, products_avx512};

// Which kernels this machine runs: the CPU's feature bits, and the
// operating system's consent (XCR0) to keep the wider registers. Asked on
// every call that needs it, nothing is remembered. cpuid is costly in a
// virtual machine (it traps to the hypervisor, a microsecond or more), so
// it is asked as little as possible: leaf 1 alone settles AVX, and leaf 7
// is asked only when the operating system keeps the AVX-512 state.
struct Features {
    bool avx = false;
    bool avx512 = false;
};

Features features()
{
    Features out;
    unsigned a, b, c, d;
    __cpuid(1, a, b, c, d);  // leaf 1 exists on every x86-64
    if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return out;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    const std::uint64_t xcr0 = (std::uint64_t{hi} << 32) | lo;
    out.avx = (xcr0 & 0x6) == 0x6;  // SSE and AVX state
    // With the XSAVE feature the CPU enumerates leaf 0xd, so leaf 7 exists.
    if (out.avx && (xcr0 & 0xe0) == 0xe0) {  // opmask, ZMM_Hi256, Hi16_ZMM
        __cpuid_count(7, 0, a, b, c, d);
        out.avx512 = (b & bit_AVX512F) != 0;
    }
    return out;
}

// Orders below packed_from take the plain loop: packing and the partial
// tiles cost more than they save, and the packed copy needs one full panel
// of the kernel's width (packed.h). Below detect_from the SSE2 kernel,
// which every x86-64 runs, is taken without asking the CPU; from there the
// wider kernel saves more than the question costs (about a microsecond in
// a virtual machine, against some twelve at order 40).
constexpr Index packed_from = 12;
constexpr Index detect_from = 40;
static_assert(packed_from >= width_sse2 && detect_from >= width_avx &&
              detect_from >= avx512::width);

}  // namespace

const Packed* vector_kernel(Kernel kernel)
{
    switch (kernel) {
    case Kernel::sse2: return &sse2;
    case Kernel::avx: return &avx;
    case Kernel::avx512: return &avx512_native;
    default: return nullptr;
    }
}

bool machine_runs(Kernel kernel)
{
    switch (kernel) {
    case Kernel::avx: return features().avx;
    case Kernel::avx512: return features().avx512;
    default: return true;
    }
}

Kernel choose_kernel(Index n)
{
    if (n < packed_from) return Kernel::plain;
    if (n < detect_from) return Kernel::sse2;
    const Features cpu = features();
    return cpu.avx512 ? Kernel::avx512 : cpu.avx ? Kernel::avx : Kernel::sse2;
}

}  // namespace vorlan::profile::detail
