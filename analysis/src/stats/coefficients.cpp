#include "stats/coefficients.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stats/fisher_f.h"

namespace vorlan::analysis {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The Cholesky factor L of the k x k column-major A (A = L L'), the lower
// triangle of L column-major in OUT; every sum over p ascending. False
// when a pivot is not above 0 (A not positive definite).
bool cholesky(const double* a, std::size_t k, std::vector<double>& l)
{
    l.assign(k * k, 0.0);
    for (std::size_t j = 0; j < k; ++j) {
        double s = a[j * k + j];
        for (std::size_t p = 0; p < j; ++p) s -= l[p * k + j] * l[p * k + j];
        if (!(s > 0) || !std::isfinite(s)) return false;
        const double d = std::sqrt(s);
        l[j * k + j] = d;
        for (std::size_t i = j + 1; i < k; ++i) {
            double t = a[j * k + i];
            for (std::size_t p = 0; p < j; ++p) t -= l[p * k + i] * l[p * k + j];
            l[j * k + i] = t / d;
        }
    }
    return true;
}

// Solves L L' x = b in place (forward, then back substitution, each sum
// ascending in p).
void cholesky_solve(const std::vector<double>& l, std::size_t k, double* b)
{
    for (std::size_t i = 0; i < k; ++i) {
        double t = b[i];
        for (std::size_t p = 0; p < i; ++p) t -= l[p * k + i] * b[p];
        b[i] = t / l[i * k + i];
    }
    for (std::size_t i = k; i-- > 0;) {
        double t = b[i];
        for (std::size_t p = i + 1; p < k; ++p) t -= l[i * k + p] * b[p];
        b[i] = t / l[i * k + i];
    }
}

// log |A| from its Cholesky factor: 2 * (sum of log L_jj, j ascending).
double log_det(const std::vector<double>& l, std::size_t k)
{
    double s = 0;
    for (std::size_t j = 0; j < k; ++j) s += fisher_f::log(l[j * k + j]);
    return 2 * s;
}

// The inverse of A from its Cholesky factor, column by column.
std::vector<double> inverse(const std::vector<double>& l, std::size_t k)
{
    std::vector<double> w(k * k, 0.0);
    for (std::size_t c = 0; c < k; ++c) {
        double* col = &w[c * k];
        col[c] = 1;
        cholesky_solve(l, k, col);
    }
    // Symmetric by construction up to rounding: the lower triangle is kept.
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = j + 1; i < k; ++i) w[i * k + j] = w[j * k + i];
    return w;
}

// The model's matrix l l' + diag(u).
void implied(const std::vector<double>& l, const std::vector<double>& u, std::size_t k, std::vector<double>& s)
{
    s.resize(k * k);
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = 0; i < k; ++i) s[j * k + i] = l[i] * l[j] + (i == j ? u[i] : 0.0);
}

// The part of F that changes with the model, log|S| + tr(V S^-1), with S's
// factor and inverse; false when S is not positive definite.
struct Point {
    std::vector<double> factor, w;
    double f = nan;
};
bool evaluate(const double* v, std::size_t k, const std::vector<double>& l, const std::vector<double>& u, Point& p)
{
    std::vector<double> s;
    implied(l, u, k, s);
    if (!cholesky(s.data(), k, p.factor)) return false;
    p.w = inverse(p.factor, k);
    double tr = 0;
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = 0; i < k; ++i) tr += v[j * k + i] * p.w[j * k + i];
    p.f = log_det(p.factor, k) + tr;
    return std::isfinite(p.f);
}

// The starting point: each item's communality its squared multiple
// correlation times its variance (half its variance when V has no
// inverse), the loadings' signs those of the item's covariance with the
// rest of the group.
void start_values(const double* v, std::size_t k, std::vector<double>& l, std::vector<double>& u)
{
    l.assign(k, 0.0);
    u.assign(k, 0.0);
    std::vector<double> f;
    const bool definite = cholesky(v, k, f);
    const std::vector<double> vi = definite ? inverse(f, k) : std::vector<double>{};
    for (std::size_t i = 0; i < k; ++i) {
        const double d = v[i * k + i];
        double h = definite ? d - 1 / vi[i * k + i] : 0.5 * d;
        if (!(h > 0.05 * d) || !(h < 0.95 * d)) h = 0.5 * d;
        double rest = 0;
        for (std::size_t j = 0; j < k; ++j)
            if (j != i) rest += v[j * k + i];
        l[i] = rest < 0 ? -std::sqrt(h) : std::sqrt(h);
        u[i] = d - h;
    }
}

