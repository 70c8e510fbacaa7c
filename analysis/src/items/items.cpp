#include "items/items.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stats/coefficients.h"
#include "stats/fisher_f.h"
#include "util/linalg.h"
#include "util/pool.h"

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
bool inverse_diagonal(const double* r, std::size_t k, std::vector<double>& out, std::vector<double>* full = nullptr)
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
    if (full) full->assign(k * k, 0.0);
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
        // Rows c and below of column c: the inverse's lower triangle.
        if (full)
            for (std::size_t i = c; i < k; ++i) (*full)[c * k + i] = (*full)[i * k + c] = x[i];
    }
    return true;
}

// Squared multiple correlation of each item with the others: 1 - 1/(R^-1)_ii.
// Cholesky first (every proper correlation matrix); an indefinite one, as
// pairwise deletion can give, through LU; SINGULAR when R has no inverse.
std::vector<double> squared_multiple(const double* r, std::size_t k, bool& singular,
                                     std::vector<double>* full = nullptr)
{
    singular = false;
    std::vector<double> smc(k, 1.0);
    std::vector<double> diagonal;
    if (!inverse_diagonal(r, k, diagonal, full)) {
        if (full) full->clear();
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

// The median of X (reordered): the middle value, or the mean of the two
// middle ones.
double median(std::vector<double>& x)
{
    const std::size_t half = x.size() / 2;
    std::nth_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(half), x.end());
    double med = x[half];
    if (x.size() % 2 == 0)
        med = (*std::max_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(half)) + med) / 2;
    return med;
}

// The asymptotic standard error of alpha of K items whose matrix has the
// sums TOTAL, TRACE, SQUARE (tr V^2) and ROW_SQUARE (1'V^2 1), under
// normal theory (van Zyl, Neudecker and Nel, 2000; Duhachek and
// Iacobucci, 2004), with N respondents:
//   Q = 2 k^2 / ((k-1)^2 (1'V1)^3) ((1'V1)(tr V^2 + tr^2 V) - 2 tr V (1'V^2 1)),
// and the standard error is sqrt(Q / n).
double alpha_se(double kd, double total, double trace, double square, double row_square, double n)
{
    const double t = total;
    const double q = 2 * kd * kd / ((kd - 1) * (kd - 1) * t * t * t) *
                     (t * (square + trace * trace) - 2 * trace * row_square);
    return q >= 0 ? reported(std::sqrt(q / n)) : nan;
}

// The correlations between distinct items of R (order k) but item SKIP
// (k to skip none), each pair once.
std::vector<double> pairs_of(const double* r, std::size_t k, std::size_t skip)
{
    std::vector<double> off;
    off.reserve(k * (k - 1) / 2);
    for (std::size_t j = 1; j < k; ++j)
        for (std::size_t i = 0; i < j; ++i)
            if (i != skip && j != skip) off.push_back(r[j * k + i]);
    return off;
}

