// The item analysis of a group, held to figures computed another way: R's
// psych package (2.2.9), whose alpha() was run once on the fixtures below and
// its numbers pasted in, and a direct computation from the scores themselves.
#include "items/items.h"
#include "items/analyse.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Dense>

namespace vorlan::analysis {
namespace {

using Rows = std::vector<std::vector<double>>;  // NaN for a missing score
const double nan = std::nan("");

// Pairwise covariances as R's cov(use = "pairwise") gives them: each pair
// over the rows that have both scores, about those rows' means.
std::vector<double> pairwise_cov(const Rows& rows)
{
    const std::size_t k = rows[0].size();
    std::vector<double> c(k * k);
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j < k; ++j) {
            long double si = 0, sj = 0, n = 0;
            for (const auto& row : rows)
                if (!std::isnan(row[i]) && !std::isnan(row[j])) si += row[i], sj += row[j], ++n;
            long double s = 0;
            for (const auto& row : rows)
                if (!std::isnan(row[i]) && !std::isnan(row[j])) s += (row[i] - si / n) * (row[j] - sj / n);
            c[j * k + i] = static_cast<double>(s / (n - 1));
        }
    return c;
}

// The columns COLS of a CSV with a header row and NA for missing.
Rows read_columns(const std::string& path, const std::vector<std::string>& cols)
{
    std::ifstream in(path);
    std::string line, cell;
    std::getline(in, line);
    std::vector<std::size_t> at;
    {
        std::vector<std::string> header;
        std::stringstream s(line);
        while (std::getline(s, cell, ',')) header.push_back(cell);
        for (const auto& c : cols) at.push_back(std::find(header.begin(), header.end(), c) - header.begin());
    }
    Rows rows;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream s(line);
        while (std::getline(s, cell, ',')) cells.push_back(cell);
        std::vector<double> row;
        for (std::size_t a : at) row.push_back(cells[a] == "NA" ? nan : std::stod(cells[a]));
        rows.push_back(row);
    }
    return rows;
}

// Rows with the scores of the REVERSED items as (c - x).
Rows reversed(Rows rows, const std::vector<std::size_t>& items, double c)
{
    for (auto& row : rows)
        for (std::size_t i : items) row[i] = c - row[i];
    return rows;
}

// All the columns of ROWS as one group.
GroupScores scale_scores(const Rows& rows, const std::vector<bool>& rev)
{
    std::vector<std::size_t> items(rows[0].size());
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = i;
    GroupScores g({items}, {rev});
    for (const auto& row : rows) g.add(row.data());
    return g;
}

// What the reference package reported for a group, item by item.
struct Reference {
    double raw_alpha, std_alpha, g6, average_r, median_r, signal_noise, ase, ci_lower, ci_upper, mean, sd;
    std::vector<double> raw_r, std_r, r_drop, alpha_drop, std_alpha_drop;
};

// The item-total correlations of scores (raw_r) come from the scores
// themselves: with missing scores they are not a function of the matrix.
void expect_matches(const GroupStatistics& g, const GroupScores& scores, const Reference& ref, double tol)
{
    const GroupScores::Score s = scores.score(0);
    EXPECT_NEAR(s.mean, ref.mean, tol * std::fabs(ref.mean));
    EXPECT_NEAR(s.sd, ref.sd, tol * ref.sd);
    EXPECT_NEAR(g.raw_alpha, ref.raw_alpha, tol);
    EXPECT_NEAR(g.std_alpha, ref.std_alpha, tol);
    EXPECT_NEAR(g.g6, ref.g6, tol);
    EXPECT_NEAR(g.average_r, ref.average_r, tol);
    EXPECT_NEAR(g.median_r, ref.median_r, tol);
    EXPECT_NEAR(g.signal_noise, ref.signal_noise, tol);
    EXPECT_NEAR(g.alpha_se, ref.ase, tol);
    EXPECT_NEAR(g.ci_lower, ref.ci_lower, tol);
    EXPECT_NEAR(g.ci_upper, ref.ci_upper, tol);
    ASSERT_EQ(g.items.size(), ref.raw_r.size());
    for (std::size_t i = 0; i < g.items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(scores.item_r(0, i), ref.raw_r[i], tol);
        EXPECT_NEAR(g.items[i].std_r, ref.std_r[i], tol);
        EXPECT_NEAR(g.items[i].r_drop, ref.r_drop[i], tol);
        EXPECT_NEAR(g.items[i].alpha_if_deleted, ref.alpha_drop[i], tol);
        EXPECT_NEAR(g.items[i].std_alpha_if_deleted, ref.std_alpha_drop[i], tol);
    }
}

