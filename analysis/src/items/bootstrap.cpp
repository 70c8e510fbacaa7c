#include "items/bootstrap.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "read/checks.h"
#include "stats/coefficients.h"
#include "stats/normal.h"
#include "stats/resample.h"
#include "util/pool.h"
#include "util/quote.h"
#include "vorlan.h"

namespace vorlan::analysis {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const char* const coefficient_names[coefficients] = {"alpha", "raw_alpha", "omega_total", "omega",
                                                    "g6",    "lambda2",   "average_r"};

// One group's scores, row by row: each item less its mean over the
// respondents who answered it (so that the sums of products keep their
// digits), negated where reverse-keyed, 0 where missing; and, when the group
// has missing scores, 1 where answered and 0 where not.
struct GroupData {
    std::size_t k = 0;
    std::vector<double> x;
    std::vector<double> answered;  // empty: no missing score
    bool gaps() const { return !answered.empty(); }
};

GroupData group_data(const ScoresView& scores, const Group& g)
{
    GroupData d;
    d.k = g.items.size();
    const auto rows = static_cast<std::size_t>(scores.rows), cols = static_cast<std::size_t>(scores.cols);
    std::vector<double> centre(d.k, 0.0);
    bool gaps = false;
    for (std::size_t u = 0; u < d.k; ++u) {
        double sum = 0;
        std::int64_t n = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            const double v = scores.x[r * cols + g.items[u]];
            if (std::isnan(v)) {
                gaps = true;
                continue;
            }
            sum += v;
            ++n;
        }
        centre[u] = n > 0 ? sum / static_cast<double>(n) : 0.0;
    }
    d.x.assign(rows * d.k, 0.0);
    if (gaps) d.answered.assign(rows * d.k, 0.0);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t u = 0; u < d.k; ++u) {
            const double v = scores.x[r * cols + g.items[u]];
            if (std::isnan(v)) continue;
            const double c = v - centre[u];
            d.x[r * d.k + u] = g.reversed[u] ? -c : c;
            if (gaps) d.answered[r * d.k + u] = 1.0;
        }
    return d;
}

// A group's weighted sums over respondents: P(i, j), i <= j, of w x_i x_j;
// without gaps S(i) of w x_i and N of w; with gaps S(i, j) of w x_i over
// the respondents who answered j, and N(i, j), i <= j, of w over those who
// answered both.
struct Sums {
    std::vector<double> p, s, n;
    explicit Sums(const GroupData& d)
        : p(d.k * d.k, 0.0), s(d.gaps() ? d.k * d.k : d.k, 0.0), n(d.gaps() ? d.k * d.k : 1, 0.0)
    {
    }
};

// Respondent R counted W times into SUMS (W = -1 takes it out again,
// exactly: each of its terms is negated).
inline void add_row(const GroupData& d, std::size_t r, double w, Sums& sums, double* y)
{
    const std::size_t k = d.k;
    const double* x = d.x.data() + r * k;
    double* p = sums.p.data();
    double* s = sums.s.data();
    for (std::size_t i = 0; i < k; ++i) y[i] = w * x[i];
    if (!d.gaps()) {
        for (std::size_t i = 0; i < k; ++i) s[i] += y[i];
        sums.n[0] += w;
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = i; j < k; ++j) p[i * k + j] += y[i] * x[j];
        return;
    }
    const double* m = d.answered.data() + r * k;
    double* n = sums.n.data();
    for (std::size_t j = 0; j < k; ++j) {
        const double mj = m[j];
        for (std::size_t i = 0; i < k; ++i) s[j * k + i] += y[i] * mj;
    }
    for (std::size_t i = 0; i < k; ++i) {
        const double wi = w * m[i];
        for (std::size_t j = i; j < k; ++j) {
            p[i * k + j] += y[i] * x[j];
            n[i * k + j] += wi * m[j];
        }
    }
}

void add_rows(const GroupData& d, std::size_t rows, const std::uint32_t* w, Sums& sums)
{
    std::vector<double> y(d.k);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint32_t times = w ? w[r] : 1;
        if (times != 0) add_row(d, r, static_cast<double>(times), sums, y.data());
    }
}

