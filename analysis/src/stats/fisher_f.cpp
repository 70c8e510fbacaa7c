#include "stats/fisher_f.h"

#include <cmath>
#include <limits>

namespace vorlan::analysis::fisher_f {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ln 2 in two parts: the first has 32 significant bits, so that its product
// with any exponent of a double is exact.
constexpr double ln2_hi = 0x1.62e42feep-1;
constexpr double ln2_lo = 0x1.a39ef35793c76p-33;
constexpr double inv_ln2 = 0x1.71547652b82fep0;
constexpr double sqrt_half = 0x1.6a09e667f3bcdp-1;
constexpr double two_pi = 0x1.921fb54442d18p2;

// The constants of the polynomials are the doubles nearest 1/j! and
// 1/(2j + 3); Horner's rule from the highest term.
double horner(const double* c, int n, double x)
{
    double p = c[n - 1];
    for (int j = n - 2; j >= 0; --j) p = p * x + c[j];
    return p;
}

constexpr double exp_coef[14] = {1.0, 1.0, 1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720, 1.0 / 5040,
                                 1.0 / 40320, 1.0 / 362880, 1.0 / 3628800, 1.0 / 39916800,
                                 1.0 / 479001600, 1.0 / 6227020800};
// 1/(2j + 3) for j = 0, ..., 27: the series of atanh.
constexpr double odd_coef[28] = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11, 1.0 / 13, 1.0 / 15,
                                 1.0 / 17, 1.0 / 19, 1.0 / 21, 1.0 / 23, 1.0 / 25, 1.0 / 27, 1.0 / 29,
                                 1.0 / 31, 1.0 / 33, 1.0 / 35, 1.0 / 37, 1.0 / 39, 1.0 / 41, 1.0 / 43,
                                 1.0 / 45, 1.0 / 47, 1.0 / 49, 1.0 / 51, 1.0 / 53, 1.0 / 55, 1.0 / 57};
// sum of w^(2j) / (2j + 3) over j = 0, ..., 27, for |w| <= 1/2.
double odd_series(double w2) { return horner(odd_coef, 28, w2); }

// Stirling's series of ln Gamma(z) - (z - 1/2) ln z + z - ln(2 pi)/2 in 1/z.
constexpr double stirling_coef[7] = {1.0 / 12,   -1.0 / 360,        1.0 / 1260, -1.0 / 1680,
                                     1.0 / 1188, -691.0 / 360360, 1.0 / 156};

// The error of Stirling's formula, ln Gamma(z) - (z - 1/2) ln z + z -
// ln(2 pi)/2: the series from z = 15 on (its next term is below 1e-19
// there), below that the series at z + N >= 15 and the recurrence
// delta(u) = delta(u + 1) + (u + 1/2) ln((u + 1)/u) - 1 from u = z + N - 1
// down to z, its term as the series in w = 1/(2u + 1) that has no
// cancellation, (u + 1/2) ln((u + 1)/u) - 1 = w^2 (1/3 + w^2/5 + w^4/7 + ...),
// where u >= 1/2 (|w| <= 1/2), else as it stands.
double stirling_error(double z)
{
    int n = 0;
    while (z + n < 15) ++n;
    const double v = 1 / (z + n);
    double r = v * horner(stirling_coef, 7, v * v);
    for (int j = n - 1; j >= 0; --j) {
        const double u = z + j, w = 1 / (2 * u + 1), w2 = w * w;
        r = r + (w <= 0.5 ? w2 * odd_series(w2) : (u + 0.5) * log((u + 1) / u) - 1);
    }
    return r;
}

// a ln(z/a) - d with z = a + d: the series in w = d/(2a + d) where |w| <= 1/3,
// a ln(z/a) - d = -d w + 2a w^3 (1/3 + w^2/5 + w^4/7 + ...), which keeps
// its digits near z = a; else as it stands, from z itself.
double log_term(double a, double z, double d)
{
    const double w = d / (2 * a + d);
    if (std::fabs(w) <= 1.0 / 3) return -d * w + 2 * a * (w * w * w) * odd_series(w * w);
    return a * log(z / a) - d;
}

// x^a y^b / B(a, b) with y = 1 - x, from Stirling's formula:
// sqrt(ab / (2 pi s)) exp(a ln(xs/a) + b ln(ys/b) + delta(s) - delta(a) - delta(b)),
// s = a + b.
double power_terms(double a, double b, double x, double y)
{
    const double s = a + b;
    const double xs = x * s, ys = y * s, d = xs - a;
    const double e = log_term(a, xs, d) + log_term(b, ys, -d);
    const double delta = stirling_error(s) - stirling_error(a) - stirling_error(b);
    return std::sqrt(a * b / (two_pi * s)) * exp(e + delta);
}

