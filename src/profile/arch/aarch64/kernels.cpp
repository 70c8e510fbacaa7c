// aarch64: the Advanced SIMD (NEON) kernel of the inner products, which
// every aarch64 processor runs. It forms the plain loop's sums (see
// blocked.h) for a tile of rows and lanes at once.
#include <arm_neon.h>

#include "arch.h"
#include "profile/blocked.h"
#include "profile/kernels.h"

namespace vorlan::profile::detail {
namespace {

// The multiply (k's factor first) and the addition (the running sum first)
// in the operand order of the plain loop; see times() and plus().
inline float32x4_t mul(float32x4_t x, float32x4_t b)
{
    __asm__("fmul %0.4s, %1.4s, %2.4s" : "=w"(x) : "w"(x), "w"(b));
    return x;
}

inline float64x2_t add(float64x2_t s, float64x2_t p)
{
    __asm__("fadd %0.2d, %0.2d, %1.2d" : "+w"(s) : "w"(p));
    return s;
}

// 4 products per multiply, widened two at a time (FCVTL, FCVTL2).
// 4 rows by 8 lanes, sixteen sums of two doubles each.
inline void step(float64x2_t& c0, float64x2_t& c1, float64x2_t& c2, float64x2_t& c3,
                 const float* a, const float* bt)
{
    const float32x4_t x = vld1q_dup_f32(a);
    const float32x4_t p0 = mul(x, vld1q_f32(bt));
    const float32x4_t p1 = mul(x, vld1q_f32(bt + 4));
    c0 = add(c0, vcvt_f64_f32(vget_low_f32(p0)));
    c1 = add(c1, vcvt_high_f64_f32(p0));
    c2 = add(c2, vcvt_f64_f32(vget_low_f32(p1)));
    c3 = add(c3, vcvt_high_f64_f32(p1));
}

void tile_neon(const float* a, Index as, const float* b, Index bs, Index steps, double* s,
               Index lds, bool first)
{
    float64x2_t c[16];
    for (int i = 0; i < 16; ++i)
        c[i] = first ? vdupq_n_f64(0.0) : vld1q_f64(s + (i / 4) * lds + 2 * (i % 4));
    float64x2_t c00 = c[0], c01 = c[1], c02 = c[2], c03 = c[3];
    float64x2_t c10 = c[4], c11 = c[5], c12 = c[6], c13 = c[7];
    float64x2_t c20 = c[8], c21 = c[9], c22 = c[10], c23 = c[11];
    float64x2_t c30 = c[12], c31 = c[13], c32 = c[14], c33 = c[15];
    for (Index t = 0; t < steps; ++t) {
        const float* at = a + t * as;
        const float* bt = b + t * bs;
        step(c00, c01, c02, c03, at, bt);
        step(c10, c11, c12, c13, at + 1, bt);
        step(c20, c21, c22, c23, at + 2, bt);
        step(c30, c31, c32, c33, at + 3, bt);
    }
    c[0] = c00, c[1] = c01, c[2] = c02, c[3] = c03;
    c[4] = c10, c[5] = c11, c[6] = c12, c[7] = c13;
    c[8] = c20, c[9] = c21, c[10] = c22, c[11] = c23;
    c[12] = c30, c[13] = c31, c[14] = c32, c[15] = c33;
    for (int i = 0; i < 16; ++i) vst1q_f64(s + (i / 4) * lds + 2 * (i % 4), c[i]);
}

// Panels of one tile's lanes, so that a tile reads its lanes' factors of
// one t as 32 adjacent bytes.
constexpr Index width_neon = 8;
static_assert(width_neon <= width_max);

void products_neon(const Panels& f, double* s) { blocked<4, 8>(f, s, tile_neon); }

constexpr Packed neon{width_neon, products_neon};

// Orders below packed_from take the plain loop, as on x86-64: packing and
// the partial tiles cost more than they save.
constexpr Index packed_from = 12;
static_assert(packed_from >= width_neon);

}  // namespace

const Packed* vector_kernel(Kernel kernel) { return kernel == Kernel::neon ? &neon : nullptr; }

bool machine_runs(Kernel) { return true; }  // Advanced SIMD is part of every aarch64

Kernel choose_kernel(Index n) { return n < packed_from ? Kernel::plain : Kernel::neon; }

}  // namespace vorlan::profile::detail
