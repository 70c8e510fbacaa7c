// The statistics of the scale scores from their sums: the same bits in any
// order of the rows and of the merges of parts, through bytes too, for
// decimal scores; equal to a two-pass computation of the same definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "items/scale_scores.h"
#include "util/bytes.h"

namespace vorlan::analysis {
namespace {

constexpr std::size_t items = 5;
// The second group lists its items out of column order and shares item 1 with the first, so a
// position u within a group is not a column of the data: the column is groups[g][u], while
// keys[g][u] goes by position.
const std::vector<std::vector<std::size_t>> groups = {{0, 1, 2}, {4, 3, 1}};
const std::vector<std::vector<bool>> keys = {{false, true, false}, {false, false, true}};

// ROWS respondents: 1..5 plus STEP times a small count, about a shared
// trait, with some answers missing (one respondent none of the first group).
std::vector<double> fixture(std::size_t rows, double step)
{
    std::vector<double> x(rows * items);
    std::uint32_t state = 12345;
    // The state wraps modulo 2^32 and the low 8 bits are dropped, so the scores are the same on
    // every platform. The number of draws does not depend on step: fixtures of equal rows and
    // different steps have the same answers missing.
    const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8 & 0xffff; };
    for (std::size_t r = 0; r < rows; ++r) {
        const double trait = static_cast<double>(next() % 5);
        for (std::size_t i = 0; i < items; ++i) {
            // A trait of 0 to 4 plus 0 to 2 wraps at 5: 4 + 2 = 6 becomes 1, and the score 2.
            double v = std::min(5.0, 1 + std::fmod(trait + static_cast<double>(next() % 3), 5.0));
            v += step * static_cast<double>(next() % 4);
            // The draw stands first in the condition, so row 3 uses up as many draws as any other
            // and the rows after it are not shifted.
            x[r * items + i] = next() % 7 == 0 || (r == 3 && i < 3) ? NAN : v;
        }
    }
    return x;
}

// Sums the rows from FROM up to but not including TO. Backwards, rows 100 to 350 are added as 349,
// 348, down to 100.
GroupScores formed(const std::vector<double>& x, std::size_t from, std::size_t to, bool backwards = false)
{
    GroupScores s(groups, keys);
    for (std::size_t k = from; k < to; ++k) s.add(x.data() + (backwards ? to - 1 - (k - from) : k) * items);
    return s;
}

// Every figure of S, in one vector.
std::vector<double> figures(const GroupScores& s)
{
    // For each group: count, mean, standard deviation, then one correlation per item in the
    // group's order. two_pass pushes in the same order, since the tests compare the two by index.
    std::vector<double> out;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const GroupScores::Score sc = s.score(g);
        out.push_back(static_cast<double>(sc.n));
        out.push_back(sc.mean);
        out.push_back(sc.sd);
        for (std::size_t u = 0; u < groups[g].size(); ++u) out.push_back(s.item_r(g, u));
    }
    return out;
}

// The same figures from their definitions, two passes in doubles.
std::vector<double> two_pass(const std::vector<double>& x, std::size_t rows)
{
    std::vector<double> out;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The range is that of the whole group over all rows, not of one item, and must be known
        // before any reversed item is scored. With lo 1 and hi 5, a reversed 2 counts as 4.
        double lo = INFINITY, hi = -INFINITY;
        for (std::size_t r = 0; r < rows; ++r)
            for (const std::size_t i : groups[g])
                if (!std::isnan(x[r * items + i])) lo = std::min(lo, x[r * items + i]), hi = std::max(hi, x[r * items + i]);
        const auto keyed = [&](std::size_t r, std::size_t u) {
            const double v = x[r * items + groups[g][u]];
            return keys[g][u] ? lo + hi - v : v;
        };
        // A score is the mean of the answered items: 2, a reversed 4 (counted as 2 on a range of 1
        // to 5) and a missing one give 4 / 2 = 2. A row with no answer in the group stays NAN and
        // is left out by scored.
        std::vector<double> y(rows, NAN);
        for (std::size_t r = 0; r < rows; ++r) {
            double sum = 0, m = 0;
            for (std::size_t u = 0; u < groups[g].size(); ++u)
                if (!std::isnan(keyed(r, u))) sum += keyed(r, u), m += 1;
            if (m > 0) y[r] = sum / m;
        }
        // Returns the count, the mean of a and the undivided sum of products of deviations. The
        // predicate must shut out NAN rows, as one would turn every sum into NAN.
        const auto moments = [&](const std::function<bool(std::size_t)>& in, const std::function<double(std::size_t)>& a,
                                 const std::function<double(std::size_t)>& b) {
            double n = 0, ma = 0, mb = 0, ab = 0;
            for (std::size_t r = 0; r < rows; ++r)
                if (in(r)) n += 1, ma += a(r), mb += b(r);
            ma /= n, mb /= n;
            for (std::size_t r = 0; r < rows; ++r)
                if (in(r)) ab += (a(r) - ma) * (b(r) - mb);
            return std::vector<double>{n, ma, ab};
        };
        const auto scored = [&](std::size_t r) { return !std::isnan(y[r]); };
        const auto yy = [&](std::size_t r) { return y[r]; };
        const std::vector<double> m = moments(scored, yy, yy);
        out.push_back(m[0]);
        out.push_back(m[1]);
        out.push_back(std::sqrt(m[2] / (m[0] - 1)));
        for (std::size_t u = 0; u < groups[g].size(); ++u) {
            const auto answered = [&](std::size_t r) { return !std::isnan(keyed(r, u)); };
            const auto xu = [&](std::size_t r) { return keyed(r, u); };
            // The item is correlated with the score that includes it, over the rows that answered
            // it; those have a score, so yy is never NAN here. The divisors n - 1 cancel, so the
            // raw sums suffice.
            const double xy = moments(answered, xu, yy)[2], xx = moments(answered, xu, xu)[2];
            out.push_back(xy / std::sqrt(xx * moments(answered, yy, yy)[2]));
        }
    }
    return out;
}