// Six items scored 1-5 by 40 respondents, seven scores missing, q4
// reverse-keyed: simulated once in R (set.seed(18), one factor) and given to
// alpha(x, keys = "q4"). Its figures come from the pairwise covariances.
const Rows fixture = {
    {4, 3, 3, 1, 3, 4},   {5, 4, 4, 1, 4, 4},   {nan, 1, 2, 5, 1, 1}, {3, 4, 3, 3, 4, 4},   {3, 3, 3, 3, 1, 3},
    {4, 3, 3, 4, 4, 2},   {2, nan, 3, 4, nan, 2}, {4, 3, 5, 1, 4, 5}, {3, 3, 2, 4, 2, 4},   {4, 5, 4, 2, 3, 4},
    {1, 2, 1, 4, 2, 2},   {3, 3, 2, 2, 4, 4},   {2, 1, 1, 5, 2, 4},   {3, 3, 4, 2, 3, 2},   {2, 3, 1, nan, 5, 2},
    {3, 3, 4, 2, 3, 3},   {1, 3, 3, 3, 2, 1},   {3, 2, 2, 4, 4, 2},   {4, 4, 5, 1, 5, 5},   {4, 4, 2, 4, 3, 2},
    {1, 2, 3, 3, 2, 3},   {4, 4, 4, 2, 2, nan}, {1, 3, 3, 4, 2, 4},   {2, 4, 4, 3, 2, 3},   {3, 2, 2, 3, 2, 2},
    {2, 2, 2, 5, 1, 3},   {1, 2, 1, 4, 3, 3},   {3, 4, 3, 4, 2, 2},   {2, 3, 1, 3, 2, 2},   {1, 2, 3, 4, 1, 2},
    {2, 3, nan, 4, 2, 5}, {3, 3, 2, 1, 2, 5},   {3, 3, 4, 4, 3, 2},   {3, 4, 5, 3, 1, 2},   {1, 3, 1, 5, 2, 3},
    {4, 4, 2, 1, 1, 3},   {4, 5, 4, 2, 5, 4},   {1, 1, 2, 5, 3, nan}, {4, 3, 5, 2, 5, 3},   {4, 4, 1, 4, 4, 4},
};

TEST(Items, FixtureWithMissingAndAReversedItemMatchesTheReference)
{
    // Reflecting q4's row and column of the covariances is what reversing
    // its scores does to them.
    std::vector<double> c = pairwise_cov(fixture);
    for (std::size_t i = 0; i < 6; ++i)
        if (i != 3) c[3 * 6 + i] = -c[3 * 6 + i], c[i * 6 + 3] = -c[i * 6 + 3];
    const GroupStatistics g = analyse_group({6, nullptr, c.data(), 40});
    const Reference ref{0.806025220413114085, 0.808288151835375834, 0.801573554952309753, 0.412695278747697236,
                        0.441416343174578174, 4.216161700873564122, 0.047023650907964468, 0.69537422218710709,
                        0.88610232108763876,  2.851249999999999840, 0.848052801499443287,
                        {0.83294904533768443, 0.74918953086286422, 0.68265749687105770, 0.82687363837784600,
                         0.61452539237647075, 0.60624340935386933},
                        {0.80562527956697672, 0.75726393080054510, 0.68540441150001652, 0.82210152341658438,
                         0.62152766518549052, 0.59536751821480194},
                        {0.69300721767947704, 0.62702078095565084, 0.52703090753547421, 0.71781342068352905,
                         0.44263088056567440, 0.41314266629663160},
                        {0.74631063734717928, 0.76625844259353937, 0.78506066103048866, 0.73705468553317621,
                         0.80388176686621260, 0.80742510794841715},
                        {0.74891603203722412, 0.76503912965363763, 0.78716741708218607, 0.74317540578562635,
                         0.80520823894856153, 0.81219713190313569}};
    // The scale's mean and sd: q4 reversed about the smallest plus largest
    // score of the group (1 + 5).
    const GroupScores scores = scale_scores(fixture, {false, false, false, true, false, false});
    expect_matches(g, scores, ref, 1e-9);
    EXPECT_EQ(scores.score(0).n, 40);
    EXPECT_FALSE(g.singular);
}