// The K x K matrix A without row and column I.
std::vector<double> without(const double* a, std::size_t k, std::size_t i)
{
    std::vector<double> out;
    out.reserve((k - 1) * (k - 1));
    for (std::size_t c = 0; c < k; ++c)
        for (std::size_t r = 0; r < k; ++r)
            if (r != i && c != i) out.push_back(a[c * k + r]);
    return out;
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
    std::vector<double> inverse_r;  // R's inverse, when its Cholesky factor has one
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
        std::vector<double> off = pairs_of(r, k, k);
        g.average_r = (sr.total - kd) / (kd * (kd - 1));
        g.median_r = median(off);
        g.signal_noise = reported(kd * g.average_r / (1 - g.average_r));

        g.smc = squared_multiple(r, k, g.singular, &inverse_r);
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
        const auto n = static_cast<double>(m.n);
        g.alpha_se = alpha_se(kd, s.total, s.trace, s.square, s.row_square, n);
        // Feldt, Woodruff and Salih (1987): (1 - alpha) / (1 - alpha-hat) is F
        // with n - 1 and (n - 1)(k - 1) degrees of freedom; the quantiles are
        // the same bits on every platform.
        const double d1 = n - 1, d2 = (n - 1) * (kd - 1);
        g.ci_lower = reported(1 - (1 - a) * fisher_f::quantile(0.975, d1, d2));
        g.ci_upper = reported(1 - (1 - a) * fisher_f::quantile(0.025, d1, d2));
    }

    if (m.group_only) {
        g.lambda2 = g.var_r = g.omega_total = g.coefficient_h = nan;
        return g;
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

    // Lambda 2 and the one-factor model, of the covariances where there are
    // any (else of the correlations), and the spread of the correlations.
    const double* v = m.cov ? m.cov : r;
    g.lambda2 = lambda2(v, k);
    g.var_r = var_r(r, k);
    g.omega_total = g.coefficient_h = nan;
    g.fit = {nan, nan, nan, nan, nan};
    OneFactor model;
    std::vector<double> scaled;  // the covariances with divisor n, as maximum likelihood takes them
    const double* fitted = v;
    if (k >= 3 && k <= one_factor_up_to) {
        if (m.cov && m.n >= 2) {
            const auto n = static_cast<double>(m.n);
            scaled.assign(v, v + k * k);
            for (double& x : scaled) x = x * ((n - 1) / n);
            fitted = scaled.data();
        }
        model = one_factor(fitted, k, m.n);
        if (model.fitted) {
            g.omega_total = model.omega_total;
            g.coefficient_h = model.coefficient_h;
            g.fit = {model.chisq, model.df, model.cfi, model.rmsea, model.srmr};
            g.one_factor_heywood = model.heywood;
        } else {
            g.one_factor_failed = true;
        }
    } else if (k > one_factor_up_to) {
        g.one_factor_too_large = true;
    }

    // The sums the figures without each item are taken from: the squares
    // of V off its diagonal, and the pairs' correlations, their sum and
    // their squared deviations from their mean.
    double off_square = 0, pair_sum = 0;
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = 0; i < k; ++i)
            if (i != j) off_square += v[j * k + i] * v[j * k + i];
    for (std::size_t j = 1; j < k; ++j)
        for (std::size_t i = 0; i < j; ++i) pair_sum += r[j * k + i];
    const double pairs = kd * (kd - 1) / 2;
    const double centre = pair_sum / pairs;
    double pair_square = 0;
    for (std::size_t j = 1; j < k; ++j)
        for (std::size_t i = 0; i < j; ++i) {
            const double e = r[j * k + i] - centre;
            pair_square += e * e;
        }
    double smc_sum = 0;
    for (std::size_t i = 0; i < k; ++i) smc_sum += g.smc[i];
    const Sums& sv = m.cov ? sc : sr;
    for (std::size_t i = 0; i < k; ++i) {
        ItemStatistics& it = g.items[i];
        // psych's r.cor: the item's column of R, its diagonal replaced by
        // the smc, against the total of that matrix.
        it.r_cor = reported((sr.row[i] - 1 + g.smc[i]) / std::sqrt((sr.total - kd) + smc_sum));
        it.g6_if_deleted = it.average_r_if_deleted = it.signal_noise_if_deleted = it.alpha_se_if_deleted = nan;
        it.var_r_if_deleted = it.median_r_if_deleted = it.omega_total_if_deleted = it.lambda2_if_deleted = nan;
        it.loading_1f = model.fitted ? model.loading[i] : nan;
        it.unique_1f = model.fitted ? model.unique[i] : nan;
        if (k < 3) continue;
        const double kr = kd - 1;
        const double rest_std = (sr.total - 2 * sr.row[i]) + 1;
        const double ar = (rest_std - kr) / (kr * (kr - 1));
        it.average_r_if_deleted = reported(ar);
        it.signal_noise_if_deleted = reported(kr * ar / (1 - ar));

        // G6: the smc of the others from R's inverse A without row and
        // column i, (A_-i)^-1 = A_jj - A_ij^2 / A_ii on the diagonal.
        double unexplained = 0;
        if (!inverse_r.empty()) {
            const double aii = inverse_r[i * k + i];
            for (std::size_t j = 0; j < k; ++j) {
                if (j == i) continue;
                const double aij = inverse_r[i * k + j];
                const double d = inverse_r[j * k + j] - aij * aij / aii;
                const double smc = 1 - 1 / d;
                unexplained += 1 - (std::isfinite(smc) ? std::clamp(smc, 0.0, 1.0) : 1.0);
            }
        } else {
            const std::vector<double> rest = without(r, k, i);
            bool singular = false;
            for (double x : squared_multiple(rest.data(), k - 1, singular)) unexplained += 1 - x;
        }
        it.g6_if_deleted = reported(1 - unexplained / rest_std);

        // Sums of V without item i.
        const double vi = v[i * k + i];
        double column_square = 0, row_square = 0;
        for (std::size_t j = 0; j < k; ++j) column_square += v[i * k + j] * v[i * k + j];
        for (std::size_t j = 0; j < k; ++j)
            if (j != i) {
                const double e = sv.row[j] - v[i * k + j];
                row_square += e * e;
            }
        const double total = (sv.total - 2 * sv.row[i]) + vi, trace = sv.trace - vi;
        const double square = (sv.square - 2 * column_square) + vi * vi;
        if (m.n >= 2) it.alpha_se_if_deleted = alpha_se(kr, total, trace, square, row_square, static_cast<double>(m.n));
        const double off_rest = off_square - 2 * (column_square - vi * vi);
        it.lambda2_if_deleted = reported((total - trace + std::sqrt(kr / (kr - 1) * off_rest)) / total);

        // The pairs without item i: their variance about the whole group's
        // mean, less the square of how far their own mean is from it.
        if (k >= 4) {
            double sum = 0, dev = 0;
            for (std::size_t j = 0; j < k; ++j)
                if (j != i) {
                    const double x = r[i * k + j];
                    sum += x;
                    dev += (x - centre) * (x - centre);
                }
            const double rest_pairs = kr * (kr - 1) / 2;
            const double shift = (pair_sum - sum) / rest_pairs - centre;
            it.var_r_if_deleted = reported(((pair_square - dev) - rest_pairs * (shift * shift)) / (rest_pairs - 1));
        }
        if (k <= median_drop_up_to) {
            std::vector<double> rest = pairs_of(r, k, i);
            it.median_r_if_deleted = median(rest);
        }
    }
    // Omega total without each item: a model fitted anew to the other
    // items, from the whole group's estimates. The fits are independent, so
    // they share the threads, each into its own item's slot.
    if (model.fitted && k >= 4 && k <= omega_drop_up_to) {
        Pool pool(threads_for(m.threads, k, 1) - 1);
        pool.run(k, [&](std::size_t i) {
            const std::vector<double> rest = without(fitted, k, i);
            OneFactor start;
            for (std::size_t j = 0; j < k; ++j)
                if (j != i) start.loading.push_back(model.loading[j]), start.unique.push_back(model.unique[j]);
            g.items[i].omega_total_if_deleted = one_factor(rest.data(), k - 1, 0, &start).omega_total;
        });
    }
    return g;
}

}  // namespace vorlan::analysis
