// The bootstrap's parts: the generator's words and draws, the normal
// distribution it needs, the quantile of sorted values, and the intervals'
// properties (any number of threads, another seed, what has none).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <boost/math/distributions/normal.hpp>

#include "items/bootstrap.h"
#include "run/core.h"
#include "stats/normal.h"
#include "stats/resample.h"
#include "util/errors.h"

#if __has_include(<Random123/philox.h>)
#include <Random123/philox.h>
// The comparison with the reference implementation is compiled only where its header is found; the
// known answers below are checked in every build.
#define VORLAN_HAVE_RANDOM123 1
#endif

namespace vorlan::analysis {
namespace {

TEST(Bootstrap, GeneratorWordsArePhilox4x32_10)
{
    // Known answers of Philox4x32-10: counter 0, key 0; resample b sets the
    // counter's upper words, the seed the key.
    Draws zero(0, 0);
    // Each call to word() moves the stream on, so the four words of the first block must be asked
    // for in this order.
    for (std::uint32_t w : {0x6627e8d5u, 0xe169c58du, 0xbc57ac4cu, 0x9b00dbd8u}) EXPECT_EQ(zero.word(), w);
    // Every word of this counter and key is different and nonzero, so swapped words would show;
    // the all-zero case above cannot show that.
    const auto pi = philox4x32_10({0x243f6a88u, 0x85a308d3u, 0x13198a2eu, 0x03707344u}, {0xa4093822u, 0x299f31d0u});
    EXPECT_EQ(pi, (std::array<std::uint32_t, 4>{0xd16cfe09u, 0x94fdccebu, 0x5001e420u, 0x24126ea1u}));
    EXPECT_NE(Draws(1, 0).word(), Draws(2, 0).word());
    EXPECT_NE(Draws(1, 0).word(), Draws(1, 1).word());
}

#ifdef VORLAN_HAVE_RANDOM123
// Word for word Random123's philox4x32, over keys and counters with every
// part set, the counter's block part past 2^32 included.
TEST(Bootstrap, GeneratorIsRandom123s)
{
    r123::Philox4x32 reference;
    // The 64-bit seed is split into two key words, low half first: 0x123456789abcdef0 gives
    // 0x9abcdef0, then 0x12345678. The other values fill one half or both.
    const std::uint64_t seeds[] = {0, 1, 0xffffffffull, 0x123456789abcdef0ull, ~0ull};
    const std::uint64_t resamples[] = {0, 7, 0x100000000ull, ~0ull};
    for (std::uint64_t s : seeds)
        for (std::uint64_t b : resamples) {
            // One stream serves all five blocks, so the 20 words also check that the block counter
            // goes up by one after every fourth word.
            Draws d(s, b);
            const r123::Philox4x32::key_type key = {{static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(s >> 32)}};
            for (std::uint32_t block = 0; block < 5; ++block) {
                const r123::Philox4x32::ctr_type ctr = {
                    {block, 0, static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32)}};
                const auto want = reference(ctr, key);
                for (int w = 0; w < 4; ++w) EXPECT_EQ(d.word(), want.v[w]) << s << " " << b << " " << block;
            }
            // A stream would need 2^34 words to reach block 2^32, so the block function is called
            // directly. 0x100000000 splits into low word 0 and high word 1, which shows whether
            // the upper half reaches the second counter word.
            for (std::uint64_t high : {0x100000000ull, 0xfffffffffull}) {
                const auto ours = philox4x32_10({static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32),
                                                 static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32)},
                                                {static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(s >> 32)});
                const auto want = reference({{static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32),
                                              static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32)}},
                                            key);
                for (int w = 0; w < 4; ++w) EXPECT_EQ(ours[w], want.v[w]);
            }
        }
}
#endif

TEST(Bootstrap, DrawsAreWithinRange)
{
    Draws d(7, 3);
    // The bound itself is excluded, so n = 1 can only give 0. For 0x80000001, a raw word would be
    // out of range about half the time.
    for (std::uint32_t n : {1u, 2u, 3u, 1000u, 0x80000001u, 0xffffffffu})
        for (int k = 0; k < 200; ++k) EXPECT_LT(d.below(n), n);
    // A draw among 3: each value about a third of the time.
    int counts[3] = {0, 0, 0};
    for (int k = 0; k < 30000; ++k) ++counts[d.below(3)];
    // The standard deviation of a count is sqrt(30000 * 1/3 * 2/3), about 82, so 400 is nearly
    // five of them. Seed and resample are fixed, so the counts are the same on every run.
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
}

