// Multiple-indicator model: unit-weighted composites of item groups, alpha,
// iterated communalities, standardised composites and omega.
//
// The extended matrix has order N = ni + nf; composite g lives at row and
// column F(g) = ni + g. Five steps, each over all groups before the next:
//   1  composite covariances: sums of item rows over each group
//   2  alpha of each group from its mean off-diagonal covariance
//   3  (niter > 0, alpha > 0) niter passes of communality iteration
//   4  standardisation of each composite by its standard deviation
//   5  omega of each group from its standardised loadings
// Indices ascend in every loop; the order of additions and the points of
// single-precision rounding are part of the results.
#include <cmath>

#include "model/model.h"

namespace vorlan::model {
namespace {

// Step 1 as stated: for each row i = 1..N and each group g, the sum of row
// i over the group's items in ascending order goes to r(i, F(g)) and
// r(F(g), i). A composite row F(h) reads the entries r(F(h), t) written
// while row t was processed.
void composites_plain(MatrixView r, GroupTable ind, Index ni)
{
    const Index nf = ind.count(), n = ni + nf;
    for (Index i = 1; i <= n; ++i) {
        for (Index g = 1; g <= nf; ++g) {
            double sum = 0.0;
            for (Index t = ind.first(g); t <= ind.last(g); ++t) sum = sum + r(i, t);
            r(i, ni + g) = sum;
            r(ni + g, i) = sum;
        }
    }
}

// Step 1 by columns, the same sums in the same order: column F(g) of the
// item rows is the running sum of the item columns t in g, ascending t.
// The composite entry for groups a <= b ends as the sum over t in a of
// r(t, F(b)), written to both triangles. The item entries of row F(g) are
// not written here: standardisation overwrites them from column F(g)
// before anything reads them.
void composites_fast(MatrixView r, GroupTable ind, Index ni)
{
    const Index nf = ind.count();
    for (Index g = 1; g <= nf; ++g) {
        double* __restrict c = r.col(ni + g);
        for (Index i = 0; i < ni; ++i) c[i] = 0.0;
        for (Index t = ind.first(g); t <= ind.last(g); ++t) {
            const double* __restrict s = r.col(t);
            for (Index i = 0; i < ni; ++i) c[i] = c[i] + s[i];
        }
    }
    for (Index b = 1; b <= nf; ++b) {
        const double* cb = r.col(ni + b);
        for (Index a = 1; a <= b; ++a) {
            double sum = 0.0;
            for (Index t = ind.first(a); t <= ind.last(a); ++t) sum = sum + cb[t - 1];
            r(ni + a, ni + b) = sum;
            r(ni + b, ni + a) = sum;
        }
    }
}

// Step 2: alpha from the mean off-diagonal covariance m (Spearman-Brown).
// Every float below is a single-precision working value: float-with-float
// operations round to single, float-with-double ones are done in double
// and rounded when stored back into a float.
double alpha_of(MatrixView r, GroupTable ind, Index ni, Index g)
{
    if (ind.size(g) == 1) return 1.0;
    float s = 0.0f;
    for (Index t = ind.first(g); t <= ind.last(g); ++t) s = single(s + r(t, t));  // add in double
    const float k = static_cast<float>(ind.size(g));
    const float k1 = k - 1.0f;
    const float d = k1 * k;
    const float m = single((r(ni + g, ni + g) - s) / d);  // subtract and divide in double
    const float alpha = (k * m) / ((m * k1) + 1.0f);      // four single roundings
    return alpha;
}

// Step 3, one pass over group g: each item's diagonal becomes its squared
// covariance with the composite over the previous composite variance, its
// covariance moves by the change of its diagonal, and the variance is
// rebuilt from the new covariances. Only column F(g) is updated.
void iterate_once(MatrixView r, GroupTable ind, Index ni, Index g)
{
    const Index f = ni + g;
    const float t = single(r(f, f));  // the previous variance, in single
    r(f, f) = 0.0;
    for (Index u = ind.first(g); u <= ind.last(g); ++u) {
        const float p = single(r(u, u));
        const double h = r(u, f) * r(u, f) / t;  // double, t widened
        r(u, u) = h;
        r(u, f) = (h - p) + r(u, f);
        r(f, f) = r(u, f) + r(f, f);
    }
}

// Step 4 for group g: divide column F(g) down to the diagonal and row F(g)
// from the diagonal on by the composite's standard deviation, mirroring
// each entry. The diagonal is divided twice.
void standardise(MatrixView r, Index n, Index f)
{
    const double sd = single(std::sqrt(r(f, f)));  // root in double, kept in single
    double* c = r.col(f);
    for (Index l = 1; l <= f; ++l) c[l - 1] = c[l - 1] / sd;
    for (Index l = 1; l < f; ++l) r(f, l) = c[l - 1];
    for (Index l = f; l <= n; ++l) {
        r(f, l) = r(f, l) / sd;
        r(l, f) = r(f, l);
    }
}

// Step 5: omega from the standardised loadings of the group's items, read
// from the composite's row; all arithmetic in single precision.
double omega_of(MatrixView r, GroupTable ind, Index ni, Index g)
{
    float a = 0.0f, b = 0.0f;
    for (Index u = ind.first(g); u <= ind.last(g); ++u) {
        const float x = single(r(ni + g, u));
        a = a + x;
        b = b + (1.0f - x * x);
    }
    const float a2 = a * a;
    const float omega = a2 / (b + a2);
    return omega;
}

}  // namespace

void mimm(MatrixView r, GroupTable ind, Index ni, Index niter, double* alpha, double* omega,
          Path path)
{
    const Index nf = ind.count(), n = ni + nf;
    if (nf == 0) return;

    if (path == Path::plain)
        composites_plain(r, ind, ni);
    else
        composites_fast(r, ind, ni);

    for (Index g = 1; g <= nf; ++g) alpha[g - 1] = alpha_of(r, ind, ni, g);

    if (niter > 0) {
        for (Index g = 1; g <= nf; ++g) {
            if (!(alpha[g - 1] > 0.0)) continue;
            for (Index it = 0; it < niter; ++it) iterate_once(r, ind, ni, g);
        }
    }

    for (Index g = 1; g <= nf; ++g) standardise(r, n, ni + g);

    for (Index g = 1; g <= nf; ++g) omega[g - 1] = niter == 0 ? 1.0 : omega_of(r, ind, ni, g);
}

}  // namespace vorlan::model
