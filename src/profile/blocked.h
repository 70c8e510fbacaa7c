// The blocking that every packed kernel shares: the pairs k < l cut into
// tiles, the t range into blocks.
//
// The plain loop (prop.cpp, `inner`) forms for one pair k < l
//     S = 0.0;  for t ascending: S = S + single(F(k, t) * F(l, t))
// and each kernel forms exactly that sum, in that order, for a tile of R
// rows k by C lanes l at once: F(k, t) is broadcast, the C factors F(l, t)
// are loaded side by side, multiplied in single precision (k's factor
// first, as in the plain loop), widened to double and added, each lane to
// its own sum. The t range is cut into ascending blocks for the caches; a
// sum is stored after one block and taken up again in the next, which
// keeps its order.
#pragma once

#include "profile/packed.h"

namespace vorlan::profile::detail {

constexpr Index t_block = 512;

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

}  // namespace vorlan::profile::detail