TEST(Bootstrap, NormalAgainstBoost)
{
    const boost::math::normal_distribution<long double> nd;
    for (double z : {-8.5, -5.0, -3.0, -2.999, -1.96, -0.5, 0.0, 1e-9, 0.3, 1.644853, 2.9999, 3.0, 4.2, 7.9}) {
        const auto want = static_cast<double>(boost::math::cdf(nd, static_cast<long double>(z)));
        // Near 1 the relative part rules, allowing about 1e-14. In the lower tail the fixed 2e-16
        // does: at -5 the value is only about 2.9e-7.
        EXPECT_NEAR(normal::cdf(z), want, 2e-16 + 1e-14 * want) << z;
    }
    for (double p : {1e-12, 1e-6, 0.0005, 0.025, 0.05, 0.3, 0.5, 0.7, 0.95, 0.975, 0.9995, 1 - 1e-9}) {
        const auto want = static_cast<double>(boost::math::quantile(nd, static_cast<long double>(p)));
        // The tolerance is relative for quantiles beyond 1 in size and absolute below; a purely
        // relative one would shrink to zero at p = 0.5, where the quantile is 0.
        EXPECT_NEAR(normal::quantile(p), want, 1e-13 * std::fmax(1.0, std::fabs(want))) << p;
    }
    EXPECT_EQ(normal::quantile(0.0), -INFINITY);
    EXPECT_EQ(normal::quantile(1.0), INFINITY);
    // A probability outside 0 to 1 gives NaN instead of throwing. NaN is unequal to itself, hence
    // isnan.
    EXPECT_TRUE(std::isnan(normal::quantile(1.5)));
    EXPECT_TRUE(std::isnan(normal::cdf(NAN)));
}

