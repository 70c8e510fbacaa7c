// Residual item correlations of the multiple-indicator model.
#include <algorithm>
#include <cstdint>

#include "frame/scratch.h"
#include "model/model.h"

namespace vorlan::model {
namespace {

// The correlation that the model implies for items i and j: item i's
// loading (its composite's column), times the composite correlation (item
// i's composite as the row), times item j's loading (its composite's row),
// multiplied left to right.
inline double implied(MatrixView r, Index fi, Index i, Index fj, Index j)
{
    return (r(i, fi) * r(fi, fj)) * r(fj, j);
}

// As stated: residuals into the lower triangle from the upper one, row by
// row, then mirrored with a zero diagonal. The group of each item comes
// from the same rule as the scratch table (advance when i passes the
// current group's last item), followed incrementally, so no heap memory is
// needed.
void resid_plain(MatrixView r, GroupTable ind, Index ni)
{
    Index gi = 1;
    for (Index i = 1; i <= ni; ++i) {
        if (i > ind.last(gi)) gi = gi + 1;
        if (i == 1) continue;
        Index gj = 1;
        for (Index j = 1; j <= i - 1; ++j) {
            if (j > ind.last(gj)) gj = gj + 1;
            r(i, j) = r(j, i) - implied(r, ni + gi, i, ni + gj, j);
        }
    }
    for (Index k = 1; k <= ni; ++k) {
        for (Index l = 1; l <= k; ++l) r(l, k) = r(k, l);
        r(k, k) = 0.0;
    }
}

// The same residuals in cache-sized tiles. Each upper-triangle entry is
// read only by its own pair, so the residual goes straight to both
// triangles: the result of the mirror pass, without the second sweep.
void resid_tiled(MatrixView r, Index ni, const Scratch<std::int32_t>& grp)
{
    constexpr Index tile = 64;
    for (Index i0 = 1; i0 <= ni; i0 += tile) {
        const Index i1 = std::min(i0 + tile - 1, ni);
        for (Index j0 = 1; j0 < i1; j0 += tile) {
            const Index j1 = std::min(j0 + tile - 1, ni);
            for (Index i = std::max(i0, j0 + 1); i <= i1; ++i) {
                const Index fi = ni + grp(i);
                const Index jend = std::min(j1, i - 1);
                for (Index j = j0; j <= jend; ++j) {
                    const double v = r(j, i) - implied(r, fi, i, ni + grp(j), j);
                    r(i, j) = v;
                    r(j, i) = v;
                }
            }
        }
    }
    for (Index k = 1; k <= ni; ++k) r(k, k) = 0.0;
}

}  // namespace

void resid(MatrixView r, GroupTable ind, Index ni, Path path)
{
    Scratch<std::int32_t> grp(ni);
    if (ni <= 0) return;
    if (path == Path::plain || !grp.ok()) {
        resid_plain(r, ind, ni);
        return;
    }
    Index g = 1;
    for (Index i = 1; i <= ni; ++i) {
        if (i > ind.last(g)) g = g + 1;
        grp(i) = static_cast<std::int32_t>(g);
    }
    resid_tiled(r, ni, grp);
}

}  // namespace vorlan::model