TEST(Items, SatActAbilityGroupMatchesTheReference)
{
    // ACT, SATV, SATQ of satact.csv (13 SATQ scores missing), pairwise;
    // alpha() of the three columns.
    const Rows rows = read_columns(VORLAN_SOURCE_DIR "/examples/data/satact.csv", {"ACT", "SATV", "SATQ"});
    ASSERT_EQ(rows.size(), 700u);
    const std::vector<double> c = pairwise_cov(rows);
    const GroupStatistics g = analyse_group({3, nullptr, c.data(), 700});
    const Reference ref{0.614649949050611,  0.817273132447324,  0.751498151167535, 0.598535938227352,
                        0.58801343285542,   4.4726489508267,    0.0118802876994213, 0.562426681289520,
                        0.661585504290417,  415.188333333333,   71.1317990730848,
                        {0.635371858006322, 0.889997081738649, 0.908853423183488},
                        {0.837081468255999, 0.859877371676561, 0.870377450732166},
                        {0.633374756298714, 0.653548291660682, 0.655546248675803},
                        {0.7851935424291907, 0.0933666316922217, 0.0913351439733194},
                        {0.785330324758348, 0.740564809704548, 0.718816144169095}};
    expect_matches(g, scale_scores(rows, {false, false, false}), ref, 1e-9);
}

TEST(Items, CorrelationMatrixWithRespondentsMatchesTheReference)
{
    // The spatial tests of harman24.csv (145 children): psych's alpha() of the
    // matrix with n.obs = 145; the interval from its alpha.ci(alpha, 145, 4)
    // (alpha() itself takes the matrix's four rows for the interval's n).
    const std::vector<double> r = {1,     0.318, 0.403, 0.468, 0.318, 1,     0.317, 0.230,
                                   0.403, 0.317, 1,     0.305, 0.468, 0.230, 0.305, 1};
    const GroupStatistics g = analyse_group({4, r.data(), nullptr, 145});
    EXPECT_TRUE(std::isnan(g.raw_alpha));
    EXPECT_NEAR(g.std_alpha, 0.673430668976326086, 1e-12);
    EXPECT_NEAR(g.g6, 0.618540129945427619, 1e-12);
    EXPECT_NEAR(g.average_r, 0.340166666666666728, 1e-12);
    EXPECT_NEAR(g.median_r, 0.3175, 1e-12);
    EXPECT_NEAR(g.signal_noise, 2.062136903258398934, 1e-12);
    EXPECT_NEAR(g.alpha_se, 0.044359024260623735, 1e-12);
    EXPECT_NEAR(g.ci_lower, 0.57709921670599873, 1e-9);
    EXPECT_NEAR(g.ci_upper, 0.75234503074294035, 1e-9);
    const double drop[] = {0.54336734693877553, 0.65919282511210775, 0.60572337042925273, 0.61347517730496459};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(g.items[i].std_alpha_if_deleted, drop[i], 1e-12);
}

// Complete scores of K items, one factor, some items reverse-keyed.
Rows simulate(std::size_t n, std::size_t k, unsigned seed)
{
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> z;
    Rows rows(n, std::vector<double>(k));
    for (auto& row : rows) {
        const double f = z(gen);
        for (std::size_t i = 0; i < k; ++i) {
            const double load = i % 3 == 2 ? -0.6 : 0.4 + 0.1 * static_cast<double>(i % 4);
            row[i] = std::round(30 + 7 * (load * f + 0.8 * z(gen)) * (1 + static_cast<double>(i)));
        }
    }
    return rows;
}

double correlation(const std::vector<double>& x, const std::vector<double>& y)
{
    long double mx = 0, my = 0;
    for (std::size_t r = 0; r < x.size(); ++r) mx += x[r], my += y[r];
    mx /= x.size(), my /= y.size();
    long double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t r = 0; r < x.size(); ++r)
        sxy += (x[r] - mx) * (y[r] - my), sxx += (x[r] - mx) * (x[r] - mx), syy += (y[r] - my) * (y[r] - my);
    return static_cast<double>(sxy / std::sqrt(sxx * syy));
}

double variance(const std::vector<double>& x)
{
    long double m = 0, s = 0;
    for (double v : x) m += v;
    m /= x.size();
    for (double v : x) s += (v - m) * (v - m);
    return static_cast<double>(s / (x.size() - 1));
}

