// Pairwise-complete correlations streamed in blocks, held to a careful
// two-pass computation over each pair's complete rows.
#include "stats/correlate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace vorlan::analysis {
namespace {

using Rows = std::vector<std::vector<double>>;  // NaN for a missing score

// Means, then sums of centred products, in long double, over the rows
// that have both scores: the correlation, and the covariance in COV.
double two_pass(const Rows& rows, std::size_t i, std::size_t j, std::int64_t& count, double& cov)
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
    cov = static_cast<double>(cij / (count - 1));
    return static_cast<double>(cij / std::sqrt(cii * cjj));
}

PairwiseResult streamed(const Rows& rows, unsigned threads = 1, std::size_t block_rows = 0)
{
    PairwiseCorrelation c(rows[0].size(), threads, block_rows);
    for (const auto& row : rows) {
        std::copy(row.begin(), row.end(), c.slot());
        c.commit();
    }
    PairwiseResult result;
    EXPECT_EQ(c.finish(result).kind, PairwiseCorrelation::Problem::none);
    return result;
}

// Within 1e-12 of the largest of the value, SCALE and 1.
void expect_close(double got, double want, const std::string& what, double scale = 0)
{
    EXPECT_NEAR(got, want, 1e-12 * std::max({1.0, std::fabs(want), scale})) << what;
}