// The covariances (column-major) of SUMS: (P - S_i S_j / N) / (N - 1), each
// pair over the respondents who answered both; NaN where fewer than two did.
std::vector<double> covariances(const GroupData& d, const Sums& sums)
{
    const std::size_t k = d.k;
    std::vector<double> c(k * k);
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = i; j < k; ++j) {
            const double p = sums.p[i * k + j];
            double v;
            if (!d.gaps()) {
                const double n = sums.n[0];
                v = n >= 2 ? (p - sums.s[i] * sums.s[j] / n) / (n - 1) : nan;
            } else {
                const double n = sums.n[i * k + j];
                v = n >= 2 ? (p - sums.s[j * k + i] * sums.s[i * k + j] / n) / (n - 1) : nan;
            }
            c[j * k + i] = c[i * k + j] = v;
        }
    return c;
}

using Figures = std::array<double, coefficients>;

// The coefficients of a group from its covariances COV, as the report has
// them: raw alpha, G6 and the average correlation from the item analysis,
// lambda 2 and omega_total (the one-factor model, from START's estimates
// when given) as the report computes them, alpha and omega from the
// routine on the group's standardised block alone (which gives the bits a
// whole model gives that group).
Figures figures(const std::vector<double>& cov, std::size_t k, const BootstrapOptions& o,
                const OneFactor* start = nullptr, OneFactor* fit = nullptr, bool model = true)
{
    Figures f;
    f.fill(nan);
    for (std::size_t i = 0; i < k; ++i)
        if (!(cov[i * k + i] > 0) || !std::isfinite(cov[i * k + i])) return f;
    for (double v : cov)
        if (!std::isfinite(v)) return f;
    const GroupStatistics s = analyse_group(GroupMatrices{k, nullptr, cov.data(), 0, true});
    f[static_cast<std::size_t>(Coefficient::raw_alpha)] = s.raw_alpha;
    f[static_cast<std::size_t>(Coefficient::g6)] = s.g6;
    f[static_cast<std::size_t>(Coefficient::average_r)] = s.average_r;
    f[static_cast<std::size_t>(Coefficient::lambda2)] = lambda2(cov.data(), k);
    if (k >= 3 && model) {
        OneFactor one = one_factor(cov.data(), k, 0, start != nullptr && start->fitted ? start : nullptr);
        if (one.fitted) f[static_cast<std::size_t>(Coefficient::omega_total)] = one.omega_total;
        if (fit != nullptr) *fit = std::move(one);
    }
    const std::vector<double> r = standardised(cov, k);
    const std::size_t order = k + 1;
    std::vector<double> block(order * order, 0.0);
    for (std::size_t v = 0; v < k; ++v)
        for (std::size_t u = 0; u < k; ++u) block[v * order + u] = r[v * k + u];
    const auto k32 = static_cast<std::int32_t>(k);
    const std::int32_t one = 1, iter = o.niter > 0 ? o.niter : -1;
    const std::int32_t ind[2] = {1, k32};
    double alpha = nan, omega = nan;
    mimm_(block.data(), ind, &k32, &one, &iter, &alpha, &omega);
    f[static_cast<std::size_t>(Coefficient::alpha)] = alpha;
    if (o.omega) f[static_cast<std::size_t>(Coefficient::omega)] = omega;
    for (double& x : f)
        if (!std::isfinite(x)) x = nan;
    return f;
}

std::string named_list(const std::vector<std::string>& names)
{
    std::string s;
    for (std::size_t k = 0; k < names.size(); ++k)
        s += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return s;
}

}  // namespace

const char* coefficient_name(std::size_t c) { return c < coefficients ? coefficient_names[c] : ""; }

const char* method_name(Interval::Method m)
{
    switch (m) {
    case Interval::feldt: return "feldt";
    case Interval::bca: return "bca";
    case Interval::percentile: return "percentile";
    case Interval::none: break;
    }
    return "";
}

double sorted_quantile(const double* sorted, std::size_t m, double p)
{
    const double h = static_cast<double>(m - 1) * p;
    const double floor = std::floor(h);
    const auto lo = static_cast<std::size_t>(floor);
    if (lo + 1 >= m) return sorted[m - 1];
    return sorted[lo] + (h - floor) * (sorted[lo + 1] - sorted[lo]);
}