// Three items: the model reproduces V exactly where l_i l_j = V_ij has a
// solution (the product of the three covariances above 0).
bool just_identified(const double* v, std::vector<double>& l, std::vector<double>& u)
{
    const double v12 = v[3], v13 = v[6], v23 = v[7];
    if (!(v12 * v13 * v23 > 0)) return false;
    l = {std::sqrt(v12 * v13 / v23), std::sqrt(v12 * v23 / v13), std::sqrt(v13 * v23 / v12)};
    if (v12 < 0) l[1] = -l[1];
    if (v13 < 0) l[2] = -l[2];
    u = {v[0] - l[0] * l[0], v[4] - l[1] * l[1], v[8] - l[2] * l[2]};
    return std::isfinite(l[0] + l[1] + l[2] + u[0] + u[1] + u[2]);
}

// Fisher scoring on (l, u): the step solves I d = g, with g the gradient
// of F, D = W - W V W (W the model's inverse), g_l = 2 D l, g_u = diag(D),
// and I its expected second derivatives, I(l_i, l_j) = 2 (a_i a_j + c W_ij),
// I(l_i, u_j) = 2 W_ij a_j, I(u_i, u_j) = W_ij^2, with a = W l and
// c = l' W l; the step is halved until F does not increase.
bool scoring(const double* v, std::size_t k, std::vector<double>& l, std::vector<double>& u, int& iterations)
{
    constexpr int max_iterations = 500;
    Point at;
    if (!evaluate(v, k, l, u, at)) return false;
    const std::size_t m = 2 * k;
    std::vector<double> wv(k * k), d(k * k), info(m * m), step(m), factor, a(k);
    std::vector<double> l1(k), u1(k);
    for (iterations = 1; iterations <= max_iterations; ++iterations) {
        const std::vector<double>& w = at.w;
        // W V, then D = W - (W V) W.
        for (std::size_t j = 0; j < k; ++j)
            for (std::size_t i = 0; i < k; ++i) {
                double s = 0;
                for (std::size_t p = 0; p < k; ++p) s += w[p * k + i] * v[j * k + p];
                wv[j * k + i] = s;
            }
        for (std::size_t j = 0; j < k; ++j)
            for (std::size_t i = 0; i < k; ++i) {
                double s = 0;
                for (std::size_t p = 0; p < k; ++p) s += wv[p * k + i] * w[j * k + p];
                d[j * k + i] = w[j * k + i] - s;
            }
        double c = 0;
        for (std::size_t i = 0; i < k; ++i) {
            double s = 0, g = 0;
            for (std::size_t p = 0; p < k; ++p) s += w[p * k + i] * l[p];
            for (std::size_t p = 0; p < k; ++p) g += d[p * k + i] * l[p];
            a[i] = s;
            step[i] = 2 * g;
            step[k + i] = d[i * k + i];
        }
        for (std::size_t i = 0; i < k; ++i) c += l[i] * a[i];
        for (std::size_t j = 0; j < k; ++j)
            for (std::size_t i = 0; i < k; ++i) {
                const double wij = w[j * k + i];
                info[j * m + i] = 2 * (a[i] * a[j] + c * wij);
                info[(k + j) * m + i] = 2 * wij * a[j];
                info[j * m + k + i] = 2 * wij * a[i];
                info[(k + j) * m + k + i] = wij * wij;
            }
        if (!cholesky(info.data(), m, factor)) return false;
        cholesky_solve(factor, m, step.data());
        double size = 0;
        for (std::size_t i = 0; i < k; ++i) {
            size = std::max(size, std::abs(step[i]) / std::max(1.0, std::abs(l[i])));
            size = std::max(size, std::abs(step[k + i]) / std::max(1.0, std::abs(u[i])));
        }
        if (!std::isfinite(size)) return false;
        double t = 1;
        Point next;
        bool moved = false;
        // Near the minimum F changes by less than its rounding: a step may
        // raise it by that much.
        const double slack = 1e-13 * std::max(1.0, std::abs(at.f));
        for (int half = 0; half < 60; ++half, t *= 0.5) {
            for (std::size_t i = 0; i < k; ++i) {
                l1[i] = l[i] - t * step[i];
                u1[i] = u[i] - t * step[k + i];
            }
            if (evaluate(v, k, l1, u1, next) && next.f <= at.f + slack) {
                moved = true;
                break;
            }
        }
        if (!moved) return size < 1e-6;  // no lower point: at the minimum within rounding
        l.swap(l1);
        u.swap(u1);
        at = std::move(next);
        if (t == 1 && size < 1e-11) return true;
    }
    return false;
}

}  // namespace

double lambda2(const double* v, std::size_t k)
{
    if (k < 2) return nan;
    // The sums in the item analysis's order: each row's sum over the
    // columns, then the rows'; the diagonal; the squares off it column by
    // column.
    std::vector<double> row(k, 0.0);
    double total = 0, trace = 0, off = 0;
    for (std::size_t j = 0; j < k; ++j) {
        for (std::size_t i = 0; i < k; ++i) {
            const double x = v[j * k + i];
            row[i] += x;
            if (i != j) off += x * x;
        }
        trace += v[j * k + j];
    }
    for (double x : row) total += x;
    const auto kd = static_cast<double>(k);
    const double l2 = ((total - trace) + std::sqrt(kd / (kd - 1) * off)) / total;
    return std::isfinite(l2) ? l2 : nan;
}