double alpha_of(const Rows& rows, const std::vector<std::size_t>& items, bool standardise)
{
    // From the variance of the total score, with the items as they are or
    // each scaled to unit variance.
    std::vector<double> total(rows.size(), 0.0);
    double sum_var = 0;
    for (std::size_t i : items) {
        std::vector<double> col;
        for (const auto& row : rows) col.push_back(row[i]);
        const double sd = standardise ? std::sqrt(variance(col)) : 1.0;
        for (std::size_t r = 0; r < rows.size(); ++r) total[r] += col[r] / sd;
        sum_var += variance(col) / (sd * sd);
    }
    const double k = static_cast<double>(items.size());
    return k / (k - 1) * (1 - sum_var / variance(total));
}

TEST(Items, CompleteScoresAgreeWithTheScoresThemselves)
{
    // Every figure recomputed from the respondents' scores: totals, rests,
    // standardised totals, and each item's regression on the others.
    const std::size_t n = 500, k = 7;
    const Rows raw = simulate(n, k, 18);
    const std::vector<std::size_t> rev = {2, 5};
    const Rows rows = reversed(raw, rev, 0);  // reflected scores: -x
    std::vector<double> c = pairwise_cov(raw);
    for (std::size_t i : rev)
        for (std::size_t j = 0; j < k; ++j)
            if (j != i) c[i * k + j] = -c[i * k + j], c[j * k + i] = -c[j * k + i];
    const GroupStatistics g = analyse_group({k, nullptr, c.data(), static_cast<std::int64_t>(n)});

    std::vector<std::size_t> all(k);
    for (std::size_t i = 0; i < k; ++i) all[i] = i;
    EXPECT_NEAR(g.raw_alpha, alpha_of(rows, all, false), 1e-12);
    EXPECT_NEAR(g.std_alpha, alpha_of(rows, all, true), 1e-12);

    std::vector<std::vector<double>> col(k), z(k);
    std::vector<double> total(n, 0.0), ztotal(n, 0.0);
    for (std::size_t i = 0; i < k; ++i) {
        for (const auto& row : rows) col[i].push_back(row[i]);
        long double m = 0;
        for (double v : col[i]) m += v;
        m /= n;
        const double sd = std::sqrt(variance(col[i]));
        for (std::size_t r = 0; r < n; ++r) {
            z[i].push_back(static_cast<double>((col[i][r] - m) / sd));
            total[r] += col[i][r];
            ztotal[r] += z[i][r];
        }
    }
    double rsum = 0, unexplained = 0;
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j < k; ++j) rsum += correlation(col[i], col[j]);
    for (std::size_t i = 0; i < k; ++i) {
        SCOPED_TRACE(i);
        std::vector<double> rest(n);
        for (std::size_t r = 0; r < n; ++r) rest[r] = total[r] - col[i][r];
        EXPECT_NEAR(g.items[i].raw_r, correlation(col[i], total), 1e-12);
        EXPECT_NEAR(g.items[i].std_r, correlation(col[i], ztotal), 1e-12);
        EXPECT_NEAR(g.items[i].r_drop, correlation(col[i], rest), 1e-12);
        std::vector<std::size_t> others;
        for (std::size_t j = 0; j < k; ++j)
            if (j != i) others.push_back(j);
        EXPECT_NEAR(g.items[i].alpha_if_deleted, alpha_of(rows, others, false), 1e-12);
        EXPECT_NEAR(g.items[i].std_alpha_if_deleted, alpha_of(rows, others, true), 1e-12);

        // The squared multiple correlation is the R^2 of the least-squares
        // regression of the standardised item on the others.
        Eigen::MatrixXd x(n, k - 1);
        Eigen::VectorXd y(n);
        for (std::size_t r = 0; r < n; ++r) {
            y[r] = z[i][r];
            for (std::size_t u = 0; u < others.size(); ++u) x(r, u) = z[others[u]][r];
        }
        const Eigen::VectorXd beta = x.colPivHouseholderQr().solve(y);
        const double r2 = 1 - (y - x * beta).squaredNorm() / y.squaredNorm();
        EXPECT_NEAR(g.smc[i], r2, 1e-12);
        unexplained += 1 - r2;
    }
    EXPECT_NEAR(g.g6, 1 - unexplained / rsum, 1e-12);

    const GroupScores scores = scale_scores(raw, {false, false, true, false, false, true, false});
    for (std::size_t i = 0; i < k; ++i) EXPECT_NEAR(scores.item_r(0, i), g.items[i].raw_r, 1e-12);
    const GroupScores::Score s = scores.score(0);
    double lo = raw[0][2], hi = lo;
    for (const auto& row : raw)
        for (std::size_t i = 0; i < k; ++i) lo = std::min(lo, row[i]), hi = std::max(hi, row[i]);
    std::vector<double> means;
    for (const auto& row : reversed(raw, rev, lo + hi)) {
        double m = 0;
        for (double v : row) m += v;
        means.push_back(m / static_cast<double>(k));
    }
    double mean = 0;
    for (double v : means) mean += v;
    EXPECT_NEAR(s.mean, mean / static_cast<double>(n), 1e-12 * std::fabs(s.mean));
    EXPECT_NEAR(s.sd, std::sqrt(variance(means)), 1e-12 * s.sd);
}

