// Coefficients of proportionality: for each pair of variables the cosine
// of the angle between their rows of correlations, raised to a power.
//
// Steps: 1 the power p from ipow; 2 nothing more for n <= 0; 3 the rows'
// sums of squares, in double, before anything is written; 4 the inner
// products S(k, l) over the lower triangle and diagonal; 5 each pair's
// coefficient from S, the norms and p, written to both triangles; 6 the
// unit diagonal.
//
// Single-precision roundings, all of them, in the order they happen:
//   power_of     p = single(single(ipow) / 100)
//   factor       a, b = single(entry of the lower triangle or diagonal)
//   the product  single(a * b), added to the double sum S
//   coefficient  the removed terms, Nk, Nl, Nk * Nl and its square root
// Everything else is double. The packed kernels (products.cpp and
// arch/<target>/kernels.cpp) form the same sums S as the plain loop below,
// to the bit.
#include <cmath>

#include "arch.h"
#include "frame/scratch.h"
#include "profile/kernels.h"
#include "profile/packed.h"
#include "profile/profile.h"

namespace vorlan::profile {

float power_of(Index ipow)
{
    if (ipow == 0) return 1.0f;
    return static_cast<float>(ipow) / 100.0f;  // division in single precision
}

// v = pow(x, p). The powers 1, 2, -1 and 1/2 are the value itself, the
// rounded square, the rounded reciprocal and the square root: the C
// library's pow does not promise those to the last bit. A negative value
// raised to a power that is not a whole number is NaN, -infinity included
// (pow would give an infinity or a zero there); the NaN is the one an
// invalid operation produces, as pow gives for a finite negative value.
double raise(double x, float p)
{
    if (p == 1.0f) return x;
    if (p == 2.0f) return x * x;
    if (p == -1.0f) return 1.0 / x;
    if (p == 0.5f) return std::sqrt(x);
    const double pd = p;
    if (x == -INFINITY && pd != std::trunc(pd)) return std::sqrt(x);
    return std::pow(x, pd);
}

namespace {

// Step 5 for one pair: S is the inner product of step 4, ssk and ssl the
// rows' sums of squares, dk = single(r(k, k)), dl = single(r(l, l)) and
// e = single(r(l, k)). Float operands make float arithmetic, each
// operation rounded to single precision; a float meeting a double is
// widened exactly. One copy serves every path, so that all pass on the
// same NaN.
[[gnu::noinline]] double coefficient(double s, double ssk, double ssl, float dk, float dl,
                                     float e, bool mode0, float p)
{
    float nk, nl;
    if (mode0) {
        const float own = dk * e + e * dl;     // single(single(dk e) + single(e dl))
        const float own_k = dk * dk + e * e;   // single(single(dk dk) + single(e e))
        const float own_l = dl * dl + e * e;   // single(single(dl dl) + single(e e))
        s = s - own;                           // in double
        nk = single(ssk - own_k);
        nl = single(ssl - own_l);
    } else {
        nk = single(ssk);
        nl = single(ssl);
    }
    const float q = std::sqrt(nk * nl);  // single(sqrt(single(Nk Nl))), a float root
    return raise(s / q, p);              // x = S / q in double
}

// Step 3 for one row, as stated: whole row j, ascending columns.
double row_squares(MatrixView r, Index j)
{
    const Index n = r.order();
    double s = 0.0;
    for (Index t = 1; t <= n; ++t) s = detail::plus(s, r(j, t) * r(j, t));
    return s;
}

// Step 4 for one pair k < l: both factors from the lower triangle or the
// diagonal, each product in single precision, the sum in double.
double inner(MatrixView r, Index k, Index l)
{
    const Index n = r.order();
    double s = 0.0;
    for (Index t = 1; t <= n; ++t) {
        const float a = single(t < k ? r(k, t) : r(t, k));
        const float b = single(t < l ? r(l, t) : r(t, l));
        s = detail::plus(s, detail::times(a, b));  // s + single(a * b)
    }
    return s;
}

// The algorithm as stated, with the scratch vector ss of row sums.
void prop_plain(MatrixView r, bool mode0, float p, const Scratch<double>& ss)
{
    const Index n = r.order();
    for (Index j = 1; j <= n; ++j) ss(j) = row_squares(r, j);
    for (Index k = 1; k < n; ++k)
        for (Index l = k + 1; l <= n; ++l) r(k, l) = inner(r, k, l);
    for (Index k = 1; k < n; ++k) {
        for (Index l = k + 1; l <= n; ++l) {
            const double v = coefficient(r(k, l), ss(k), ss(l), single(r(k, k)),
                                         single(r(l, l)), single(r(l, k)), mode0, p);
            r(k, l) = v;
            r(l, k) = v;
        }
    }
    for (Index i = 1; i <= n; ++i) r(i, i) = 1.0;
}

// The same results with no heap memory. Each pair's coefficient goes to
// the upper triangle as soon as it is known, so the lower triangle and the
// diagonal stay as they came in until the end and the inner products read
// only input values. Row k's upper part is overwritten while the pairs
// (k, l) are done, so its sum of squares is taken just before; rows l > k
// are still whole then, and their sums are taken again for every pair.
// Finally the upper triangle is mirrored and the diagonal set.
void prop_unbuffered(MatrixView r, bool mode0, float p)
{
    const Index n = r.order();
    for (Index k = 1; k < n; ++k) {
        const double ssk = row_squares(r, k);
        for (Index l = k + 1; l <= n; ++l)
            r(k, l) = coefficient(inner(r, k, l), ssk, row_squares(r, l), single(r(k, k)),
                                  single(r(l, l)), single(r(l, k)), mode0, p);
    }
    for (Index k = 1; k < n; ++k)
        for (Index l = k + 1; l <= n; ++l) r(l, k) = r(k, l);
    for (Index i = 1; i <= n; ++i) r(i, i) = 1.0;
}

// ---------------------------------------------------------------------------
// The packed path. The O(n^2) parts read the matrix down its columns.

// Packs panel [i0, i0 + w) of F (see packed.h) and takes the rows' sums of
// squares: for every column t the w entries r(i0 .. i0 + w - 1, t) are
// adjacent, and each row's sum still runs over ascending t. F(i, t) for
// t > i comes from column i, read downwards. Once the panel is done its
// rows' diagonal entries are read by nothing else, so each takes its sum
// of squares, for the final pass.
void pack_panel(MatrixView r, const detail::Panels& f, Index i0)
{
    const Index n = r.order(), w = f.width(i0);
    float* pan = f.panel(i0);
    double ss[detail::width_max];
    for (Index c = 0; c < w; ++c) ss[c] = 0.0;
    for (Index t = 0; t < n; ++t) {
        const double* col = r.col(t + 1) + i0;
        for (Index c = 0; c < w; ++c) ss[c] = detail::plus(ss[c], col[c] * col[c]);
        if (t < i0)
            for (Index c = 0; c < w; ++c) pan[t * w + c] = single(col[c]);
    }
    for (Index t = i0; t < i0 + w; ++t)
        for (Index c = 0; c < w; ++c) {
            const Index i = i0 + c;
            pan[t * w + c] = single(i >= t ? r(i + 1, t + 1) : r(t + 1, i + 1));
        }
    for (Index c = 0; c < w; ++c) {
        const double* col = r.col(i0 + c + 1);
        for (Index t = i0 + w; t < n; ++t) pan[t * w + c] = single(col[t]);
    }
    for (Index c = 0; c < w; ++c) r(i0 + c + 1, i0 + c + 1) = ss[c];
}

// Step 5 by strips of 32 columns l, so that the mirrored writes of a strip
// stay in cache. S(k, l) is in the lower triangle at (l, k), the sums of
// squares on the diagonal, the single-precision entries in the packed copy.
void finish(MatrixView r, const detail::Panels& f, bool mode0, float p)
{
    constexpr Index tile = 32;
    const Index n = r.order();
    double* a = r.col(1);
    const float* row[tile];  // F(l, t) = row[l - l0][t * width[l - l0]]
    Index width[tile];
    for (Index l0 = 0; l0 < n; l0 += tile) {
        const Index l1 = l0 + tile < n ? l0 + tile : n;
        for (Index l = l0; l < l1; ++l) {
            row[l - l0] = f.row(l);
            width[l - l0] = f.width(l);
        }
        for (Index k = 0; k < l1 - 1; ++k) {
            const double ssk = a[k * n + k];
            const float dk = f.at(k, k);
            for (Index l = (l0 > k + 1 ? l0 : k + 1); l < l1; ++l) {
                const float* fl = row[l - l0];
                const Index wl = width[l - l0];
                const double v = coefficient(a[k * n + l], ssk, a[l * n + l], dk, fl[l * wl],
                                             fl[k * wl], mode0, p);
                a[k * n + l] = v;
                a[l * n + k] = v;
            }
        }
    }
    for (Index i = 0; i < n; ++i) a[i * n + i] = 1.0;
}

// Steps 3 to 6 with a vector kernel for step 4. Returns false, having
// changed nothing, when the packed copy cannot be had.
bool prop_with(MatrixView r, bool mode0, float p, const detail::Packed& kernel)
{
    const Index n = r.order();
    Scratch<float> copy(n * n);
    if (!copy.ok()) return false;
    const detail::Panels f{copy.data(), n, kernel.width, n % kernel.width};
    for (Index i0 = 0; i0 < n; i0 = i0 + f.width(i0)) pack_panel(r, f, i0);
    kernel.products(f, r.col(1));
    finish(r, f, mode0, p);
    return true;
}

constexpr detail::Packed portable{detail::width_portable, detail::products_portable};

// The scratch vector of an empty order: one byte, asked for and released.
// Unused, the compiler would drop the pair; the empty asm tells it the
// pointer is looked at.
void empty_order()
{
    Scratch<double> ss(0);
    __asm__ volatile("" : : "r"(ss.data()) : "memory");
}

void prop_plain_or_unbuffered(MatrixView r, bool mode0, float p)
{
    Scratch<double> ss(r.order());
    if (ss.ok())
        prop_plain(r, mode0, p, ss);
    else
        prop_unbuffered(r, mode0, p);
}

}  // namespace

bool supported(Kernel kernel)
{
    switch (kernel) {
    case Kernel::automatic:
    case Kernel::plain:
    case Kernel::unbuffered:
    case Kernel::portable: return true;
    default: return detail::vector_kernel(kernel) && detail::machine_runs(kernel);
    }
}

Kernel choose(Index n) { return detail::choose_kernel(n); }

void prop(MatrixView r, Index mode, Index ipow, Kernel kernel)
{
    const float p = power_of(ipow);
    const bool mode0 = mode == 0;  // any other mode: whole profiles
    const Index n = r.order();
    if (n <= 0) return empty_order();
    if (kernel == Kernel::automatic || !supported(kernel)) kernel = choose(n);
    if (kernel == Kernel::unbuffered) return prop_unbuffered(r, mode0, p);
    const detail::Packed* packed =
        kernel == Kernel::portable ? &portable : detail::vector_kernel(kernel);
    // The packed copy needs one full panel (packed.h).
    if (!packed || n < packed->width) return prop_plain_or_unbuffered(r, mode0, p);
    if (!prop_with(r, mode0, p, *packed)) prop_unbuffered(r, mode0, p);
}

namespace detail {

void prop_packed(MatrixView r, Index mode, Index ipow, const Packed& kernel)
{
    const float p = power_of(ipow);
    const bool mode0 = mode == 0;
    if (r.order() < kernel.width)
        prop_plain_or_unbuffered(r, mode0, p);
    else if (!prop_with(r, mode0, p, kernel))
        prop_unbuffered(r, mode0, p);
}

}  // namespace detail

}  // namespace vorlan::profile
