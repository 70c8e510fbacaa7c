// Pairwise-complete correlations streamed in blocks, held to a careful
// two-pass computation over each pair's complete rows.
#include "correlate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vorlan::analysis {
namespace {

using Rows = std::vector<std::vector<double>>;  // NaN for a missing score

// Means, then sums of centred products, in long double, over the rows
// that have both scores.
double two_pass(const Rows& rows, std::size_t i, std::size_t j, std::int64_t& count)
{
    long double si = 0, sj = 0;
    count = 0;
    for (const auto& row : rows)
        if (!std::isnan(row[i]) && !std::isnan(row[j])) si += row[i], sj += row[j], ++count;
    const long double mi = si / count, mj = sj / count;
    long double cij = 0, cii = 0, cjj = 0;
    for (const auto& row : rows) {
        if (std::isnan(row[i]) || std::isnan(row[j])) continue;
        const long double di = row[i] - mi, dj = row[j] - mj;
        cij += di * dj, cii += di * di, cjj += dj * dj;
    }
    return static_cast<double>(cij / std::sqrt(cii * cjj));
}

std::vector<double> streamed(const Rows& rows, std::int64_t& min_count,
                             PairwiseCorrelation::Problem::Kind expect = PairwiseCorrelation::Problem::none)
{
    PairwiseCorrelation c(rows[0].size());
    for (const auto& row : rows) {
        std::copy(row.begin(), row.end(), c.slot());
        c.commit();
    }
    std::vector<double> r;
    EXPECT_EQ(c.finish(r, min_count).kind, expect);
    return r;
}

void expect_two_pass(const Rows& rows, const char* what)
{
    const std::size_t n = rows[0].size();
    std::int64_t min_count = 0;
    const std::vector<double> r = streamed(rows, min_count);
    ASSERT_EQ(r.size(), n * n) << what;
    std::int64_t least = INT64_MAX;
    for (std::size_t j = 0; j < n; ++j) {
        EXPECT_EQ(r[j + j * n], 1.0) << what;
        for (std::size_t i = 0; i < j; ++i) {
            std::int64_t count = 0;
            const double want = two_pass(rows, i, j, count);
            least = std::min(least, count);
            EXPECT_NEAR(r[i + j * n], want, 1e-12) << what << ": items " << i << ", " << j;
            EXPECT_EQ(r[i + j * n], r[j + i * n]) << what;
        }
    }
    EXPECT_EQ(min_count, least) << what;
}

// Scores that share a factor, with gaps, offsets and fractions chosen per
// case: far from zero (where plain sums of squares lose digits), whole
// numbers (the 16-bit products) and whole numbers too large for them.
Rows make(std::size_t respondents, std::size_t items, double missing, double offset, double scale, bool whole,
          unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform;
    Rows rows(respondents, std::vector<double>(items));
    for (auto& row : rows) {
        const double f = normal(rng);
        for (std::size_t i = 0; i < items; ++i) {
            double v = offset + scale * (0.6 * f + 0.8 * normal(rng));
            if (whole) v = std::round(v);
            row[i] = uniform(rng) < missing ? NAN : v;
        }
    }
    return rows;
}

TEST(Correlate, AgreesWithTwoPasses)
{
    expect_two_pass(make(2000, 13, 0.1, 1e4, 1.0, false, 1), "far from zero, 10% missing");
    expect_two_pass(make(1500, 9, 0.02, 3, 1.2, true, 2), "small whole numbers");
    expect_two_pass(make(1200, 20, 0.3, -250, 400, true, 3), "whole numbers too large for 16 bits");
    expect_two_pass(make(700, 3, 0.0, 0.5, 1e-3, false, 4), "tiny spread, no gaps");
    expect_two_pass(make(5, 2, 0.0, 2, 1, true, 5), "a handful of rows");
    // Whole-number blocks and one with a fraction mix in one run.
    Rows mixed = make(3000, 11, 0.05, 2, 1.5, true, 6);
    mixed[1700][4] = 2.5;
    expect_two_pass(mixed, "one fraction among whole numbers");
    // An item's first score far out, in a row that lacks the other item:
    // the pair's own rows all sit far from a pivot taken from that score.
    Rows outlier = make(2000, 4, 0.0, 5, 1, false, 9);
    outlier[0][0] = 1e3;
    outlier[0][1] = NAN;
    expect_two_pass(outlier, "an outlier first, beside a gap");
}

// Items whose first scores come only in a later block, rows with many
// gaps, and empty rows.
TEST(Correlate, GapsEverywhere)
{
    Rows rows = make(900, 6, 0.0, 50, 10, false, 7);
    for (std::size_t k = 0; k < 400; ++k) rows[k][5] = NAN;              // item 6 starts late
    for (std::size_t k = 0; k < 900; k += 7) rows[k][1] = rows[k][2] = rows[k][3] = NAN;
    for (std::size_t k = 3; k < 900; k += 50) rows[k].assign(6, NAN);
    expect_two_pass(rows, "gaps");
}

TEST(Correlate, Problems)
{
    using P = PairwiseCorrelation::Problem;
    const struct {
        const char* what;
        Rows rows;
        P::Kind kind;
        std::size_t item, other;
        std::int64_t count;
    } cases[] = {
        {"constant item", {{1, 2}, {2, 2}, {3, 2}, {4, 2}}, P::constant, 1, 1, 4},
        {"constant fraction", {{1, 0.1}, {2, 0.1}, {3, 0.1}}, P::constant, 1, 1, 3},
        {"constant over a pair", {{1, 2}, {2, 2}, {3, 2}, {NAN, 5}}, P::constant, 1, 0, 3},
        {"too few for an item", {{1, 2}, {2, NAN}, {3, NAN}, {4, 5}}, P::too_few, 1, 1, 2},
        {"too few for a pair", {{1, NAN}, {2, NAN}, {3, 4}, {4, 5}, {NAN, 6}, {NAN, 7}}, P::too_few, 0, 1, 2},
    };
    for (const auto& c : cases) {
        PairwiseCorrelation correlation(c.rows[0].size());
        for (const auto& row : c.rows) {
            std::copy(row.begin(), row.end(), correlation.slot());
            correlation.commit();
        }
        std::vector<double> r;
        std::int64_t min_count = 0;
        const P p = correlation.finish(r, min_count);
        EXPECT_EQ(p.kind, c.kind) << c.what;
        EXPECT_EQ(p.item, c.item) << c.what;
        EXPECT_EQ(p.other, c.other) << c.what;
        EXPECT_EQ(p.count, c.count) << c.what;
        EXPECT_TRUE(r.empty()) << c.what;
    }
}

// Both product kernels against the plain sum, on a block whose order is
// not a multiple of the tiles.
TEST(Correlate, ProductKernels)
{
    const std::size_t rows = 37, items = 13, ld = 16;
    std::vector<double> x(rows * ld, 0.0);
    std::vector<std::int16_t> w(rows * ld, 0);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < items; ++i) {
            const auto v = static_cast<std::int16_t>((static_cast<int>(r * 31 + i * 17) % 4001) - 2000);
            x[r * ld + i] = v;
            w[i * rows + r] = v;
        }
    std::vector<double> pd(ld * ld, 0.5), pw(ld * ld, 0.5);
    add_products(x.data(), rows, ld, pd.data());
    add_products(w.data(), rows, rows, ld, pw.data());
    for (std::size_t i = 0; i < items; ++i)
        for (std::size_t j = i; j < items; ++j) {
            double want = 0.5;
            for (std::size_t r = 0; r < rows; ++r) want += x[r * ld + i] * x[r * ld + j];
            EXPECT_EQ(pd[i * ld + j], want) << i << ", " << j;
            EXPECT_EQ(pw[i * ld + j], want) << i << ", " << j;
        }
}

}  // namespace
}  // namespace vorlan::analysis