// A correlation matrix of order K with every off-diagonal entry R.
std::vector<double> equal(std::size_t k, double r)
{
    std::vector<double> m(k * k, r);
    for (std::size_t i = 0; i < k; ++i) m[i * k + i] = 1;
    return m;
}

TEST(Items, CorrelationMatrixInputAndSmallGroups)
{
    {  // No covariances, no respondents: standardised figures only, no interval.
        const std::vector<double> r = equal(4, 0.3);
        const GroupStatistics g = analyse_group({4, r.data(), nullptr, 0});
        EXPECT_NEAR(g.std_alpha, 4 * 0.3 / (1 + 3 * 0.3), 1e-15);
        EXPECT_NEAR(g.average_r, 0.3, 1e-15);
        EXPECT_NEAR(g.median_r, 0.3, 1e-15);
        EXPECT_NEAR(g.signal_noise, 4 * 0.3 / 0.7, 1e-14);
        EXPECT_TRUE(std::isnan(g.raw_alpha));
        EXPECT_TRUE(std::isnan(g.alpha_se) && std::isnan(g.ci_lower) && std::isnan(g.ci_upper));
        EXPECT_TRUE(std::isnan(g.items[0].raw_r) && std::isnan(g.items[0].alpha_if_deleted));
        EXPECT_NEAR(g.items[0].std_alpha_if_deleted, 3 * 0.3 / (1 + 2 * 0.3), 1e-15);
        EXPECT_NEAR(g.items[0].r_drop, 0.9 / std::sqrt(3 + 6 * 0.3), 1e-15);
    }
    {  // With n, the interval of the standardised alpha brackets it.
        const std::vector<double> r = equal(4, 0.3);
        const GroupStatistics g = analyse_group({4, r.data(), nullptr, 145});
        EXPECT_LT(g.ci_lower, g.std_alpha);
        EXPECT_GT(g.ci_upper, g.std_alpha);
        EXPECT_GT(g.alpha_se, 0);
    }
    {  // The median of an even number of correlations: the mean of the middle two.
        const std::vector<double> r = {1, .1, .2, .3, .1, 1, .4, .6, .2, .4, 1, .5, .3, .6, .5, 1};
        const GroupStatistics g = analyse_group({4, r.data(), nullptr, 0});
        EXPECT_NEAR(g.median_r, 0.35, 1e-15);
        EXPECT_NEAR(g.average_r, 2.1 / 6, 1e-15);
    }
    {  // Two items: lambda 6 is their correlation; nothing is left to drop to.
        const std::vector<double> r = equal(2, 0.5);
        const GroupStatistics g = analyse_group({2, r.data(), nullptr, 50});
        EXPECT_NEAR(g.g6, 0.5, 1e-15);
        EXPECT_NEAR(g.std_alpha, 2.0 / 3, 1e-15);
        EXPECT_NEAR(g.items[1].r_drop, 0.5, 1e-15);
        EXPECT_TRUE(std::isnan(g.items[1].std_alpha_if_deleted));
    }
    {  // One item: no alpha, no correlations among items.
        const std::vector<double> c = {4.0};
        const GroupStatistics g = analyse_group({1, nullptr, c.data(), 50});
        EXPECT_TRUE(std::isnan(g.raw_alpha) && std::isnan(g.std_alpha) && std::isnan(g.g6));
        EXPECT_TRUE(std::isnan(g.average_r) && std::isnan(g.alpha_se) && std::isnan(g.items[0].r_drop));
        EXPECT_EQ(g.items[0].raw_r, 1);
    }
}