// The continued fraction of the incomplete beta function (modified Lentz):
// I_x(a, b) = x^a y^b / (a B(a, b)) * this, for x < (a + 1)/(a + b + 2).
double continued_fraction(double a, double b, double x)
{
    constexpr double tiny = 0x1p-1000;
    const auto guard = [](double v) { return std::fabs(v) < tiny ? tiny : v; };
    double c = 1, d = 1 / guard(1 - (a + b) * x / (a + 1)), h = d;
    for (int m = 1; m <= 10000000; ++m) {
        const double m2 = 2.0 * m;
        double t = m * (b - m) * x / ((a - 1 + m2) * (a + m2));
        d = 1 / guard(1 + t * d);
        c = guard(1 + t / c);
        h = h * (d * c);
        t = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1 + m2));
        d = 1 / guard(1 + t * d);
        c = guard(1 + t / c);
        const double step = d * c;
        h = h * step;
        if (std::fabs(step - 1) <= 0x1p-51) break;
    }
    return h;
}

// I_x(a, b) - p (q = 1 - p) and the density at x, for 0 < x <= 1/2.
struct Value {
    double g, density;
};

Value evaluate(double a, double b, double p, double q, double x)
{
    const double y = 1 - x;
    const double front = power_terms(a, b, x, y);
    const double g = x < (a + 1) / (a + b + 2) ? front * continued_fraction(a, b, x) / a - p
                                               : q - front * continued_fraction(b, a, y) / b;
    return {g, front / (x * y)};
}

// The root of I_x(a, b) = p in (0, 1/2]: Newton's method from the mean
// (or 1/2), kept within the bracket of the root by halving it where a step
// would leave it, until a step is below 2^-44 of x.
double beta_root(double a, double b, double p, double q)
{
    double lo = 0, hi = 0.5;
    double x = a / (a + b) < 0.5 ? a / (a + b) : 0.5;
    for (int i = 0; i < 200; ++i) {
        const Value v = evaluate(a, b, p, q, x);
        if (v.g == 0) return x;
        if (v.g < 0) lo = x;
        else hi = x;
        double next = x - v.g / v.density;
        const bool newton = next > lo && next < hi;
        if (!newton) next = lo + (hi - lo) / 2;
        if (next == x || (newton && std::fabs(next - x) <= 0x1p-44 * next)) return next;
        x = next;
    }
    return x;
}

}  // namespace

double exp(double x)
{
    if (std::isnan(x)) return x;
    if (x > 0x1.62e42fefa39efp9) return inf;
    if (x < -0x1.74910d52d3052p9) return 0;
    const double k = std::floor(x * inv_ln2 + 0.5);
    const double r = (x - k * ln2_hi) - k * ln2_lo;
    // 2^k as two exact powers of two, so that only the last product rounds.
    const int ki = static_cast<int>(k), h = ki / 2;
    return horner(exp_coef, 14, r) * std::ldexp(1.0, ki - h) * std::ldexp(1.0, h);
}

double log(double x)
{
    if (std::isnan(x) || x < 0) return nan;
    if (x == 0) return -inf;
    if (x == inf) return inf;
    int e;
    double m = std::frexp(x, &e);
    if (m < sqrt_half) {
        m = 2 * m;
        e = e - 1;
    }
    // With f = m - 1 and s = f/(2 + f), ln m = 2 atanh s = 2s + s R with
    // R = 2 s^2 (1/3 + s^2/5 + ...); as f - (f^2/2 - s (f^2/2 + R)), the
    // correction to f is small and f itself is exact.
    const double f = m - 1, s = f / (2 + f), z = s * s;
    const double half_square = 0.5 * f * f, r = 2 * z * odd_series(z);
    const double ed = e;
    return ed * ln2_hi - ((half_square - (s * (half_square + r) + ed * ln2_lo)) - f);
}

double quantile(double p, double d1, double d2)
{
    if (!(d1 > 0 && d2 > 0 && p >= 0 && p <= 1)) return nan;
    if (p == 0) return 0;
    if (p == 1) return inf;
    const double a = d1 / 2, b = d2 / 2, q = 1 - p;
    // Solve for whichever of x and y = 1 - x is below 1/2, the other
    // following from it (B = x is Beta(a, b), F = d2 x / (d1 y)).
    double x, y;
    if (evaluate(a, b, p, q, 0.5).g >= 0) {
        x = beta_root(a, b, p, q);
        y = 1 - x;
    } else {
        y = beta_root(b, a, q, p);
        x = 1 - y;
    }
    return d2 * x / (d1 * y);
}

}  // namespace vorlan::analysis::fisher_f