void expect_two_pass(const Rows& rows, const char* what, std::size_t block_rows = 0)
{
    const std::size_t n = rows[0].size();
    const PairwiseResult r = streamed(rows, 1, block_rows);
    ASSERT_EQ(r.correlations.size(), n * n) << what;
    std::int64_t least = INT64_MAX;
    for (std::size_t j = 0; j < n; ++j) {
        const std::string item = std::string(what) + ": item " + std::to_string(j);
        EXPECT_EQ(r.correlations[j + j * n], 1.0) << item;
        // The item's own statistics, directly.
        std::int64_t count = 0;
        double cov = 0;
        two_pass(rows, j, j, count, cov);
        long double sum = 0;
        double low = INFINITY, high = -INFINITY;
        std::map<double, std::int64_t> seen;
        for (const auto& row : rows)
            if (!std::isnan(row[j])) sum += row[j], low = std::min(low, row[j]), high = std::max(high, row[j]), ++seen[row[j]];
        const ItemStats& s = r.items[j];
        EXPECT_EQ(s.n, count) << item;
        EXPECT_EQ(s.missing, static_cast<std::int64_t>(rows.size()) - count) << item;
        expect_close(s.mean, static_cast<double>(sum / count), item + " mean");
        expect_close(s.sd, std::sqrt(cov), item + " sd");
        EXPECT_EQ(s.min, low) << item;
        EXPECT_EQ(s.max, high) << item;
        if (seen.size() <= 10)
            EXPECT_EQ(s.frequencies, (std::vector<std::pair<double, std::int64_t>>(seen.begin(), seen.end()))) << item;
        else
            EXPECT_TRUE(s.frequencies.empty()) << item;
        expect_close(r.covariances[j + j * n], cov, item + " variance");
        EXPECT_EQ(r.counts[j + j * n], count) << item;
        for (std::size_t i = 0; i < j; ++i) {
            const std::string pair = std::string(what) + ": items " + std::to_string(i) + ", " + std::to_string(j);
            const double want = two_pass(rows, i, j, count, cov);
            least = std::min(least, count);
            EXPECT_NEAR(r.correlations[i + j * n], want, 1e-12) << pair;
            // A covariance to the scale of its items' spreads.
            const double spread = std::sqrt(r.covariances[i + i * n] * r.covariances[j + j * n]);
            expect_close(r.covariances[i + j * n], cov, pair + " covariance", spread);
            EXPECT_EQ(r.counts[i + j * n], count) << pair;
            EXPECT_EQ(r.correlations[i + j * n], r.correlations[j + i * n]) << pair;
            EXPECT_EQ(r.covariances[i + j * n], r.covariances[j + i * n]) << pair;
            EXPECT_EQ(r.counts[i + j * n], r.counts[j + i * n]) << pair;
        }
    }
    EXPECT_EQ(r.min_count, n == 1 ? r.items[0].n : least) << what;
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

// Each case in blocks of the default length (one block, at these sizes)
// and in blocks of 64 rows.
TEST(Correlate, AgreesWithTwoPasses)
{
    // Whole-number blocks and one with a fraction mix in one run.
    Rows mixed = make(3000, 11, 0.05, 2, 1.5, true, 6);
    mixed[1700][4] = 2.5;
    // An item's first score far out, in a row that lacks the other item:
    // the pair's own rows all sit far from a pivot taken from that score.
    Rows outlier = make(2000, 4, 0.0, 5, 1, false, 9);
    outlier[0][0] = 1e3;
    outlier[0][1] = NAN;
    // Items whose first scores come only in a later block, rows with many
    // gaps, and empty rows.
    Rows gaps = make(900, 6, 0.0, 50, 10, false, 7);
    for (std::size_t k = 0; k < 400; ++k) gaps[k][5] = NAN;
    for (std::size_t k = 0; k < 900; k += 7) gaps[k][1] = gaps[k][2] = gaps[k][3] = NAN;
    for (std::size_t k = 3; k < 900; k += 50) gaps[k].assign(6, NAN);
    // Rating-scale answers, with values beside the bins of the tally: a
    // fraction, one far out, and an item with eleven distinct values.
    Rows ratings = make(2500, 5, 0.03, 3, 1.1, true, 10);
    for (auto& row : ratings) row[0] = std::clamp(row[0], 1.0, 5.0);
    ratings[10][1] = 3.5;
    ratings[20][1] = 1000;
    for (std::size_t k = 0; k < 11; ++k) ratings[30 + k][2] = 100.0 * k;
    // Scores around 0, some of them -0 (which the shift must not take for
    // a gap), with gaps.
    Rows zeros = make(1500, 7, 0.05, 0, 1, true, 16);
    for (std::size_t k = 0; k < zeros.size(); k += 3)
        for (double& v : zeros[k])
            if (v == 0) v = -0.0;
    const struct {
        const char* what;
        Rows rows;
    } cases[] = {
        {"zeros and negative zeros", zeros},
        {"far from zero, 10% missing", make(2000, 13, 0.1, 1e4, 1.0, false, 1)},
        {"small whole numbers", make(1500, 9, 0.02, 3, 1.2, true, 2)},
        {"whole numbers up to the 16-bit products' limit", make(1200, 20, 0.3, -250, 100, true, 3)},
        {"whole numbers too large for 16 bits", make(1200, 20, 0.3, -250, 400, true, 3)},
        {"tiny spread, no gaps", make(700, 3, 0.0, 0.5, 1e-3, false, 4)},
        {"a handful of rows", make(5, 2, 0.0, 2, 1, true, 5)},
        {"one item", make(50, 1, 0.1, 2, 1, true, 8)},
        {"one fraction among whole numbers", mixed},
        {"an outlier first, beside a gap", outlier},
        {"gaps", gaps},
        {"ratings", ratings},
    };
    for (const auto& c : cases) {
        expect_two_pass(c.rows, c.what);
        expect_two_pass(c.rows, c.what, 64);
    }
}

// Rows of 70 items (enough to bring in the helpers), in blocks of 1000
// rows; every result at 2, 3, 4, 7 and all threads has the bits of one
// thread's.
std::vector<std::uint64_t> bits(const std::vector<double>& v)
{
    std::vector<std::uint64_t> out;
    for (double x : v) out.push_back(std::bit_cast<std::uint64_t>(x));
    return out;
}

// Every result and item statistic of R and WANT, bit for bit.
void expect_same_bits(const PairwiseResult& r, const PairwiseResult& want, const std::string& what)
{
    const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
    EXPECT_EQ(bits(r.correlations), bits(want.correlations)) << what;
    EXPECT_EQ(bits(r.covariances), bits(want.covariances)) << what;
    EXPECT_EQ(r.counts, want.counts) << what;
    EXPECT_EQ(r.min_count, want.min_count) << what;
    ASSERT_EQ(r.items.size(), want.items.size()) << what;
    for (std::size_t i = 0; i < r.items.size(); ++i) {
        const ItemStats &a = r.items[i], &b = want.items[i];
        EXPECT_TRUE(same(a.mean, b.mean) && same(a.sd, b.sd) && same(a.min, b.min) && same(a.max, b.max))
            << what << ": item " << i;
        EXPECT_EQ(a.frequencies, b.frequencies) << what << ": item " << i;
        EXPECT_EQ(a.n, b.n) << what << ": item " << i;
    }
}

TEST(Correlate, SameBitsOnAnyNumberOfThreads)
{
    Rows ratings = make(7300, 70, 0.02, 3, 1.2, true, 11);  // the 16-bit products
    Rows fractions = make(5100, 70, 0.05, 10, 2.5, false, 12);
    Rows complete = make(4000, 70, 0.0, 3, 1.2, true, 13);
    Rows mixed = make(6500, 70, 0.01, 3, 1.2, true, 14);   // one block in doubles
    mixed[2500][7] = 0.5;
    for (const Rows* rows : {&ratings, &fractions, &complete, &mixed}) {
        const PairwiseResult one = streamed(*rows, 1, 1000);
        for (unsigned threads : {2u, 3u, 4u, 7u, 0u}) {
            PairwiseCorrelation c(70, threads, 1000);
            const unsigned want = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
            for (const auto& row : *rows) {
                std::copy(row.begin(), row.end(), c.slot());
                c.commit();
            }
            PairwiseResult r;
            ASSERT_EQ(c.finish(r).kind, PairwiseCorrelation::Problem::none);
            EXPECT_EQ(c.threads(), want);
            expect_same_bits(r, one, std::to_string(threads) + " threads");
        }
    }
}

// Rows turned into 16-bit scores as they come (commit() does it) give the
// bits of the same rows taken from their doubles (committed in batches,
// never turned): whole blocks, and the blocks and items that must not be
// taken from 16 bits.
TEST(Correlate, RowsTurnedAsTheyComeGiveTheSameBits)
{
    const std::size_t block = 64;
    Rows base = make(64 * 9 + 17, 70, 0.03, 3, 1.2, true, 21);
    for (auto& row : base)
        for (auto& v : row) v += 0.0;  // no -0 from the rounding: such a score leaves its block to the doubles
    Rows late = base;  // item 3 has no score before the second block
    for (std::size_t r = 0; r < block + 5; ++r) late[r][3] = NAN;
    // Item 5's sum is not whole after the second block and grows through
    // many powers of two in the third, where adding its rows one at a
    // time rounds differently from adding their whole sum once.
    Rows fraction = base;
    for (std::size_t r = 0; r < 3 * block; ++r) fraction[r][5] = r < 2 * block ? 3.0 : 5003.0 - static_cast<double>(r % 3);
    fraction[0][5] = 2;
    fraction[1][5] = 4;
    fraction[block + 3][5] = 589.3847733;
    Rows later_fraction = base;  // a block in doubles among whole ones
    later_fraction[5 * block + 1][40] = 3.5;
    Rows wide = base;  // beyond what 16-bit products take at this block length
    wide[4 * block + 2][9] = 7000;
    wide[6 * block][9] = -7000;
    Rows zeros = make(64 * 6, 70, 0.03, 0, 1.0, true, 22);  // -0 and +0 scores
    for (std::size_t r = 0; r < zeros.size(); r += 3)
        for (auto& v : zeros[r])
            if (v == 0) v = -0.0;
    const struct {
        const char* what;
        const Rows& rows;
    } cases[] = {{"whole", base},         {"an item first answered late", late}, {"a fraction early", fraction},
                 {"a fraction later", later_fraction}, {"scores beyond 16 bits", wide}, {"signed zeros", zeros}};
    for (const auto& c : cases)
        for (const unsigned threads : {1u, 4u}) {
            const std::string what = std::string(c.what) + ", " + std::to_string(threads) + " threads";
            const std::size_t n = c.rows[0].size();
            PairwiseCorrelation doubles(n, threads, block);
            for (std::size_t r = 0; r < c.rows.size();) {
                const std::size_t k = std::min(doubles.room(), c.rows.size() - r);
                for (std::size_t i = 0; i < k; ++i) std::copy(c.rows[r + i].begin(), c.rows[r + i].end(), doubles.slot(i));
                doubles.commit(k);
                r += k;
            }
            PairwiseResult want;
            ASSERT_EQ(doubles.finish(want).kind, PairwiseCorrelation::Problem::none) << what;
            expect_same_bits(streamed(c.rows, threads, block), want, what);
        }
}

TEST(Correlate, Problems)
{
    using P = PairwiseCorrelation::Problem;
    // An item on its own stops the reading.
    const struct {
        const char* what;
        Rows rows;
        P::Kind kind;
        std::int64_t count;
    } problems[] = {
        {"constant item", {{1, 2}, {2, 2}, {3, 2}, {4, 2}}, P::constant, 4},
        {"constant fraction", {{1, 0.1}, {2, 0.1}, {3, 0.1}}, P::constant, 3},
        {"too few for an item", {{1, 2}, {2, NAN}, {3, NAN}, {4, 5}}, P::too_few, 2},
    };
    for (const auto& c : problems) {
        PairwiseCorrelation correlation(c.rows[0].size());
        for (const auto& row : c.rows) {
            std::copy(row.begin(), row.end(), correlation.slot());
            correlation.commit();
        }
        std::vector<double> r;
        std::int64_t min_count = 0;
        const P p = correlation.finish(r, min_count);
        EXPECT_EQ(p.kind, c.kind) << c.what;
        EXPECT_EQ(p.item, 1u) << c.what;
        EXPECT_EQ(p.other, 1u) << c.what;
        EXPECT_EQ(p.count, c.count) << c.what;
        EXPECT_TRUE(r.empty()) << c.what;
    }
    // A pair is a gap of the result: no correlation, its count as counted.
    const struct {
        const char* what;
        Rows rows;
        std::size_t item, other;
        std::int64_t count;
        bool constant;
    } gaps[] = {
        {"constant over a pair", {{1, 2}, {2, 2}, {3, 2}, {NAN, 5}}, 1, 0, 3, true},
        {"too few for a pair", {{1, NAN}, {2, NAN}, {3, 4}, {4, 5}, {NAN, 6}, {NAN, 7}}, 0, 1, 2, false},
    };
    for (const auto& c : gaps) {
        PairwiseCorrelation correlation(c.rows[0].size());
        for (const auto& row : c.rows) {
            std::copy(row.begin(), row.end(), correlation.slot());
            correlation.commit();
        }
        PairwiseResult out;
        EXPECT_EQ(correlation.finish(out).kind, P::none) << c.what;
        ASSERT_EQ(out.gaps.size(), 1u) << c.what;
        EXPECT_EQ(out.gaps[0].item, c.item) << c.what;
        EXPECT_EQ(out.gaps[0].other, c.other) << c.what;
        EXPECT_EQ(out.gaps[0].count, c.count) << c.what;
        EXPECT_EQ(out.gaps[0].constant, c.constant) << c.what;
        EXPECT_TRUE(std::isnan(out.correlations[2]) && std::isnan(out.correlations[1])) << c.what;
        EXPECT_TRUE(std::isnan(out.covariances[2])) << c.what;
        EXPECT_EQ(out.counts[2], c.count) << c.what;
        EXPECT_EQ(out.min_count, c.count) << c.what;
    }
}

// Pairs without a correlation are listed in column order, whatever the
// number of threads: here (40, 98) before (5, 99), which lie in the same
// tiles of the pairs, then (98, 99), which share no respondent; with items
// left out, by their places among the rest.
TEST(Correlate, GapsInColumnOrder)
{
    const std::size_t items = 100, rows = 200;
    const auto answered = [](std::size_t item, std::size_t row) {
        switch (item) {
        case 98: return row < 100;
        case 40: return row >= 98;
        case 99: return row >= 100;
        case 5: return row < 102;
        default: return true;
        }
    };
    for (const bool dropping : {false, true})
        for (const unsigned threads : {1u, 4u}) {
            PairwiseCorrelation correlation(items, threads, 64);
            for (std::size_t r = 0; r < rows; ++r) {
                double* slot = correlation.slot();
                for (std::size_t i = 0; i < items; ++i)
                    slot[i] = answered(i, r) ? static_cast<double>(1 + ((r * 73856093u) ^ (i * 19349663u)) / 8 % 5)
                                             : NAN;
                correlation.commit();
            }
            std::vector<bool> drop(items, false);
            if (dropping) drop[2] = drop[50] = true;
            PairwiseResult out;
            ASSERT_EQ(correlation.finish(out, drop).kind, PairwiseCorrelation::Problem::none);
            const std::size_t shift = dropping ? 1 : 0;
            ASSERT_EQ(out.gaps.size(), 3u) << threads;
            EXPECT_EQ(out.gaps[0].item, 40u - shift) << threads;
            EXPECT_EQ(out.gaps[0].other, 98u - 2 * shift) << threads;
            EXPECT_EQ(out.gaps[0].count, 2) << threads;
            EXPECT_EQ(out.gaps[1].item, 5u - shift) << threads;
            EXPECT_EQ(out.gaps[1].other, 99u - 2 * shift) << threads;
            EXPECT_EQ(out.gaps[2].item, 98u - 2 * shift) << threads;
            EXPECT_EQ(out.gaps[2].count, 0) << threads;
            EXPECT_EQ(out.min_count, 0) << threads;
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
