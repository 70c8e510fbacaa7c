// Reflection: for each listed variable v in turn, every off-diagonal entry
// of column v has its sign bit flipped, and row v is overwritten with the
// flipped column. The diagonal is never touched. The flip works on the bit
// pattern, so 0.0 becomes -0.0 and a NaN keeps its payload.
#include <bit>
#include <cstdint>

#include "arrange/arrange.h"

namespace vorlan::arrange {
namespace {

inline double flip_sign(double x)
{
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) ^ 0x8000000000000000u);
}

// Rows j of column v for j in [lo, hi]: column entry flipped in place, then
// copied into row v. Row v, column j (j != v) lies outside column v, so no
// entry read here has been written for the same v.
inline void reflect_range(MatrixView r, Index v, Index lo, Index hi)
{
    double* __restrict c = r.col(v);
    double* __restrict row = r.col(1) + (v - 1);  // row[(j-1)*n] = r(v, j)
    const Index n = r.order();
    for (Index j = lo; j <= hi; ++j) {
        const double x = flip_sign(c[j - 1]);
        c[j - 1] = x;
        row[(j - 1) * n] = x;
    }
}

}  // namespace

void rflt(MatrixView r, IndexVector list, Index nlist)
{
    const Index n = r.order();
    if (n <= 0) return;
    for (Index m = 1; m <= nlist; ++m) {
        const Index v = list(m);
        reflect_range(r, v, 1, v - 1);
        reflect_range(r, v, v + 1, n);
    }
}

}  // namespace vorlan::arrange