GroupScores round_trip(const GroupScores& s)
{
    ByteWriter w;
    s.save(w);
    const std::string name = "bytes";
    ByteReader in(w.bytes(), name);
    return GroupScores::load(in);
}

TEST(ScaleScores, DecimalScoresGiveOneSetOfBitsWhateverTheOrderAndTheParts)
{
    struct Case {
        const char* what;
        double step;  // added to the whole-number scores, 0 to 3 times
        int decimals;
    } cases[] = {{"whole numbers", 0, 0}, {"halves", 0.5, 1}, {"quarters", 0.25, 2}, {"thousandths", 0.001, 3}};
    const std::size_t rows = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> x = fixture(rows, c.step);
        const GroupScores one = formed(x, 0, rows);
        EXPECT_TRUE(one.exact(0) && one.exact(1));
        EXPECT_EQ(one.decimals(0), c.decimals);
        // Vectors compare with ==, and NAN equals nothing, so the comparisons below also fail if a
        // figure is NAN.
        const std::vector<double> want = figures(one);
        EXPECT_EQ(figures(formed(x, 0, rows, true)), want);
        // Three parts merged in two orders, and through their bytes.
        GroupScores a = formed(x, 0, 100), b = formed(x, 100, 350), d = formed(x, 350, rows);
        // The copies are taken before a.merge changes a, so that third can gather the same parts
        // in the opposite order.
        GroupScores first = round_trip(a), second = round_trip(b), third = round_trip(d);
        a.merge(b);
        a.merge(d);
        EXPECT_EQ(figures(a), want);
        third.merge(second);
        third.merge(first);
        EXPECT_EQ(figures(round_trip(third)), want);
        const std::vector<double> ref = two_pass(x, rows);
        ASSERT_EQ(ref.size(), want.size());
        // The tolerance is absolute for figures up to 1 and relative above, as for the counts in
        // the hundreds.
        for (std::size_t k = 0; k < ref.size(); ++k) EXPECT_NEAR(want[k], ref[k], 1e-13 * std::max(1.0, std::fabs(ref[k]))) << k;
    }
}

TEST(ScaleScores, PartsOfDifferentPlacesMergeExactly)
{
    // Whole numbers in one part, quarters in the other: the first part's
    // sums move to quarters when merged.
    std::vector<double> x = fixture(400, 0);
    const std::vector<double> quarters = fixture(400, 0.25);
    std::copy(quarters.begin() + 200 * items, quarters.end(), x.begin() + 200 * items);
    GroupScores whole = formed(x, 0, 200), quarter = formed(x, 200, 400);
    EXPECT_EQ(whole.decimals(0), 0);
    whole.merge(quarter);
    EXPECT_EQ(whole.decimals(0), 2);
    // Read backwards, the quarters come first and the whole numbers join them, the reverse of the
    // merge above.
    EXPECT_EQ(figures(whole), figures(formed(x, 0, 400, true)));
}

TEST(ScaleScores, OtherScoresAreSummedInDoubles)
{
    // Thirds have no decimal form: the sums turn to doubles from the first.
    std::vector<double> x = fixture(300, 0);
    // A stride of 7 over rows of 5 falls on each item in turn, so both groups get thirds.
    for (std::size_t k = 0; k < x.size(); k += 7)
        if (!std::isnan(x[k])) x[k] += 1.0 / 3;
    const GroupScores s = formed(x, 0, 300);
    EXPECT_FALSE(s.exact(0));
    const std::vector<double> got = figures(s), ref = two_pass(x, 300);
    for (std::size_t k = 0; k < ref.size(); ++k) EXPECT_NEAR(got[k], ref[k], 1e-12 * std::max(1.0, std::fabs(ref[k]))) << k;
    // Sums in doubles may differ from the reference by rounding, but saving and loading them must
    // change nothing, hence the exact comparison.
    const std::vector<double> back = figures(round_trip(s));
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(back[k], got[k]) << k;
}

}  // namespace
}  // namespace vorlan::analysis
