// Boost.Math's functions that take no policy (Owen's T calls erf so) are
// to compute doubles in doubles too, never in long double (x87's 80 bits
// here, other widths elsewhere): the default policy of this file, set
// before any of its headers. No other file of the core uses Boost.Math.
#define BOOST_MATH_PROMOTE_DOUBLE_POLICY false

#include "stats/polychoric.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/owens_t.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include "util/linalg.h"

#include "util/pool.h"

namespace vorlan::analysis {

namespace {

// Plain double arithmetic throughout: no promotion to long double, whose
// width differs between platforms; errors as NaN rather than exceptions.
using Plain = boost::math::policies::policy<
    boost::math::policies::promote_float<false>, boost::math::policies::promote_double<false>,
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;

constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double inf = std::numeric_limits<double>::infinity();

// The standard normal distribution function.
double normal_cdf(double x)
{
    if (x == inf) return 1;
    if (x == -inf) return 0;
    return 0.5 * boost::math::erfc(-x / 1.414213562373095048801688724209698079, Plain());
}

constexpr double grid = 0x1p34;

}  // namespace

const char* correlation_name(CorrelationKind kind)
{
    switch (kind) {
    case CorrelationKind::pearson: return "pearson";
    case CorrelationKind::polychoric: return "polychoric";
    case CorrelationKind::tetrachoric: return "tetrachoric";
    }
    return "";
}

double bivariate_normal(double h, double k, double rho)
{
    if (h == -inf || k == -inf) return 0;
    if (h == inf) return normal_cdf(k);
    if (k == inf) return normal_cdf(h);
    if (h == 0 && k == 0) return 0.25 + std::asin(rho) / (2 * pi);
    const double s = std::sqrt((1 - rho) * (1 + rho));
    // T(h, a_h) with a_h = (k - rho h) / (h s); at h = 0 the limit,
    // T(0, +-inf) = +-1/4 with the sign of k.
    const auto term = [&](double x, double y) {
        if (x == 0) return y > 0 ? 0.25 : -0.25;
        return boost::math::owens_t(x, (y - rho * x) / (x * s), Plain());
    };
    const double beta = (h * k > 0 || (h * k == 0 && h + k >= 0)) ? 0.0 : 0.5;
    return 0.5 * normal_cdf(h) + 0.5 * normal_cdf(k) - term(h, k) - term(k, h) - beta;
}

double bivariate_density(double h, double k, double rho)
{
    if (std::isinf(h) || std::isinf(k)) return 0;
    const double q = (1 - rho) * (1 + rho);
    return std::exp(-(h * h - 2 * rho * h * k + k * k) / (2 * q)) / (2 * pi * std::sqrt(q));
}

std::vector<double> thresholds(const std::vector<std::int64_t>& counts)
{
    std::int64_t total = 0;
    for (const std::int64_t c : counts) total += c;
    std::vector<double> out;
    std::int64_t below = 0;
    const boost::math::normal_distribution<double, Plain> normal;
    for (std::size_t k = 0; k + 1 < counts.size(); ++k) {
        below += counts[k];
        const double p = static_cast<double>(below) / static_cast<double>(total);
        out.push_back(p <= 0 ? -inf : p >= 1 ? inf : boost::math::quantile(normal, p));
    }
    return out;
}

namespace {

// The score of a pair's likelihood at one rho, from the grids of the
// distribution and the density at the thresholds (row k of R + 1, column
// l of C + 1, the borders at -inf and +inf).
class Score {
public:
    Score(const double* table, std::size_t rows, std::size_t cols, const double* a, const double* b)
        : table_(table), rows_(rows), cols_(cols), a_(rows + 1), b_(cols + 1), f_((rows + 1) * (cols + 1)),
          d_((rows + 1) * (cols + 1), 0.0)
    {
        for (std::size_t c = 0; c < rows * cols; ++c) total_ += table[c];
        a_[0] = b_[0] = -inf;
        a_[rows] = b_[cols] = inf;
        std::copy(a, a + rows - 1, a_.begin() + 1);
        std::copy(b, b + cols - 1, b_.begin() + 1);
        // The borders do not depend on rho.
        for (std::size_t k = 0; k <= rows; ++k)
            for (std::size_t l = 0; l <= cols; ++l)
                if (k == 0 || l == 0 || k == rows || l == cols) f_[k * (cols + 1) + l] = bivariate_normal(a_[k], b_[l], 0);
    }