TEST(Bootstrap, SortedQuantile)
{
    const double v[] = {1, 2, 4, 8};
    const struct {
        // The quantile interpolates linearly at position (n - 1) * p, counted from 0. For p = 0.9
        // that is 2.7, so 4 + 0.7 * (8 - 4) = 6.8; for p = 0.25 it is 0.75, so 1 + 0.75 * (2 - 1)
        // = 1.75.
        double p, want;
    } cases[] = {{0, 1}, {1, 8}, {0.5, 3}, {1.0 / 3, 2}, {0.25, 1.75}, {0.9, 6.8}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(sorted_quantile(v, 4, c.p), c.want) << c.p;
    EXPECT_EQ(sorted_quantile(v, 1, 0.7), 1);
}

// Scores of N respondents on five items, two groups; some missing.
std::vector<double> fixture(std::size_t n, bool gaps)
{
    std::vector<double> x(n * 5);
    std::uint32_t s = 12345;
    // Unsigned wraparound is part of this generator, and the shift binds before the mask. Each
    // call changes s, so adding or reordering calls changes all data after that point.
    const auto next = [&] { return (s = s * 1103515245u + 12345u) >> 16 & 0x7fff; };
    for (std::size_t r = 0; r < n; ++r) {
        // This term is shared by the respondent's five answers, which makes the items correlate.
        const double f = static_cast<double>(next() % 5);
        for (std::size_t i = 0; i < 5; ++i) {
            // The sum runs from 0 to 6 and is clamped to 1 to 5: 4 + 2 becomes 5, 0 + 0 becomes 1.
            double v = std::fmin(5, std::fmax(1, f + static_cast<double>(next() % 3)));
            // Without gaps the && skips the draw, so the two fixtures differ in their scores too,
            // not just in what is missing.
            if (gaps && next() % 17 == 0) v = NAN;
            x[r * 5 + i] = v;
        }
    }
    return x;
}

std::vector<GroupIntervals> run(const std::vector<double>& x, std::size_t n, std::uint64_t seed, unsigned threads,
                                std::vector<Warning>& warnings)
{
    // The tests index results by this order: 0 is "a", 1 the single item, 2 is "b". Items are
    // column numbers from 0.
    const std::vector<Group> groups = {{"a", {0, 1, 2}, {false, true, false}}, {"one", {3}, {false}},
                                       {"b", {3, 4}, {false, false}}};
    BootstrapOptions o;
    o.resamples = 300;
    o.seed = seed;
    o.niter = 10;
    o.threads = threads;
    return bootstrap_intervals(ScoresView{x.data(), static_cast<std::int64_t>(n), 5}, groups, o, warnings);
}

TEST(Bootstrap, SameBitsAtAnyThreadsOtherWithAnotherSeed)
{
    for (bool gaps : {false, true}) {
        const std::vector<double> x = fixture(150, gaps);
        std::vector<Warning> w1, w8, w2;
        const auto one = run(x, 150, 9, 1, w1), eight = run(x, 150, 9, 8, w8), other = run(x, 150, 10, 8, w2);
        for (std::size_t g : {0u, 2u})
            for (std::size_t c = 0; c < coefficients; ++c) {
                const Interval &a = one[g][c], &b = eight[g][c];
                // Two items have no one-factor model.
                if (g == 2 && c == static_cast<std::size_t>(Coefficient::omega_total)) {
                    EXPECT_EQ(a.method, Interval::none);
                    continue;
                }
                EXPECT_EQ(a.method, Interval::bca) << g << coefficient_name(c);
                // memcmp compares the bit patterns, so a difference in the last bit fails, as
                // would sums taken in an order that depends on the threads.
                EXPECT_EQ(std::memcmp(&a.lower, &b.lower, sizeof(double)), 0);
                EXPECT_EQ(std::memcmp(&a.upper, &b.upper, sizeof(double)), 0);
                EXPECT_EQ(std::memcmp(&a.percentile_lower, &b.percentile_lower, sizeof(double)), 0);
                EXPECT_NE(a.lower, other[g][c].lower) << g << coefficient_name(c);
                EXPECT_LT(a.lower, a.upper);
                EXPECT_LT(a.percentile_lower, a.percentile_upper);
            }
        // A group of one item has no interval.
        for (const Interval& it : one[1]) EXPECT_EQ(it.method, Interval::none);
    }
}

TEST(Bootstrap, ResamplesWithoutAFigureAreWarnedOf)
{
    // Three respondents answer the second item differently, the rest the
    // same: some resamples leave it without variance.
    std::vector<double> x = fixture(40, false);
    // Respondents 0 and 1 score 1 and the other 38 score 3. A resample of 40 misses both with
    // chance 0.95^40, about 13%, so some 39 of the 300 have a constant item.
    for (std::size_t r = 0; r < 40; ++r) x[r * 5 + 4] = r < 2 ? 1 : 3;
    std::vector<Warning> warnings;
    const auto iv = run(x, 40, 1, 0, warnings);
    bool said = false;
    // Other warnings may be present; the one sought must name "b" alone, the only group that uses
    // the changed column.
    for (const Warning& w : warnings) said = said || (w.kind == "bootstrap_resamples" && w.groups == std::vector<std::string>{"b"});
    EXPECT_TRUE(said);
    EXPECT_LT(iv[2][static_cast<std::size_t>(Coefficient::raw_alpha)].resamples, 300);
}

TEST(Bootstrap, OptionsAndInputsRefused)
{
    const double r[] = {1, 0.5, 0.5, 1};
    const Input m = from_matrix(r, 2, {}, {});
    RunOptions o = parse_run_options(R"({"groups": "g=1-2", "bootstrap": 100})", Analysis::report);
    // The options parse without error; the refusal comes when they meet a correlation matrix,
    // which has no respondents to resample.
    EXPECT_THROW(run(m, Analysis::report, o), DataError);
    // The first two cases give a seed or level without a bootstrap. A level must lie strictly
    // between 0 and 1, so both ends are refused.
    const struct {
        const char* options;
    } refused[] = {{R"({"groups": "g=1-2", "seed": 3})"},
                   {R"({"groups": "g=1-2", "level": 0.9})"},
                   {R"({"groups": "g=1-2", "bootstrap": 100, "level": 1})"},
                   {R"({"groups": "g=1-2", "bootstrap": 100, "level": 0})"},
                   {R"({"groups": "g=1-2", "bootstrap": -1})"},
                   {R"({"groups": "g=1-2", "bootstrap": 2.5})"},
                   {R"({"groups": "g=1-2", "bootstrap": 100, "seed": -1})"},
                   {R"({"groups": "g=1-2", "bootstrap": 100, "level": "high"})"}};
    for (const auto& c : refused) EXPECT_ANY_THROW(parse_run_options(c.options, Analysis::report)) << c.options;
    EXPECT_ANY_THROW(parse_run_options(R"({"bootstrap": 10})", Analysis::order));
    const RunOptions big = parse_run_options(R"({"groups": "g=1-2", "bootstrap": 10, "seed": 18446744073709551615})",
                                             Analysis::model);
    // This is 2^64 - 1, the largest seed. Passing through a double would round it to 2^64, so it
    // must be read as an integer throughout.
    EXPECT_EQ(big.seed.value(), 18446744073709551615ull);
    // A seed that came as a floating-point number is refused past 2^53 with
    // the range its front end can give.
    const struct {
        const char* options;
        const char* says;
    } inexact[] = {
        {R"({"groups": "g=1-2", "bootstrap": 10, "seed": 18446744073709551616})", "outside 0 to 18446744073709551615"},
        {R"({"groups": "g=1-2", "bootstrap": 10, "seed": 1e17})", "give the seed as an integer"},
        {R"({"groups": "g=1-2", "bootstrap": 10, "seed": 1e17, "front_end": "r"})", "exact up to 2^53"},
    };
    // The first seed is 2^64, one past the range. 1e17 is within it, but doubles there are 16
    // apart, so the seed meant may have been rounded.
    for (const auto& c : inexact) {
        try {
            parse_run_options(c.options, Analysis::report);
            // Reached only when parsing did not throw; it records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.options;
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace vorlan::analysis
