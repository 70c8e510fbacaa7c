// The AVX-512 tile of the library (arch/x86_64/avx512_tile.h), the same
// source, with its primitives taken from SIMDe's portable emulation of the
// instructions instead of the processor: the blocking, the panels, the
// tile's sums and where each one is stored run exactly as in the library,
// on machines without AVX-512.
//
// The emulated multiply and addition go lane by lane through the plain
// loop's times() and plus(): the emulation's own arithmetic leaves the
// operand order of a commutative operation, and so which NaN comes out
// where two meet, to the compiler, where the processor's instructions fix
// it (the first operand's).
#define SIMDE_NO_NATIVE
// Emulated 512-bit vectors are passed by value between functions of this
// file only, so that clang's note that their ABI differs without avx512f
// concerns no caller.
#pragma GCC diagnostic ignored "-Wpsabi"
#include <simde/x86/avx512.h>

#include "arch.h"
#include "avx512_emulated.h"
#include "profile/blocked.h"

namespace {

using vorlan::Index;
using vorlan::profile::detail::plus;
using vorlan::profile::detail::times;

struct Emulated {
    using Narrow = simde__m256;
    using Wide = simde__m512d;
    static Narrow broadcast(const float* a) { return simde_mm256_broadcast_ss(a); }
    static Narrow load(const float* b) { return simde_mm256_loadu_ps(b); }
    static Narrow mul(Narrow x, Narrow b)
    {
        float xs[8], bs[8];
        simde_mm256_storeu_ps(xs, x);
        simde_mm256_storeu_ps(bs, b);
        for (int i = 0; i < 8; ++i) xs[i] = times(xs[i], bs[i]);
        return simde_mm256_loadu_ps(xs);
    }
    // This SIMDe has no _mm512_cvtps_pd: the two halves are widened as
    // _mm256_cvtps_pd does and put side by side.
    static Wide widen(Narrow p)
    {
        const simde__m256d lo = simde_mm256_cvtps_pd(simde_mm256_castps256_ps128(p));
        const simde__m256d hi = simde_mm256_cvtps_pd(simde_mm256_extractf128_ps(p, 1));
        return simde_mm512_insertf64x4(simde_mm512_castpd256_pd512(lo), hi, 1);
    }
    static Wide add(Wide s, Wide p)
    {
        double ss[8], ps[8];
        simde_mm512_storeu_pd(ss, s);
        simde_mm512_storeu_pd(ps, p);
        for (int i = 0; i < 8; ++i) ss[i] = plus(ss[i], ps[i]);
        return simde_mm512_loadu_pd(ss);
    }
    static Wide zero() { return simde_mm512_setzero_pd(); }
    static Wide load_sums(const double* s) { return simde_mm512_loadu_pd(s); }
    static void store_sums(double* s, Wide v) { simde_mm512_storeu_pd(s, v); }
};

}  // namespace

#define VORLAN_TILE_TARGET
#include "avx512_tile.h"
#undef VORLAN_TILE_TARGET

namespace {

void products(const vorlan::profile::detail::Panels& f, double* s)
{
    namespace d = vorlan::profile::detail;
    d::blocked<d::avx512::rows, d::avx512::lanes>(f, s, d::avx512::tile<Emulated>);
}

}  // namespace

const vorlan::profile::detail::Packed& avx512_emulated()
{
    static const vorlan::profile::detail::Packed kernel{
        vorlan::profile::detail::avx512::width, products};
    return kernel;
}