    double operator()(double rho)
    {
        const std::size_t w = cols_ + 1;
        for (std::size_t k = 1; k < rows_; ++k)
            for (std::size_t l = 1; l < cols_; ++l) {
                f_[k * w + l] = bivariate_normal(a_[k], b_[l], rho);
                d_[k * w + l] = bivariate_density(a_[k], b_[l], rho);
            }
        double sum = 0;
        bool up = false, down = false;  // a cell of no probability that rho would raise or lower
        for (std::size_t k = 1; k <= rows_; ++k)
            for (std::size_t l = 1; l <= cols_; ++l) {
                const double n = table_[(k - 1) * cols_ + (l - 1)];
                if (n == 0) continue;
                const double p = f_[k * w + l] - f_[(k - 1) * w + l] - f_[k * w + l - 1] + f_[(k - 1) * w + l - 1];
                const double dp = d_[k * w + l] - d_[(k - 1) * w + l] - d_[k * w + l - 1] + d_[(k - 1) * w + l - 1];
                if (!(p > 0)) {
                    (dp >= 0 ? up : down) = true;
                    continue;
                }
                sum += n * (dp / p);
            }
        // The score divided by (respondents + |score|): the same root and
        // signs, but within (-1, 1), where a cell of no probability (near
        // the bounds) stands at +-1 rather than at an infinity that the
        // root's interpolation could not take.
        if (up != down) return up ? 1.0 : -1.0;
        return sum / (total_ + std::fabs(sum));
    }

private:
    const double* table_;
    std::size_t rows_, cols_;
    double total_ = 0;
    std::vector<double> a_, b_, f_, d_;
};

}  // namespace

double pair_correlation(const double* table, std::size_t rows, std::size_t cols, const double* a, const double* b,
                        bool& bound)
{
    bound = false;
    Score score(table, rows, cols, a, b);
    // The root is looked for in (-0.99, 0.99) first, then out towards the
    // bounds a step at a time: near them the densities vanish (underflow)
    // and the score says nothing, so a score that is not yet of the far
    // side's sign by rho_bound means the likelihood rises to the bound.
    constexpr double steps[] = {0.99, 0.999, 0.9999, 1 - 1e-5, 1 - 1e-6, 1 - 1e-7, 1 - 1e-8, rho_bound};
    double lo = -steps[0], hi = steps[0];
    double flo = score(lo), fhi = score(hi);
    if (!(fhi < 0)) {
        // Rising at 0.99: the root, if any, lies above.
        bool found = false;
        for (std::size_t s = 1; s < std::size(steps) && !found; ++s) {
            const double f = score(steps[s]);
            if (f < 0) {
                lo = hi, flo = fhi, hi = steps[s], fhi = f, found = true;
            } else {
                hi = steps[s], fhi = f;
            }
        }
        if (!found || !(flo > 0)) {
            bound = true;
            return 1;
        }
    } else if (!(flo > 0)) {
        bool found = false;
        for (std::size_t s = 1; s < std::size(steps) && !found; ++s) {
            const double f = score(-steps[s]);
            if (f > 0) {
                hi = lo, fhi = flo, lo = -steps[s], flo = f, found = true;
            } else {
                lo = -steps[s], flo = f;
            }
        }
        if (!found) {
            bound = true;
            return -1;
        }
    }
    std::uintmax_t iterations = 200;
    const auto close = [](double x, double y) { return y - x <= 1e-14; };
    const auto [x, y] = boost::math::tools::toms748_solve(score, lo, hi, flo, fhi, close, iterations, Plain());
    // The root on a grid of 2^-34 (5.8e-11), within the 1e-10 the estimate
    // is held to: the platforms' exp and atan differ in their last bits,
    // which moves the root by a few units in the last place, and the grid
    // keeps those units out of the result (exactly: the scaling is by a
    // power of two).
    return std::nearbyint((x + (y - x) / 2) * grid) / grid;
}

OrdinalTables::OrdinalTables(std::size_t n) : items_(n), cells_(n < 2 ? 0 : n * (n - 1) / 2 * side * side, 0) {}

std::uint8_t OrdinalTables::code(std::size_t i, double v)
{
    if (v != v) return missing;
    Item& item = items_[i];
    const std::size_t known = item.values.size();
    for (std::size_t k = 0; k < known; ++k)
        if (item.values[k] == v) return static_cast<std::uint8_t>(k);
    if (!item.beyond.empty() || known == max_categories) {
        // Too many: the further values, for the count; no tables.
        item.beyond.insert(v);
        return missing;
    }
    item.values.push_back(v);
    item.counts.push_back(0);
    return static_cast<std::uint8_t>(known);
}

void OrdinalTables::add(const double* x, std::size_t rows, unsigned threads)
{
    const std::size_t n = items_.size();
    rows_ += static_cast<std::int64_t>(rows);
    if (n == 0 || rows == 0) return;
    // A block of rows at a time: each item's codes (by columns), then each
    // pair's counts, whole pairs per task.
    constexpr std::size_t block = 8192;
    const std::size_t pairs = n * (n - 1) / 2;
    std::vector<std::uint8_t> codes(std::min(rows, block) * n);
    constexpr std::size_t per_task = 16;
    const std::size_t tasks = (pairs + per_task - 1) / per_task;
    const unsigned team = threads_for(threads, pairs * std::min(rows, block), std::size_t{1} << 18);
    std::unique_ptr<Pool> pool;
    if (team > 1 && tasks > 1) pool = std::make_unique<Pool>(team - 1);
    for (std::size_t first = 0; first < rows; first += block) {
        const std::size_t count = std::min(block, rows - first);
        for (std::size_t r = 0; r < count; ++r) {
            const double* row = x + (first + r) * n;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t c = code(i, row[i]);
                codes[i * count + r] = c;
                if (c != missing) ++items_[i].counts[c];
            }
        }
        const auto task = [&](std::size_t t) {
            std::size_t p = t * per_task;
            const std::size_t end = std::min(pairs, p + per_task);
            // The pair (i, j) of index p, in column order.
            std::size_t j = 1;
            while ((j + 1) * j / 2 <= p) ++j;
            std::size_t i = p - j * (j - 1) / 2;
            for (; p < end; ++p) {
                std::int64_t* cell = cells_.data() + p * side * side;
                const std::uint8_t* u = codes.data() + i * count;
                const std::uint8_t* v = codes.data() + j * count;
                for (std::size_t r = 0; r < count; ++r) ++cell[u[r] * side + v[r]];
                if (++i == j) i = 0, ++j;
            }
        };
        if (pool) pool->run(tasks, task);
        else
            for (std::size_t t = 0; t < tasks; ++t) task(t);
    }
}

