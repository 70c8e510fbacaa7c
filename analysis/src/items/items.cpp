#include "items/items.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stats/fisher_f.h"
#include "util/linalg.h"

namespace vorlan::analysis {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Map = Eigen::Map<const Eigen::MatrixXd>;

// A figure that came out infinite or undefined is not reported.
double reported(double x) { return std::isfinite(x) ? x : nan; }

// The sums a group's figures are made of, for a covariance or a
// correlation matrix V of order k.
struct Sums {
    double total = 0;            // sum of all entries: the variance of the total score
    double trace = 0;            // sum of the item variances
    std::vector<double> row;     // each item's covariance with the total
    double square = 0;           // trace of V^2: sum of squared entries
    double row_square = 0;       // 1' V^2 1: sum of squared row sums
};

Sums sums(const double* v, std::size_t k)
{
    Sums s;
    s.row.assign(k, 0.0);
    for (std::size_t j = 0; j < k; ++j) {
        for (std::size_t i = 0; i < k; ++i) {
            const double x = v[j * k + i];
            s.row[i] += x;
            s.square += x * x;
        }
        s.trace += v[j * k + j];
    }
    for (std::size_t i = 0; i < k; ++i) {
        s.total += s.row[i];
        s.row_square += s.row[i] * s.row[i];
    }
    return s;
}

// Alpha of K items whose total has variance TOTAL and whose variances sum
// to TRACE.
double alpha(double k, double trace, double total)
{
    return k < 2 ? nan : reported(k / (k - 1) * (1 - trace / total));
}

// The diagonal of R's inverse through its Cholesky factor L (R = L L'), in
// plain loops so that every sum has one order on every machine (a library's
// blocked kernels choose their order by the processor's caches): L column
// by column, each sum over p ascending; then for each column c of the
// identity, forward substitution from row c (the rows above are zeros)
// and back substitution down to row c, each sum ascending. False when R is
// not positive definite (a pivot not above 0). docs/item-analysis.md states
// this order.
bool inverse_diagonal(const double* r, std::size_t k, std::vector<double>& out)
{
    std::vector<double> l(k * k, 0.0);  // column-major, lower triangle
    const auto L = [&](std::size_t i, std::size_t j) -> double& { return l[j * k + i]; };
    for (std::size_t j = 0; j < k; ++j) {
        double s = r[j * k + j];
        for (std::size_t p = 0; p < j; ++p) s -= L(j, p) * L(j, p);
        if (!(s > 0)) return false;
        L(j, j) = std::sqrt(s);
        for (std::size_t i = j + 1; i < k; ++i) {
            double t = r[j * k + i];
            for (std::size_t p = 0; p < j; ++p) t -= L(i, p) * L(j, p);
            L(i, j) = t / L(j, j);
        }
    }
    out.assign(k, 0.0);
    std::vector<double> y(k), x(k);
    for (std::size_t c = 0; c < k; ++c) {
        for (std::size_t i = c; i < k; ++i) {
            double t = i == c ? 1.0 : 0.0;
            for (std::size_t p = c; p < i; ++p) t -= L(i, p) * y[p];
            y[i] = t / L(i, i);
        }
        for (std::size_t i = k; i-- > c;) {
            double t = y[i];
            for (std::size_t p = i + 1; p < k; ++p) t -= L(p, i) * x[p];
            x[i] = t / L(i, i);
        }
        out[c] = x[c];
    }
    return true;
}

// Squared multiple correlation of each item with the others: 1 - 1/(R^-1)_ii.
// Cholesky first (every proper correlation matrix); an indefinite one, as
// pairwise deletion can give, through LU; SINGULAR when R has no inverse.
std::vector<double> squared_multiple(const double* r, std::size_t k, bool& singular)
{
    singular = false;
    std::vector<double> smc(k, 1.0);
    std::vector<double> diagonal;
    if (!inverse_diagonal(r, k, diagonal)) {
        const Map m(r, static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(k));
        const Eigen::PartialPivLU<Eigen::MatrixXd> lu(m);
        if (!(lu.rcond() > 1e-13)) {
            singular = true;
            return smc;
        }
        const Eigen::VectorXd d = lu.inverse().diagonal();
        diagonal.assign(d.data(), d.data() + k);
    }
    for (std::size_t i = 0; i < k; ++i) {
        const double s = 1 - 1 / diagonal[i];
        // Outside [0, 1] only for a matrix that is not positive definite.
        smc[i] = std::isfinite(s) ? std::clamp(s, 0.0, 1.0) : 1.0;
    }
    return smc;
}

}  // namespace

