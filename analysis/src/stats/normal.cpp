#include "stats/normal.h"

#include <cmath>
#include <limits>

#include "stats/fisher_f.h"

namespace vorlan::analysis::normal {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inv_sqrt_2pi = 0x1.9884533d43651p-2;  // 1/sqrt(2 pi)

// The density at x.
double density(double x) { return inv_sqrt_2pi * fisher_f::exp(-(x * x) / 2); }

// P(Z > x) for x >= 3 from Laplace's continued fraction
// phi(x) / (x + 1/(x + 2/(x + 3/(x + ...)))), evaluated from its 80th term
// back (at x = 3 its error is far below a unit in the last place).
double upper_tail(double x)
{
    double f = x;
    for (int j = 80; j >= 1; --j) f = x + j / f;
    return density(x) / f;
}

// P(Z <= x) - 1/2 for |x| < 3 from the series
// phi(x) (x + x^3/3 + x^5/(3 5) + x^7/(3 5 7) + ...), summed until a term
// no longer changes the sum.
double central(double x)
{
    const double x2 = x * x;
    double term = x, sum = x;
    for (int j = 1; j < 200; ++j) {
        term = term * x2 / (2 * j + 1);
        const double next = sum + term;
        if (next == sum) break;
        sum = next;
    }
    return density(x) * sum;
}

}  // namespace

double cdf(double z)
{
    if (std::isnan(z)) return nan;
    if (z >= 3) return 1 - upper_tail(z);
    if (z <= -3) return upper_tail(-z);
    return 0.5 + central(z);
}

double quantile(double p)
{
    if (!(p >= 0 && p <= 1)) return nan;
    if (p == 0) return -inf;
    if (p == 1) return inf;
    // By symmetry from the lower half, where q = min(p, 1 - p) is exact.
    const bool upper = p > 0.5;
    const double q = upper ? 1 - p : p;
    // A start within 4.5e-4 (Abramowitz and Stegun 26.2.23), then Newton's
    // method on the lower tail, x - (P(Z <= x) - q) / phi(x), until a step
    // no longer moves x by more than a few units in its last place.
    const double t = std::sqrt(-2 * fisher_f::log(q));
    double x = -(t - (2.515517 + t * (0.802853 + t * 0.010328)) /
                         (1 + t * (1.432788 + t * (0.189269 + t * 0.001308))));
    for (int k = 0; k < 50; ++k) {
        const double step = (cdf(x) - q) / density(x);
        if (!std::isfinite(step)) break;
        x -= step;
        if (std::fabs(step) <= 0x1p-50 * std::fabs(x)) break;
    }
    return upper ? -x : x;
}

}  // namespace vorlan::analysis::normal
