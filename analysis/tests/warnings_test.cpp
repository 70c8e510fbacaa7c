// The checks that turn a result that looks wrong into a warning: each at
// its threshold, on both sides of it.
#include "items/warnings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorlan::analysis {
namespace {

std::vector<std::string> kinds(const std::vector<Warning>& w)
{
    std::vector<std::string> out;
    for (const auto& x : w) out.push_back(x.kind);
    return out;
}

using Kinds = std::vector<std::string>;

TEST(Warnings, AlphaNegativeOrNearZero)
{
    struct Case {
        double alpha, raw;
        Kinds expected;
    };
    const double none = std::nan("");
    for (const Case& c : std::vector<Case>{{-0.225, none, {"negative_alpha"}},
                                           {0.8, -0.01, {"negative_alpha"}},  // raw alpha alone
                                           {0.09, 0.2, {"low_alpha"}},
                                           {0.1, 0.1, {}},
                                           {0.7, none, {}},
                                           {none, none, {}}}) {  // one item: no alpha to judge
        std::vector<Warning> w;
        warn_alpha(w, "sat", c.alpha, c.raw);
        EXPECT_EQ(kinds(w), c.expected) << c.alpha << " " << c.raw;
        if (!w.empty()) {
            EXPECT_EQ(w[0].groups, std::vector<std::string>{"sat"});
            EXPECT_NE(w[0].message.find("'sat'"), std::string::npos) << w[0].message;
        }
    }
}

TEST(Warnings, ItemAgainstTheRestSaysHowToMarkIt)
{
    std::vector<Warning> w;
    warn_item_rest(w, "mood", {"happy", "sad", "Word Meaning", "calm"}, {false, false, false, true},
                   {0.5, -0.3, -0.1, -0.2});
    ASSERT_EQ(kinds(w), (Kinds{"negative_item_rest", "negative_item_rest", "negative_item_rest"}));
    EXPECT_EQ(w[0].items, std::vector<std::string>{"sad"});
    EXPECT_NE(w[0].message.find("-0.300"), std::string::npos) << w[0].message;
    EXPECT_NE(w[0].message.find("'-sad'"), std::string::npos) << w[0].message;
    EXPECT_NE(w[1].message.find("'-\"Word Meaning\"'"), std::string::npos) << w[1].message;
    // Already marked: the hint is to look at the mark, not to add one.
    EXPECT_NE(w[2].message.find("marked reverse-keyed"), std::string::npos) << w[2].message;
    EXPECT_EQ(reverse_marked("q1"), "-q1");
    EXPECT_EQ(reverse_marked("-x"), "-\"-x\"");
    EXPECT_EQ(reverse_marked("a\"b"), "-\"a\"\"b\"");
}

TEST(Warnings, NearDuplicatesAndTheirCount)
{
    const std::vector<double> r = {1, 0.96, -0.97, 0.96, 1, -0.95, -0.97, -0.95, 1};
    std::vector<Warning> w;
    warn_near_duplicates(w, r.data(), {"a", "b", "c"});
    ASSERT_EQ(kinds(w), (Kinds{"near_duplicate", "near_duplicate"}));  // 0.95 itself is not beyond
    EXPECT_EQ(w[0].items, (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(w[1].message.find("reversed"), std::string::npos) << w[1].message;

    // Many pairs: pairs_named of them, and one that counts the rest.
    const std::size_t n = 10;
    std::vector<double> ones(n * n, 0.99);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back("q" + std::to_string(i));
    w.clear();
    warn_near_duplicates(w, ones.data(), names);
    ASSERT_EQ(w.size(), pairs_named + 1);
    EXPECT_TRUE(w.back().items.empty());
    EXPECT_NE(w.back().message.find("25 more pairs"), std::string::npos) << w.back().message;
}

TEST(Warnings, CommunalitiesThatReachOne)
{
    std::vector<Warning> w;
    warn_heywood(w, {"a", "b", "c", "d"}, {0.5, 1 - 1e-10, 1.2, 1 - 1e-8});
    ASSERT_EQ(kinds(w), (Kinds{"heywood", "heywood"}));
    EXPECT_EQ(w[0].items, std::vector<std::string>{"b"});
    EXPECT_EQ(w[1].items, std::vector<std::string>{"c"});
    w.clear();
    warn_singular(w, "g", {"a", "b"});
    EXPECT_EQ(kinds(w), Kinds{"singular"});
}

TEST(Warnings, MatrixNotPositiveSemidefinite)
{
    struct Case {
        std::vector<double> r;
        double smallest;  // 0 when no warning
    };
    const std::vector<Case> cases = {
        {{1, 0.9, 0.9, 0.9, 1, -0.5, 0.9, -0.5, 1}, -1},    // indefinite, as pairwise deletion gives
        {{1, 1, 1, 1}, 0},                                  // singular but semidefinite
        {{1, 0.3, 0.3, 1}, 0},
        {{1, 1 + 2e-9, 1 + 2e-9, 1}, -2e-9},                // just beyond the tolerance
    };
    for (const Case& c : cases) {
        const std::size_t n = c.r.size() == 4 ? 2 : 3;
        std::vector<Warning> w;
        const double smallest = warn_not_psd(w, c.r.data(), n);
        if (c.smallest == 0) {
            EXPECT_EQ(smallest, 0);
            EXPECT_TRUE(w.empty());
        } else {
            EXPECT_LT(smallest, -1e-9);
            ASSERT_EQ(kinds(w), Kinds{"not_psd"});
        }
    }
    // The 3 x 3 case's smallest eigenvalue x is a root of det(R - x I),
    // which with y = 1 - x is y^3 - (b^2 + 2 a^2) y + 2 a^2 b for a = 0.9,
    // b = -0.5.
    std::vector<Warning> w;
    const double s = warn_not_psd(w, cases[0].r.data(), 3);
    const double y = 1 - s;
    EXPECT_NEAR(y * y * y - 1.87 * y - 0.81, 0, 1e-12);
    EXPECT_NE(w[0].message.find("smallest eigenvalue -0.547112"), std::string::npos) << w[0].message;
}

TEST(Warnings, LargeMatrixNotPositiveSemidefiniteIsBracketed)
{
    // Order 1001, every correlation -0.0015: the eigenvalues are 1.0015
    // (1000 times) and 1 - 1000 * 0.0015 = -0.5.
    const std::size_t n = eigenvalues_up_to + 1;
    std::vector<double> r(n * n, -0.0015);
    for (std::size_t i = 0; i < n; ++i) r[i * n + i] = 1;
    std::vector<Warning> w;
    EXPECT_EQ(warn_not_psd(w, r.data(), n), -0.1);
    ASSERT_EQ(kinds(w), Kinds{"not_psd"});
    EXPECT_NE(w[0].message.find("between -1 and -0.1"), std::string::npos) << w[0].message;
}

TEST(Warnings, FewAnswersForAnItemOrAPair)
{
    const std::vector<std::int64_t> pairs = {100, 29, 30, 29, 29, 28, 30, 28, 60};
    std::vector<Warning> w;
    warn_few_answers(w, {"a", "b", "c"}, {100, 29, 60}, pairs.data());
    // b is short on its own (named once); a-c has 30, enough.
    ASSERT_EQ(kinds(w), Kinds{"few_answers"});
    EXPECT_EQ(w[0].items, std::vector<std::string>{"b"});
    // Several items short: one warning names them all.
    w.clear();
    warn_few_answers(w, {"a", "b", "c", "d", "e", "f"}, {1, 2, 3, 4, 5, 60}, nullptr);
    ASSERT_EQ(kinds(w), Kinds{"few_answers"});
    EXPECT_EQ(w[0].items, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_NE(w[0].message.find("5 items have fewer than 30 answers ('a' 1, 'b' 2, 'c' 3, 'd' 4 and 1 more)"),
              std::string::npos)
        << w[0].message;
    w.clear();
    const std::vector<std::int64_t> short_pair = {100, 29, 29, 100};
    warn_few_answers(w, {"a", "b"}, {100, 100}, short_pair.data());
    ASSERT_EQ(kinds(w), Kinds{"few_answers"});
    EXPECT_EQ(w[0].items, (std::vector<std::string>{"a", "b"}));
    w.clear();
    warn_few_answers(w, {"a", "b"}, {100, 100}, nullptr);
    EXPECT_TRUE(w.empty());
}

}  // namespace
}  // namespace vorlan::analysis