GroupStatistics analyse_group(const GroupMatrices& m)
{
    const std::size_t k = m.k;
    const auto kd = static_cast<double>(k);
    GroupStatistics g;
    g.k = k;
    g.n = m.n;

    // With covariances, the correlations are their standardised form, so
    // that every figure of the group comes from the one matrix (with
    // pairwise deletion this differs a little from correlations each taken
    // over the pair's common respondents).
    std::vector<double> standardised;
    const double* r = m.r;
    if (m.cov) {
        standardised.resize(k * k);
        for (std::size_t j = 0; j < k; ++j)
            for (std::size_t i = 0; i < k; ++i)
                standardised[j * k + i] =
                    i == j ? 1.0 : m.cov[j * k + i] / std::sqrt(m.cov[i * k + i] * m.cov[j * k + j]);
        r = standardised.data();
    }
    const Sums sr = sums(r, k);
    g.std_alpha = alpha(kd, kd, sr.total);
    g.raw_alpha = nan;
    Sums sc;
    if (m.cov) {
        sc = sums(m.cov, k);
        g.raw_alpha = alpha(kd, sc.trace, sc.total);
    }

    // The correlations between distinct items: mean and median.
    g.average_r = g.median_r = g.signal_noise = g.g6 = nan;
    if (k >= 2) {
        std::vector<double> off;
        off.reserve(k * (k - 1) / 2);
        for (std::size_t j = 1; j < k; ++j)
            for (std::size_t i = 0; i < j; ++i) off.push_back(r[j * k + i]);
        g.average_r = (sr.total - kd) / (kd * (kd - 1));
        const std::size_t half = off.size() / 2;
        std::nth_element(off.begin(), off.begin() + static_cast<std::ptrdiff_t>(half), off.end());
        g.median_r = off[half];
        if (off.size() % 2 == 0)
            g.median_r = (*std::max_element(off.begin(), off.begin() + static_cast<std::ptrdiff_t>(half)) +
                          g.median_r) / 2;
        g.signal_noise = reported(kd * g.average_r / (1 - g.average_r));

        g.smc = squared_multiple(r, k, g.singular);
        double unexplained = 0;
        for (double s : g.smc) unexplained += 1 - s;
        g.g6 = reported(1 - unexplained / sr.total);
    } else {
        g.smc.assign(k, 0.0);
    }

    // Standard error and interval of the raw alpha where there is one, else
    // of the standardised alpha (a correlation matrix given as input).
    const Sums& s = m.cov ? sc : sr;
    const double a = m.cov ? g.raw_alpha : g.std_alpha;
    g.alpha_se = g.ci_lower = g.ci_upper = nan;
    if (k >= 2 && m.n >= 2 && std::isfinite(a)) {
        // The asymptotic variance of alpha under normal theory (van Zyl,
        // Neudecker and Nel, 2000; Duhachek and Iacobucci, 2004):
        //   Q = 2 k^2 / ((k-1)^2 (1'V1)^3) ((1'V1)(tr V^2 + tr^2 V) - 2 tr V (1'V^2 1)),
        // and the standard error is sqrt(Q / n).
        const double t = s.total;
        const double q = 2 * kd * kd / ((kd - 1) * (kd - 1) * t * t * t) *
                         (t * (s.square + s.trace * s.trace) - 2 * s.trace * s.row_square);
        const auto n = static_cast<double>(m.n);
        g.alpha_se = q >= 0 ? reported(std::sqrt(q / n)) : nan;
        // Feldt, Woodruff and Salih (1987): (1 - alpha) / (1 - alpha-hat) is F
        // with n - 1 and (n - 1)(k - 1) degrees of freedom; the quantiles are
        // the same bits on every platform.
        const double d1 = n - 1, d2 = (n - 1) * (kd - 1);
        g.ci_lower = reported(1 - (1 - a) * fisher_f::quantile(0.975, d1, d2));
        g.ci_upper = reported(1 - (1 - a) * fisher_f::quantile(0.025, d1, d2));
    }

    // Each item against the total, the rest, and the alphas without it.
    g.items.resize(k);
    for (std::size_t i = 0; i < k; ++i) {
        ItemStatistics& it = g.items[i];
        const double ri = sr.row[i];
        const double rest_std = sr.total - 2 * ri + 1;  // variance of the rest, standardised
        it.std_r = reported(ri / std::sqrt(sr.total));
        it.std_alpha_if_deleted = alpha(kd - 1, kd - 1, rest_std);
        it.raw_r = it.r_drop = it.alpha_if_deleted = nan;
        if (m.cov) {
            const double vi = m.cov[i * k + i], ci = sc.row[i];
            const double rest = sc.total - 2 * ci + vi;
            it.raw_r = reported(ci / std::sqrt(vi * sc.total));
            if (k >= 2) {
                it.r_drop = reported((ci - vi) / std::sqrt(vi * rest));
                it.alpha_if_deleted = alpha(kd - 1, sc.trace - vi, rest);
            }
        } else if (k >= 2) {
            it.r_drop = reported((ri - 1) / std::sqrt(rest_std));
        }
    }
    return g;
}

