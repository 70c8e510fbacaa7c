// The AVX-512 tile: 8 rows by 16 lanes, sixteen sums of eight doubles
// each; 8 products per multiply, widened to 8 doubles at once.
//
// Written once over its primitives, so that the same code runs natively
// (kernels.cpp) and, in the tests, against an emulation of the
// instructions that runs on any x86-64. The primitives P provide
//   P::Narrow, P::Wide         8 floats, 8 doubles
//   P::broadcast(const float*) one factor in every lane
//   P::load(const float*)      8 adjacent factors
//   P::mul(x, b)               single-precision products, x's NaN first
//   P::widen(p)                each product to double
//   P::add(s, p)               double sums, s's NaN first
//   P::zero(), P::load_sums(const double*), P::store_sums(double*, s)
// and the includer defines VORLAN_TILE_TARGET, the function attribute that
// its primitives need (the instruction set).
#pragma once

#include "profile/packed.h"

namespace vorlan::profile::detail::avx512 {

constexpr Index rows = 8, lanes = 16, width = 16;

template <class P>
VORLAN_TILE_TARGET inline void step(typename P::Wide& c0, typename P::Wide& c1, const float* a,
                                    const float* bt)
{
    const typename P::Narrow x = P::broadcast(a);
    c0 = P::add(c0, P::widen(P::mul(x, P::load(bt))));
    c1 = P::add(c1, P::widen(P::mul(x, P::load(bt + 8))));
}

template <class P>
VORLAN_TILE_TARGET void tile(const float* a, Index as, const float* b, Index bs, Index steps,
                             double* s, Index lds, bool first)
{
    using W = typename P::Wide;
    W c[16];
    for (int i = 0; i < 16; ++i)
        c[i] = first ? P::zero() : P::load_sums(s + (i / 2) * lds + 8 * (i % 2));
    W c00 = c[0], c01 = c[1], c10 = c[2], c11 = c[3], c20 = c[4], c21 = c[5];
    W c30 = c[6], c31 = c[7], c40 = c[8], c41 = c[9], c50 = c[10], c51 = c[11];
    W c60 = c[12], c61 = c[13], c70 = c[14], c71 = c[15];
    for (Index t = 0; t < steps; ++t) {
        const float* at = a + t * as;
        const float* bt = b + t * bs;
        step<P>(c00, c01, at, bt);
        step<P>(c10, c11, at + 1, bt);
        step<P>(c20, c21, at + 2, bt);
        step<P>(c30, c31, at + 3, bt);
        step<P>(c40, c41, at + 4, bt);
        step<P>(c50, c51, at + 5, bt);
        step<P>(c60, c61, at + 6, bt);
        step<P>(c70, c71, at + 7, bt);
    }
    c[0] = c00, c[1] = c01, c[2] = c10, c[3] = c11, c[4] = c20, c[5] = c21;
    c[6] = c30, c[7] = c31, c[8] = c40, c[9] = c41, c[10] = c50, c[11] = c51;
    c[12] = c60, c[13] = c61, c[14] = c70, c[15] = c71;
    for (int i = 0; i < 16; ++i) P::store_sums(s + (i / 2) * lds + 8 * (i % 2), c[i]);
}

}  // namespace vorlan::profile::detail::avx512
