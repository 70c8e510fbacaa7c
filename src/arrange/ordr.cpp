// Chained ordering: start from a given variable, or from the one with the
// largest row sum of squared correlations, then append one at a time the
// unplaced variable whose absolute correlation with the one placed last is
// largest.
//
// Both maxima are kept in single precision. In the chain a candidate's
// double absolute value is compared with the widened single maximum, so a
// later candidate equal to the current choice wins again whenever single()
// rounded the choice down (0.7: the last of equal values is taken) and
// never when it rounded up or was exact (0.1: the first is taken).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "arrange/arrange.h"

namespace vorlan::arrange {
namespace {

// One term of a row sum of squares: the square and the addition in double,
// the sum rounded to single.
inline float add_square(float s, double x) { return single(double{s} + x * x); }

// The first variable, the plain way: row j's sum runs along the row,
// i = 1..n; a row wins only if its sum is strictly larger, so the earliest
// row wins a tie and a NaN sum never wins. If no row beats 0, variable 1 is
// taken.
std::int32_t first_plain(MatrixView r)
{
    const Index n = r.order();
    float best = 0.0f;
    Index choice = 1;
    for (Index j = 1; j <= n; ++j) {
        float s = 0.0f;
        for (Index i = 1; i <= n; ++i) s = add_square(s, r(j, i));
        if (s > best) {
            best = s;
            choice = j;
        }
    }
    return static_cast<std::int32_t>(choice);
}

// The same sums down the columns: a block of rows keeps one accumulator per
// row, and column i updates the whole block before column i + 1, so every
// row still sums its terms in the order i = 1..n. The rows are then
// compared in ascending order, as above.
std::int32_t first_fast(MatrixView r)
{
    constexpr Index block = 512;
    const Index n = r.order();
    float acc[block];
    float best = 0.0f;
    Index choice = 1;
    for (Index j0 = 1; j0 <= n; j0 += block) {
        const Index len = n - j0 + 1 < block ? n - j0 + 1 : block;
        for (Index t = 0; t < len; ++t) acc[t] = 0.0f;
        for (Index i = 1; i <= n; ++i) {
            const double* __restrict c = r.col(i) + (j0 - 1);
            for (Index t = 0; t < len; ++t) acc[t] = add_square(acc[t], c[t]);
        }
        for (Index t = 0; t < len; ++t) {
            if (acc[t] > best) {
                best = acc[t];
                choice = j0 + t;
            }
        }
    }
    return static_cast<std::int32_t>(choice);
}

// True when every pair of mirrored entries has the same absolute value
// (bit patterns equal apart from the sign). Then every comparison and
// rounding that row prev takes part in comes out the same on column prev,
// which lies contiguous in memory. (Mirrored NaNs with different payloads
// count as a difference: the row is then read, which is never wrong.)
// Compared tile by tile, stopping after the first tile with a difference.
bool mirrored_abs(MatrixView r)
{
    constexpr Index tile = 64;
    constexpr std::uint64_t magnitude = 0x7fffffffffffffffu;
    const Index n = r.order();
    for (Index j0 = 1; j0 <= n; j0 += tile) {
        const Index j1 = std::min(j0 + tile - 1, n);
        for (Index i0 = 1; i0 <= j1; i0 += tile) {
            const Index i1 = std::min(i0 + tile - 1, j1);
            std::uint64_t diff = 0;
            for (Index j = j0; j <= j1; ++j) {
                const double* up = r.col(j);            // up[i-1] = r(i, j)
                const double* lo = r.col(1) + (j - 1);  // lo[(i-1)*n] = r(j, i)
                const Index iend = std::min(i1, j - 1);
                for (Index i = i0; i <= iend; ++i)
                    diff |= std::bit_cast<std::uint64_t>(up[i - 1]) ^
                            std::bit_cast<std::uint64_t>(lo[(i - 1) * n]);
            }
            if ((diff & magnitude) != 0) return false;
        }
    }
    return true;
}

// The chain. While position p + 1 is being filled, ord[0..p-1] holds the
// variables placed so far in their order and ord[p..n-1] the unplaced ones
// in ascending order, so the candidates are visited in ascending index
// without rescanning placed variables, and the first of them is the lowest
// unplaced variable, taken when no correlation beats 0 (all zero or NaN).
// Row prev is read along the row, or down column prev when mirrored_abs
// has found the two equal in absolute value. Along a row every entry lies
// in its own cache line and page, so the candidates a few places ahead are
// prefetched. The candidates are taken in groups of eight: a group in which
// none exceeds the current maximum leaves everything as it was, so the
// one-by-one comparisons are only made in a group where one does.
template <bool by_column>
void chain(MatrixView r, std::int32_t* ord, std::int32_t first)
{
    const Index n = r.order();
    constexpr Index lookahead = 16, group = 8;
    const Index stride = by_column ? 1 : n, offset = by_column ? n : 1;
    ord[0] = first;
    Index k = 1;
    for (Index v = 1; v <= n; ++v)
        if (v != first) ord[k++] = static_cast<std::int32_t>(v);

    for (Index p = 1; p < n; ++p) {
        // Entry j of row prev is row[(j - 1) * stride].
        const double* row = r.col(1) + (ord[p - 1] - 1) * offset;
        auto entry = [&](Index q) { return std::fabs(row[(ord[q] - Index{1}) * stride]); };
        double best = 0.0;  // always a single-precision value, widened
        Index pick = p;
        auto consider = [&](Index q, double a) {
            if (a > best) {
                best = single(a);
                pick = q;
            }
        };
        Index q = p;
        for (; q + group <= n; q += group) {
            double a[group];
            bool any = false;
            for (Index u = 0; u < group; ++u) {
                if (!by_column && q + u + lookahead < n)
                    __builtin_prefetch(row + (ord[q + u + lookahead] - Index{1}) * stride);
                a[u] = entry(q + u);
                any |= a[u] > best;
            }
            if (any)
                for (Index u = 0; u < group; ++u) consider(q + u, a[u]);
        }
        for (; q < n; ++q) consider(q, entry(q));

        // Place ord[pick] at position p + 1; the unplaced ones before it
        // move up one slot and stay ascending.
        const std::int32_t v = ord[pick];
        for (Index t = pick; t > p; --t) ord[t] = ord[t - 1];
        ord[p] = v;
    }
}

}  // namespace

void ordr(MatrixView r, std::int32_t* ord, std::int32_t* ifirst, Path path)
{
    if (r.order() < 1) return;
    if (*ifirst == 0) *ifirst = path == Path::plain ? first_plain(r) : first_fast(r);
    if (path == Path::fast && mirrored_abs(r))
        chain<true>(r, ord, *ifirst);
    else
        chain<false>(r, ord, *ifirst);
}

}  // namespace vorlan::arrange