double var_r(const double* v, std::size_t k)
{
    if (k < 3) return nan;
    const auto r = [&](std::size_t i, std::size_t j) {
        return v[j * k + i] / std::sqrt(v[i * k + i] * v[j * k + j]);
    };
    double sum = 0;
    for (std::size_t j = 1; j < k; ++j)
        for (std::size_t i = 0; i < j; ++i) sum += r(i, j);
    const auto pairs = static_cast<double>(k * (k - 1) / 2);
    const double mean = sum / pairs;
    double ss = 0;
    for (std::size_t j = 1; j < k; ++j)
        for (std::size_t i = 0; i < j; ++i) {
            const double e = r(i, j) - mean;
            ss += e * e;
        }
    const double out = ss / (pairs - 1);
    return std::isfinite(out) ? out : nan;
}

OneFactor one_factor(const double* v, std::size_t k, std::int64_t n, const OneFactor* start)
{
    OneFactor out;
    out.omega_total = out.coefficient_h = out.fmin = nan;
    out.chisq = out.df = out.cfi = out.rmsea = out.srmr = nan;
    if (k < 3) return out;
    std::vector<double> l, u;
    bool converged = false;
    if (k == 3 && just_identified(v, l, u)) {
        converged = true;
    } else {
        if (start && start->loading.size() == k && start->unique.size() == k) {
            l = start->loading;
            u = start->unique;
        } else {
            start_values(v, k, l, u);
        }
        converged = scoring(v, k, l, u, out.iterations);
        if (!converged && start) {
            // A start from elsewhere (a larger group's fit) may lead astray.
            start_values(v, k, l, u);
            converged = scoring(v, k, l, u, out.iterations);
        }
    }
    if (!converged) return out;
    double sum = 0;
    for (double x : l) sum += x;
    if (sum < 0) {
        for (double& x : l) x = -x;
        sum = -sum;
    }
    out.fitted = true;
    double unique = 0, h = 0;
    for (std::size_t i = 0; i < k; ++i) {
        unique += u[i];
        out.heywood = out.heywood || !(u[i] > 0);
        const double s2 = l[i] * l[i] / (l[i] * l[i] + u[i]);  // the standardised loading squared
        h += s2 / (1 - s2);
    }
    out.omega_total = sum * sum / (sum * sum + unique);
    if (!std::isfinite(out.omega_total)) out.omega_total = nan;
    out.coefficient_h = out.heywood ? nan : 1 / (1 + 1 / h);
    if (!std::isfinite(out.coefficient_h)) out.coefficient_h = nan;

    // The fit: F at the minimum, and the model of uncorrelated items.
    const auto kd = static_cast<double>(k);
    std::vector<double> factor, s;
    implied(l, u, k, s);
    double srmr = 0;
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = 0; i <= j; ++i) {
            const double e = (v[j * k + i] - s[j * k + i]) / std::sqrt(v[i * k + i] * v[j * k + j]);
            srmr += e * e;
        }
    out.srmr = std::sqrt(srmr / (kd * (kd + 1) / 2));
    Point at;
    double baseline = nan;
    if (cholesky(v, k, factor) && evaluate(v, k, l, u, at)) {
        const double logv = log_det(factor, k);
        out.fmin = std::max(0.0, at.f - logv - kd);
        double diagonal = 0;
        for (std::size_t i = 0; i < k; ++i) diagonal += fisher_f::log(v[i * k + i]);
        baseline = std::max(0.0, diagonal - logv);
    }
    out.loading = std::move(l);
    out.unique = std::move(u);
    if (n > 0 && std::isfinite(out.fmin)) {
        const auto nd = static_cast<double>(n);
        out.df = kd * (kd + 1) / 2 - 2 * kd;
        out.chisq = nd * out.fmin;
        const double base_chisq = nd * baseline, base_df = kd * (kd - 1) / 2;
        const double t1 = std::max(out.chisq - out.df, 0.0);
        const double t2 = std::max({out.chisq - out.df, base_chisq - base_df, 0.0});
        out.cfi = t2 > 0 ? 1 - t1 / t2 : 1.0;
        out.rmsea = out.df > 0 ? std::sqrt(std::max(0.0, (out.chisq - out.df) / (nd * out.df))) : 0.0;
    }
    return out;
}

double omega_total(const double* v, std::size_t k) { return one_factor(v, k).omega_total; }

}  // namespace vorlan::analysis
