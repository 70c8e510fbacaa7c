// Rearrangement by an order vector: the leading nord x nord block becomes
// the matrix of the variables ord(1..nord), in that order, taken from the
// upper triangle and the diagonal of the input. Repeats are allowed; the
// entry where two copies of a variable meet is its diagonal value. All
// entries outside the leading block keep their input values.
#include <algorithm>

#include "arrange/arrange.h"
#include "frame/scratch.h"

namespace vorlan::arrange {
namespace {

// The input entry of variables a != b, from the upper triangle.
inline double upper(MatrixView r, Index a, Index b) { return a < b ? r(a, b) : r(b, a); }

// Step 4: copy the lower triangle of the leading block into its upper one.
void mirror_plain(MatrixView r, Index nord)
{
    for (Index i = 1; i <= nord; ++i)
        for (Index j = i; j <= nord; ++j) r(i, j) = r(j, i);
}

// The same copy in square tiles, so that the strided side of the transpose
// stays in cache.
void mirror_tiled(MatrixView r, Index nord)
{
    constexpr Index tile = 32;
    const Index n = r.order();
    for (Index i0 = 1; i0 <= nord; i0 += tile) {
        const Index i1 = std::min(i0 + tile - 1, nord);
        for (Index j0 = i0; j0 <= nord; j0 += tile) {
            const Index j1 = std::min(j0 + tile - 1, nord);
            for (Index j = j0; j <= j1; ++j) {
                double* __restrict up = r.col(j);                  // up[i-1] = r(i, j)
                const double* __restrict lo = r.col(1) + (j - 1);  // lo[(i-1)*n] = r(j, i)
                const Index iend = std::min(i1, j - 1);
                for (Index i = i0; i <= iend; ++i) up[i - 1] = lo[(i - 1) * n];
            }
        }
    }
}

// Step 3 as stated: the lower triangle and diagonal of the leading block,
// column by column. It writes only entries on or below the diagonal, and
// reads only upper-triangle entries and the saved diagonal d, so no source
// is overwritten before it is read.
void fill_plain(MatrixView r, IndexVector ord, Index nord, const Scratch<double>& d)
{
    for (Index i = 1; i <= nord; ++i) {
        for (Index j = i; j <= nord; ++j) {
            const Index a = ord(i), b = ord(j);
            r(j, i) = a == b ? d(a) : upper(r, a, b);
        }
    }
}

// The same entries: column i of the target is written top to bottom; for
// a = ord(i) its sources are column a above the diagonal (b < a) and row a
// to the right of it (b > a). The target lies on or below the diagonal,
// every source above it, so the pointers never meet on an element.
void fill_fast(MatrixView r, IndexVector ord, Index nord, const Scratch<double>& d)
{
    const Index n = r.order();
    for (Index i = 1; i <= nord; ++i) {
        const Index a = ord(i);
        const double da = d(a);
        double* __restrict t = r.col(i);
        const double* __restrict ca = r.col(a);            // ca[b-1] = r(b, a)
        const double* __restrict ra = r.col(1) + (a - 1);  // ra[(b-1)*n] = r(a, b)
        t[i - 1] = da;
        for (Index j = i + 1; j <= nord; ++j) {
            const Index b = ord(j);
            t[j - 1] = b < a ? ca[b - 1] : b > a ? ra[(b - 1) * n] : da;
        }
    }
}

}  // namespace

// Without the scratch diagonal: first every strictly lower entry of the
// leading block (a repeated variable's diagonal is still the input's). The
// upper triangle of the block is then no longer a source, so the old
// diagonal values r(v, v), v <= nord, are kept there: value v in r(1, v + 1)
// for v < nord and in r(2, 3) for v = nord (nord >= 3 gives enough cells;
// smaller blocks keep theirs in locals). The new diagonal is written from
// that store, or from r(a, a) itself for a > nord, which is never written,
// and finally the block is mirrored over the store.
void rrdr_in_place(MatrixView r, IndexVector ord, Index nord)
{
    if (nord <= 0) return;
    for (Index i = 1; i <= nord; ++i) {
        for (Index j = i + 1; j <= nord; ++j) {
            const Index a = ord(i), b = ord(j);
            r(j, i) = a == b ? r(a, a) : upper(r, a, b);
        }
    }
    double local[2] = {0.0, 0.0};
    auto stored = [&](Index v) -> double& {
        if (nord < 3) return local[v - 1];
        return v < nord ? r(1, v + 1) : r(2, 3);
    };
    for (Index v = 1; v <= nord; ++v) stored(v) = r(v, v);
    for (Index i = 1; i <= nord; ++i) {
        const Index a = ord(i);
        r(i, i) = a <= nord ? stored(a) : r(a, a);
    }
    mirror_tiled(r, nord);
}

void rrdr(MatrixView r, IndexVector ord, Index nord, Path path)
{
    const Index n = r.order();
    Scratch<double> d(n);
    if (!d.ok()) {
        rrdr_in_place(r, ord, nord);
        return;
    }
    for (Index i = 1; i <= n; ++i) d(i) = r(i, i);
    if (nord <= 0) return;
    if (path == Path::plain) {
        fill_plain(r, ord, nord, d);
        mirror_plain(r, nord);
    } else {
        fill_fast(r, ord, nord, d);
        mirror_tiled(r, nord);
    }
}

}  // namespace vorlan::arrange
