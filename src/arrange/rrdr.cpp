// Rearrangement by an order vector: the leading nord x nord block becomes
// the matrix of the variables ord(1..nord), in that order, taken from the
// upper triangle and the diagonal of the input. Repeats are allowed; the
// entry where two copies of a variable meet is its diagonal value. All
// entries outside the leading block keep their input values.
#include <algorithm>
#include <cstdint>

#include "arrange/arrange.h"
#include "frame/scratch.h"

namespace vorlan::arrange {
namespace {

// The input entry of variables a != b, from the upper triangle.
inline double upper(MatrixView r, Index a, Index b) { return a < b ? r(a, b) : r(b, a); }

// Copy the lower triangle of the leading block into its upper one.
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

// The lower triangle and diagonal of the leading block, column by column,
// the plain way. It writes only entries on or below the diagonal, and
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

// Every strictly lower entry of column i of the leading block, top to
// bottom. For a = ord(i) the sources are column a above the diagonal
// (b < a), row a to the right of it (b > a), and for a repeated variable
// its diagonal, which has not been written yet. Target entries lie below
// the diagonal and sources on or above it, so the pointers never meet on
// an element.
inline void fill_lower_column(MatrixView r, IndexVector ord, Index nord, Index i)
{
    const Index n = r.order();
    const Index a = ord(i);
    double* __restrict t = r.col(i);
    const double* __restrict ca = r.col(a);            // ca[b-1] = r(b, a)
    const double* __restrict ra = r.col(1) + (a - 1);  // ra[(b-1)*n] = r(a, b)
    const double da = ca[a - 1];
    for (Index j = i + 1; j <= nord; ++j) {
        const Index b = ord(j);
        t[j - 1] = b < a ? ca[b - 1] : b > a ? ra[(b - 1) * n] : da;
    }
}

// The new diagonal, once the strictly lower entries are in place: the
// upper triangle of the block is no longer a source, so the old diagonal
// values r(v, v), v <= nord, are kept there: value v in r(1, v + 1) for
// v < nord and in r(2, 3) for v = nord (nord >= 3 gives enough cells;
// smaller blocks keep theirs in locals). The new diagonal is written from
// that store, or from r(a, a) itself for a > nord, which is never written.
// The mirror then overwrites the store.
void fill_diagonal(MatrixView r, IndexVector ord, Index nord)
{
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
}

// The positions 1..nord in ascending order of their variable ord(i), by a
// counting sort in 2n int32 of work space (count, then start, per variable
// in work[0..n-1]; the sorted positions in work[n..n+nord-1]).
const std::int32_t* by_variable(IndexVector ord, Index nord, Index n, std::int32_t* work)
{
    std::int32_t* start = work;
    std::int32_t* sorted = work + n;
    for (Index a = 0; a < n; ++a) start[a] = 0;
    for (Index i = 1; i <= nord; ++i) start[ord(i) - 1] += 1;
    std::int32_t sum = 0;
    for (Index a = 0; a < n; ++a) {
        const std::int32_t c = start[a];
        start[a] = sum;
        sum += c;
    }
    for (Index i = 1; i <= nord; ++i) sorted[start[ord(i) - 1]++] = static_cast<std::int32_t>(i);
    return sorted;
}

}  // namespace

// Without the scratch vector: the strictly lower entries column by column,
// then the diagonal from a store in the block's upper triangle, then the
// mirror.
void rrdr_in_place(MatrixView r, IndexVector ord, Index nord)
{
    if (nord <= 0) return;
    for (Index i = 1; i <= nord; ++i) fill_lower_column(r, ord, nord, i);
    fill_diagonal(r, ord, nord);
    mirror_tiled(r, nord);
}

// The scratch vector is the one of n doubles (8n bytes) in which the plain
// path keeps the input diagonal. The fast path spends the same bytes on 2n
// int32 instead: the target columns are filled in ascending order of their
// variable a, so that neighbouring a share the cache lines of row a that
// hold the sources to the right of the diagonal. The columns are
// independent (each writes only its own lower part and reads only upper
// entries and the untouched diagonal), so their order does not change a
// bit; the diagonal then comes from the in-place store.
void rrdr(MatrixView r, IndexVector ord, Index nord, Path path)
{
    const Index n = r.order();
    Scratch<double> scratch(n);
    if (!scratch.ok()) {
        rrdr_in_place(r, ord, nord);
        return;
    }
    if (path == Path::plain) {
        const Scratch<double>& d = scratch;
        for (Index i = 1; i <= n; ++i) d(i) = r(i, i);
        if (nord <= 0) return;
        fill_plain(r, ord, nord, d);
        mirror_plain(r, nord);
        return;
    }
    if (nord <= 0) return;
    const std::int32_t* sorted =
        by_variable(ord, nord, n, reinterpret_cast<std::int32_t*>(scratch.data()));
    for (Index k = 0; k < nord; ++k) fill_lower_column(r, ord, nord, sorted[k]);
    fill_diagonal(r, ord, nord);
    mirror_tiled(r, nord);
}

}  // namespace vorlan::arrange
