// The packed single-precision copy of a symmetric matrix that the vector
// kernels read, and the kernels' common entry.
#pragma once

#include "frame/matrix_view.h"

namespace vorlan::profile::detail {

// F(i, t) = single(r(max(i, t), min(i, t))) for 0-based i, t < n: the
// factor that the inner products take from the lower triangle and the
// diagonal, the same for row i and for row t.
//
// The rows are grouped into panels of w consecutive rows. Within a panel
// the w factors of one t are adjacent, and t ascends: panel[t * w + c] is
// F(i0 + c, t). When w does not divide n, the first e = n % w rows form an
// edge panel of width e that is stored first, so that the n * n floats are
// all the memory the copy takes. A kernel may read past the end of a row's
// w (or e) factors into the next ones (never past the whole copy, which
// holds at least one full panel after the edge panel): those lanes are
// computed and thrown away.
struct Panels {
    float* data;
    Index n;  // order
    Index w;  // width of a full panel
    Index e;  // rows in the edge panel, n % w

    // Width of the panel that holds row i, and the first row of that panel.
    Index width(Index i) const { return i < e ? e : w; }
    Index first(Index i) const { return i < e ? 0 : e + (i - e) / w * w; }
    // The factors of row i: row(i)[t * width(i)] is F(i, t).
    const float* row(Index i) const { return panel(i) + (i - first(i)); }
    float* panel(Index i) const { return data + first(i) * n; }
    float at(Index i, Index t) const { return row(i)[t * width(i)]; }
};

// Inner products of step 4 for every pair k < l (0-based), each the sum
// over ascending t of the single-precision products F(k, t) * F(l, t),
// added in double, written to s[k * n + l]: the lower triangle of the
// caller's matrix, which holds nothing that is still needed once packed.
// Entries on and above the diagonal are left as they are.
using Products = void (*)(const Panels& f, double* s);

// A packed kernel: the panel width it needs (a multiple of its tile's rows
// and lanes) and its products.
struct Packed {
    Index width;
    Products products;
};

// One sum at a time, in tiles of 8 rows by 16 lanes and panels of 16: the
// blocking and edges of the widest kernels, on every target.
void products_portable(const Panels& f, double* s);
constexpr Index width_portable = 16;

// prop() with the packed path on `kernel`, for the tests of kernels that
// are not this target's own (an emulated instruction set).
void prop_packed(MatrixView r, Index mode, Index ipow, const Packed& kernel);

// No kernel's panel is wider.
constexpr Index width_max = 24;

}  // namespace vorlan::profile::detail