void OrdinalTables::merge(const OrdinalTables& other)
{
    const std::size_t n = items_.size();
    rows_ += other.rows_;
    // Each of OTHER's codes as one of these.
    std::vector<std::array<std::uint8_t, side>> map(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Item& o = other.items_[i];
        map[i].fill(missing);
        for (std::size_t k = 0; k < o.values.size(); ++k) {
            const std::uint8_t c = code(i, o.values[k]);
            map[i][k] = c;
            if (c != missing) items_[i].counts[c] += o.counts[k];
        }
        for (const double v : o.beyond) code(i, v);
    }
    for (std::size_t j = 1; j < n; ++j)
        for (std::size_t i = 0; i < j; ++i) {
            std::int64_t* into = cells_.data() + pair(i, j) * side * side;
            const std::int64_t* from = other.table(i, j);
            for (std::size_t k = 0; k < side; ++k)
                for (std::size_t l = 0; l < side; ++l) into[map[i][k] * side + map[j][l]] += from[k * side + l];
        }
}

OrdinalTables OrdinalTables::subset(const std::vector<std::size_t>& keep) const
{
    OrdinalTables out(keep.size());
    out.rows_ = rows_;
    for (std::size_t a = 0; a < keep.size(); ++a) out.items_[a] = items_[keep[a]];
    for (std::size_t b = 1; b < keep.size(); ++b)
        for (std::size_t a = 0; a < b; ++a)
            std::copy_n(table(keep[a], keep[b]), side * side, out.cells_.data() + pair(a, b) * side * side);
    return out;
}