std::vector<GroupIntervals> bootstrap_intervals(const ScoresView& scores, const std::vector<Group>& groups,
                                                const BootstrapOptions& o, std::vector<Warning>& warnings)
{
    const std::size_t nf = groups.size(), rows = static_cast<std::size_t>(scores.rows);
    const auto resamples = static_cast<std::size_t>(o.resamples);
    std::vector<GroupIntervals> out(nf);
    if (resamples == 0 || rows < 2) return out;
    const auto draws = static_cast<std::uint32_t>(rows);

    std::vector<GroupData> data(nf);
    std::vector<std::size_t> analysed;  // the groups of two items or more
    for (std::size_t g = 0; g < nf; ++g)
        if (groups[g].items.size() >= 2) {
            data[g] = group_data(scores, groups[g]);
            analysed.push_back(g);
        }
    if (analysed.empty()) return out;

    // The whole sample: the figures the BCa correction starts from, and the
    // one-factor fit every resample starts from.
    std::vector<Figures> whole(nf);
    std::vector<OneFactor> fits(nf);
    std::vector<Sums> all;
    all.reserve(nf);
    for (std::size_t g = 0; g < nf; ++g) {
        all.emplace_back(data[g]);
        if (data[g].k == 0) continue;
        add_rows(data[g], rows, nullptr, all[g]);
        whole[g] = figures(covariances(data[g], all[g]), data[g].k, o, nullptr, &fits[g]);
    }
    // Every resample on one thread, into its own slots: theta[(g C + c) B + b].
    std::vector<double> theta(nf * coefficients * resamples, nan);
    {
        const unsigned threads = threads_for(o.threads, resamples, 4);
        Pool pool(threads - 1);
        pool.run(resamples, [&](std::size_t b) {
            std::vector<std::uint32_t> w(rows, 0);
            Draws d(o.seed, b);
            for (std::size_t t = 0; t < rows; ++t) ++w[d.below(draws)];
            for (std::size_t g : analysed) {
                Sums sums(data[g]);
                add_rows(data[g], rows, w.data(), sums);
                const Figures f = figures(covariances(data[g], sums), data[g].k, o, &fits[g]);
                for (std::size_t c = 0; c < coefficients; ++c) theta[(g * coefficients + c) * resamples + b] = f[c];
            }
        });
    }

    // The jackknife: each respondent left out in turn.
    std::vector<double> jack(nf * coefficients * rows, nan);
    {
        constexpr std::size_t chunk = 64;
        const std::size_t tasks = (rows + chunk - 1) / chunk;
        const unsigned threads = threads_for(o.threads, tasks, 4);
        Pool pool(threads - 1);
        pool.run(tasks, [&](std::size_t task) {
            for (std::size_t g : analysed) {
                std::vector<double> y(data[g].k);
                for (std::size_t r = task * chunk; r < std::min(rows, (task + 1) * chunk); ++r) {
                    Sums s = all[g];
                    add_row(data[g], r, -1.0, s, y.data());
                    const Figures f = figures(covariances(data[g], s), data[g].k, o, &fits[g], nullptr, false);
                    for (std::size_t c = 0; c < coefficients; ++c) jack[(g * coefficients + c) * rows + r] = f[c];
                }
            }
        });
    }
    // omega_total's model is fitted by iterations: its jackknife leaves out
    // blocks of consecutive respondents instead, block j the rows
    // [j n / J, (j + 1) n / J), J = min(n, 100).
    const std::size_t blocks = std::min<std::size_t>(rows, 100);
    std::vector<double> jack_blocks(nf * blocks, nan);
    {
        const unsigned threads = threads_for(o.threads, blocks, 2);
        Pool pool(threads - 1);
        pool.run(blocks, [&](std::size_t j) {
            const std::size_t first = j * rows / blocks, last = (j + 1) * rows / blocks;
            for (std::size_t g : analysed) {
                if (data[g].k < 3) continue;
                std::vector<double> y(data[g].k);
                Sums s = all[g];
                for (std::size_t r = first; r < last; ++r) add_row(data[g], r, -1.0, s, y.data());
                jack_blocks[g * blocks + j] =
                    figures(covariances(data[g], s), data[g].k, o, &fits[g])[static_cast<std::size_t>(
                        Coefficient::omega_total)];
            }
        });
    }

    const double tail = (1 - o.level) / 2;
    const double z_lower = normal::quantile(tail), z_upper = normal::quantile(1 - tail);
    for (std::size_t g : analysed) {
        std::vector<std::string> short_of, no_bca;
        std::int64_t fewest = o.resamples;
        for (std::size_t c = 0; c < coefficients; ++c) {
            if (c == static_cast<std::size_t>(Coefficient::omega) && !o.omega) continue;
            const double estimate = whole[g][c];
            if (!std::isfinite(estimate)) continue;
            const double* t = theta.data() + (g * coefficients + c) * resamples;
            std::vector<double> v;
            v.reserve(resamples);
            for (std::size_t b = 0; b < resamples; ++b)
                if (std::isfinite(t[b])) v.push_back(t[b]);
            const auto m = static_cast<std::int64_t>(v.size());
            if (m < o.resamples) {
                short_of.push_back(coefficient_names[c]);
                fewest = std::min(fewest, m);
            }
            if (m < 2) continue;
            std::sort(v.begin(), v.end());
            Interval& it = out[g][c];
            it.level = o.level;
            it.resamples = m;
            it.percentile_lower = sorted_quantile(v.data(), v.size(), tail);
            it.percentile_upper = sorted_quantile(v.data(), v.size(), 1 - tail);

            // BCa: z0 from the share of resamples below the estimate, a from
            // the jackknife's third and second moments about its mean.
            const auto below = std::lower_bound(v.begin(), v.end(), estimate) - v.begin();
            const double z0 = normal::quantile(static_cast<double>(below) / static_cast<double>(m));
            const bool by_blocks = c == static_cast<std::size_t>(Coefficient::omega_total);
            const double* j = by_blocks ? jack_blocks.data() + g * blocks : jack.data() + (g * coefficients + c) * rows;
            const std::size_t left_out = by_blocks ? blocks : rows;
            double mean = 0;
            bool finite = true;
            for (std::size_t r = 0; r < left_out; ++r) {
                finite = finite && std::isfinite(j[r]);
                mean += j[r];
            }
            mean /= static_cast<double>(left_out);
            double s2 = 0, s3 = 0;
            for (std::size_t r = 0; r < left_out; ++r) {
                const double e = mean - j[r];
                s2 += e * e;
                s3 += e * e * e;
            }
            const double a = s2 > 0 ? s3 / (6 * (s2 * std::sqrt(s2))) : 0.0;
            const auto adjusted = [&](double z) {
                const double zz = z0 + z, den = 1 - a * zz;
                return den > 0 ? normal::cdf(z0 + zz / den) : nan;
            };
            const double p_lower = adjusted(z_lower), p_upper = adjusted(z_upper);
            if (finite && std::isfinite(z0) && p_lower >= 0 && p_lower <= 1 && p_upper >= 0 && p_upper <= 1) {
                it.method = Interval::bca;
                it.bias = z0;
                it.acceleration = a;
                it.lower = sorted_quantile(v.data(), v.size(), p_lower);
                it.upper = sorted_quantile(v.data(), v.size(), p_upper);
            } else {
                it.method = Interval::percentile;
                it.lower = it.percentile_lower;
                it.upper = it.percentile_upper;
                no_bca.push_back(coefficient_names[c]);
            }
        }
        const std::string name = in_quotes(groups[g].name);
        if (!short_of.empty())
            warnings.push_back(
                {"bootstrap_resamples",
                 fmt::format("group {}: only {} of {} resamples gave {} (a resample in which an item has no "
                             "variance, or a pair no two respondents); the intervals are of those that did",
                             name, fewest, o.resamples, named_list(short_of)),
                 {},
                 {groups[g].name}});
        if (!no_bca.empty())
            warnings.push_back({"bootstrap_percentile",
                                fmt::format("group {}: no BCa interval of {} (the resamples all fall on one side "
                                            "of the figure, or its jackknife has no finite value): the "
                                            "percentile interval is given",
                                            name, named_list(no_bca)),
                                {},
                                {groups[g].name}});
    }
    return out;
}

}  // namespace vorlan::analysis
