// The packed path's portable kernel: one sum at a time, with the blocking
// of the vector kernels.
#include "arch.h"
#include "profile/blocked.h"

namespace vorlan::profile::detail {
namespace {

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

}  // namespace

void products_portable(const Panels& f, double* s)
{
    blocked<8, 16>(f, s, tile_portable<8, 16>);
}

}  // namespace vorlan::profile::detail