TEST(Items, MatricesWithoutAProperInverse)
{
    {  // Two copies of one item: no inverse, every smc taken as 1.
        const std::vector<double> r = {1, 1, 0.4, 1, 1, 0.4, 0.4, 0.4, 1};
        const GroupStatistics g = analyse_group({3, r.data(), nullptr, 0});
        EXPECT_TRUE(g.singular);
        EXPECT_EQ(g.g6, 1);
    }
    {  // Indefinite (as pairwise deletion can give) but invertible: smc kept in [0, 1].
        const std::vector<double> r = {1, 0.9, 0.9, 0.9, 1, -0.5, 0.9, -0.5, 1};
        const GroupStatistics g = analyse_group({3, r.data(), nullptr, 0});
        EXPECT_FALSE(g.singular);
        for (double s : g.smc) EXPECT_TRUE(s >= 0 && s <= 1) << s;
    }
    {  // Every correlation 1: no signal-to-noise figure, not infinity.
        const std::vector<double> r = equal(3, 1);
        const GroupStatistics g = analyse_group({3, r.data(), nullptr, 10});
        EXPECT_TRUE(std::isnan(g.signal_noise));
        EXPECT_EQ(g.std_alpha, 1);
    }
}

TEST(Items, ReportGroupsFromScoresInMemory)
{
    // satact.csv's ability scores with SATQ wrongly marked reverse-keyed:
    // the group's figures are those of the reflected items, the scale
    // scores and item-total correlations come from the scores, and the
    // warnings name the mark.
    const std::vector<std::string> names = {"ACT", "SATV", "SATQ"};
    const Rows rows = read_columns(VORLAN_SOURCE_DIR "/examples/data/satact.csv", names);
    const std::vector<double> c = pairwise_cov(rows);
    std::vector<double> r(9), x;
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 3; ++i) r[j * 3 + i] = c[j * 3 + i] / std::sqrt(c[i * 4] * c[j * 4]);
    for (const auto& row : rows) x.insert(x.end(), row.begin(), row.end());
    Matrix m;
    m.names = names;
    m.r = r;
    const std::vector<Group> groups = {{"ability", {0, 1, 2}, {false, false, true}}};
    const Model md = run_model(m.r, m.names.size(), groups, 0, false, false);
    const std::vector<std::int64_t> answers = {700, 700, 687};
    ItemAnalysisInput in;
    in.names = &names;
    in.r = r.data();
    in.cov = c.data();
    in.respondents = 700;
    in.answers = &answers;
    in.scores = {x.data(), 700, 3};
    const ItemAnalysis a = analyse_items(in, groups, md);

    ASSERT_EQ(a.groups.size(), 1u);
    std::vector<double> flipped = c;
    for (std::size_t i = 0; i < 2; ++i) flipped[2 * 3 + i] = -c[2 * 3 + i], flipped[i * 3 + 2] = -c[i * 3 + 2];
    const GroupStatistics direct = analyse_group({3, nullptr, flipped.data(), 700});
    EXPECT_EQ(a.groups[0].raw_alpha, direct.raw_alpha);
    EXPECT_EQ(a.groups[0].items[2].r_drop, direct.items[2].r_drop);
    // The scale scores take the rows in sorted order, score by score, a
    // missing score after every number.
    Rows sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& u, const auto& v) {
        for (std::size_t i = 0; i < u.size(); ++i) {
            if (std::isnan(u[i]) != std::isnan(v[i])) return std::isnan(v[i]);
            if (!std::isnan(u[i]) && u[i] != v[i]) return u[i] < v[i];
        }
        return false;
    });
    const GroupScores scores = scale_scores(sorted, {false, false, true});
    EXPECT_EQ(a.score[0].mean, scores.score(0).mean);
    EXPECT_EQ(a.groups[0].items[2].raw_r, scores.item_r(0, 2));

    std::vector<std::string> kinds;
    for (const Warning& w : a.warnings) kinds.push_back(w.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"negative_alpha", "negative_item_rest", "negative_item_rest",
                                                "negative_item_rest"}));
    EXPECT_NE(a.warnings[3].message.find("marked reverse-keyed"), std::string::npos) << a.warnings[3].message;
}

}  // namespace
}  // namespace vorlan::analysis