GroupScores::GroupScores(std::vector<std::vector<std::size_t>> items, std::vector<std::vector<bool>> reversed)
    : groups_(items.size())
{
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        groups_[g].items = std::move(items[g]);
        groups_[g].reversed = std::move(reversed[g]);
        groups_[g].item.resize(groups_[g].items.size());
    }
}

void GroupScores::Moments::add(const double (&v)[3])
{
    ++n;
    const auto count = static_cast<double>(n);
    double d[3];
    for (int p = 0; p < 3; ++p) {
        d[p] = v[p] - mean[p];
        mean[p] += d[p] / count;
    }
    for (int p = 0; p < 3; ++p)
        for (int q = p; q < 3; ++q) m[p][q] += d[p] * (v[q] - mean[q]);
}

void GroupScores::add(const double* row)
{
    for (Group& g : groups_) {
        double sum = 0;
        std::size_t answered = 0, reversed = 0;
        for (std::size_t u = 0; u < g.items.size(); ++u) {
            const double x = row[g.items[u]];
            if (std::isnan(x)) continue;
            if (!g.seen) g.lo = g.hi = x, g.seen = true;
            g.lo = std::min(g.lo, x);
            g.hi = std::max(g.hi, x);
            ++answered;
            if (g.reversed[u]) {
                sum -= x;
                ++reversed;
            } else {
                sum += x;
            }
        }
        if (answered == 0) continue;
        const double a = sum / static_cast<double>(answered);
        const double b = static_cast<double>(reversed) / static_cast<double>(answered);
        g.scale.add({0.0, a, b});
        for (std::size_t u = 0; u < g.items.size(); ++u) {
            const double x = row[g.items[u]];
            if (!std::isnan(x)) g.item[u].add({g.reversed[u] ? -x : x, a, b});
        }
    }
}

GroupScores::Score GroupScores::score(std::size_t g) const
{
    const Group& gr = groups_[g];
    const Moments& m = gr.scale;
    Score s;
    s.n = m.n;
    s.mean = s.sd = nan;
    if (m.n < 1) return s;
    const double c = gr.lo + gr.hi;
    s.mean = m.mean[1] + c * m.mean[2];
    if (m.n >= 2) {
        const double v = (m.m[1][1] + 2 * c * m.m[1][2] + c * c * m.m[2][2]) / static_cast<double>(m.n - 1);
        s.sd = std::sqrt(std::max(v, 0.0));
    }
    return s;
}

double GroupScores::item_r(std::size_t g, std::size_t u) const
{
    const Group& gr = groups_[g];
    const Moments& m = gr.item[u];
    const double c = gr.lo + gr.hi;
    const double cross = m.m[0][1] + c * m.m[0][2];
    const double scale = m.m[1][1] + 2 * c * m.m[1][2] + c * c * m.m[2][2];
    return reported(cross / std::sqrt(m.m[0][0] * scale));
}

}  // namespace vorlan::analysis