OrdinalProblem ordinal_correlations(const OrdinalTables& tables, CorrelationKind kind, double correct,
                                    unsigned threads, OrdinalResult& out)
{
    const std::size_t n = tables.items();
    // Each item's categories in increasing order, the rank of each of its
    // codes among them, and its thresholds.
    std::vector<std::vector<double>> categories(n);
    std::vector<std::array<std::size_t, OrdinalTables::side>> rank(n);
    std::vector<std::vector<double>> cuts(n);
    for (std::size_t i = 0; i < n; ++i) {
        const OrdinalTables::Item& item = tables.item(i);
        if (tables.distinct(i) > max_categories) return {OrdinalProblem::too_many, i, tables.distinct(i)};
        if (kind == CorrelationKind::tetrachoric && item.values.size() != 2)
            return {OrdinalProblem::not_binary, i, item.values.size()};
        const std::size_t k = item.values.size();
        std::vector<std::size_t> order(k);
        for (std::size_t c = 0; c < k; ++c) order[c] = c;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return item.values[a] < item.values[b]; });
        std::vector<std::int64_t> counts(k);
        for (std::size_t c = 0; c < k; ++c) {
            categories[i].push_back(item.values[order[c]]);
            counts[c] = item.counts[order[c]];
            rank[i][order[c]] = c;
        }
        cuts[i] = thresholds(counts);
    }
    OrdinalResult result;
    result.r.assign(n * n, 1.0);
    // The pairs in column order, in tasks of a few pairs each.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    pairs.reserve(n * (n - 1) / 2);
    for (std::size_t j = 1; j < n; ++j)
        for (std::size_t i = 0; i < j; ++i) pairs.emplace_back(i, j);
    std::vector<unsigned char> empty(pairs.size(), 0), bounded(pairs.size(), 0);
    constexpr std::size_t per_task = 8;
    const std::size_t tasks = (pairs.size() + per_task - 1) / per_task;
    const auto task = [&](std::size_t t) {
        std::vector<double> table;
        std::vector<std::int64_t> counts;
        for (std::size_t p = t * per_task; p < std::min(pairs.size(), (t + 1) * per_task); ++p) {
            const auto [i, j] = pairs[p];
            const std::size_t ri = categories[i].size(), cj = categories[j].size();
            // The pair's table in the categories' order, without the missing ones.
            counts.assign(ri * cj, 0);
            const std::int64_t* cells = tables.table(i, j);
            for (std::size_t k = 0; k < ri; ++k)
                for (std::size_t l = 0; l < cj; ++l)
                    counts[rank[i][k] * cj + rank[j][l]] = cells[k * OrdinalTables::side + l];
            bool hollow = false;
            for (std::size_t k = 0; k < ri; ++k) {
                std::int64_t s = 0;
                for (std::size_t l = 0; l < cj; ++l) s += counts[k * cj + l];
                hollow = hollow || s == 0;
            }
            for (std::size_t l = 0; l < cj; ++l) {
                std::int64_t s = 0;
                for (std::size_t k = 0; k < ri; ++k) s += counts[k * cj + l];
                hollow = hollow || s == 0;
            }
            std::int64_t answered = 0;
            for (const std::int64_t c : counts) answered += c;
            if (answered == 0) {
                // No respondent in common: no correlation (as the Pearson path leaves it).
                result.r[i + j * n] = result.r[j + i * n] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            table.resize(ri * cj);
            for (std::size_t c = 0; c < ri * cj; ++c)
                table[c] = counts[c] == 0 ? correct : static_cast<double>(counts[c]);
            bool bound = false;
            const double rho = pair_correlation(table.data(), ri, cj, cuts[i].data(), cuts[j].data(), bound);
            result.r[i + j * n] = result.r[j + i * n] = rho;
            empty[p] = hollow;
            bounded[p] = bound;
        }
    };
    const auto rows = static_cast<std::size_t>(tables.rows());
    const unsigned team = threads_for(threads, pairs.size() * (rows / 64 + 64), 4096);
    if (team > 1 && tasks > 1) {
        Pool pool(team - 1);
        pool.run(tasks, task);
    } else {
        for (std::size_t t = 0; t < tasks; ++t) task(t);
    }
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        if (empty[p]) result.empty.push_back(pairs[p]);
        if (bounded[p]) result.bounded.push_back(pairs[p]);
    }
    result.thresholds = std::move(cuts);
    result.categories = std::move(categories);
    out = std::move(result);
    return {};
}

OrdinalProblem ordinal_correlations(const double* x, std::size_t rows, std::size_t n, CorrelationKind kind,
                                    double correct, unsigned threads, OrdinalResult& out)
{
    OrdinalTables tables(n);
    tables.add(x, rows, threads);
    return ordinal_correlations(tables, kind, correct, threads, out);
}

bool smooth_correlations(std::vector<double>& r, std::size_t n)
{
    const auto order = static_cast<Eigen::Index>(n);
    const Eigen::Map<const Eigen::MatrixXd> m(r.data(), order, order);
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(m);
    if (eigen.info() != Eigen::Success) return false;
    Eigen::VectorXd values = eigen.eigenvalues();
    if (!(values.minCoeff() < std::numeric_limits<double>::epsilon())) return false;
    constexpr double tolerance = 1e-12;
    double total = 0;
    for (Eigen::Index k = 0; k < order; ++k) {
        if (values[k] < tolerance) values[k] = 100 * tolerance;
        total += values[k];
    }
    for (Eigen::Index k = 0; k < order; ++k) values[k] = static_cast<double>(n) * values[k] / total;
    const Eigen::MatrixXd& v = eigen.eigenvectors();
    // Rebuilt entry by entry, each sum over the eigenvalues in order.
    std::vector<double> rebuilt(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) {
            double s = 0;
            for (Eigen::Index k = 0; k < order; ++k)
                s += v(static_cast<Eigen::Index>(i), k) * values[k] * v(static_cast<Eigen::Index>(j), k);
            rebuilt[i + j * n] = s;
        }
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i)
            r[i + j * n] = i == j ? 1.0 : rebuilt[i + j * n] / (std::sqrt(rebuilt[i + i * n]) * std::sqrt(rebuilt[j + j * n]));
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < j; ++i) r[j + i * n] = r[i + j * n];  // exactly symmetric
    return true;
}

}  // namespace vorlan::analysis
