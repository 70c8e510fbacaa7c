// Summaries of item scores: a data set split into parts, each summarised,
// written to bytes and read back, and merged in any order, gives the one
// pass's input to the last bit for whole-number scores; damaged, foreign
// and mismatched summaries are errors.
#include "read/summary.h"
#include "run/core.h"
#include "stats/correlate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "util/errors.h"

namespace vorlan::analysis {
namespace {

// Keeps the header apart from the rows, so that a range of rows can be written as a CSV of its
// own, under the same header as the whole.
struct Data {
    std::string header;
    std::vector<std::string> lines;  // the data rows
    // Takes the rows [from, to), so neighbouring ranges share no row; to may not exceed
    // lines.size(), which is not checked.
    std::string csv(std::size_t from, std::size_t to) const
    {
        std::string out = header;
        for (std::size_t r = from; r < to; ++r) out += lines[r];
        return out;
    }
};

// ROWS respondents by ITEMS scores around BASE (whole numbers when DECIMALS
// is 0), a tenth of them missing, with an identifier column first.
Data make_data(std::size_t rows, std::size_t items, double base, int decimals, unsigned seed)
{
    // A fixed seed makes the data the same in each run with one standard library; the
    // distributions may give other values with another library.
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> z;
    std::uniform_real_distribution<double> u;
    Data d;
    d.header = "id";
    for (std::size_t i = 0; i < items; ++i) d.header += ",q" + std::to_string(i + 1);
    d.header += "\n";
    const double scale = std::pow(10.0, decimals);
    for (std::size_t r = 0; r < rows; ++r) {
        // Each row's t enters all its items as 2 * t beside noise of variance 1, so before
        // rounding two items correlate at about 4 / (4 + 1) = 0.8.
        const double t = z(rng);
        std::string line = std::to_string(r + 1);
        for (std::size_t i = 0; i < items; ++i) {
            line += ",";
            if (u(rng) < 0.1) {
                line += "NA";
                continue;
            }
            // i % 4 shifts the items' means by 0 to 3. Rounding is done at the last decimal kept:
            // with decimals 2, scale is 100 and 3.14159 becomes 3.14.
            const double v = std::round((base + 2 * t + z(rng) + static_cast<double>(i % 4)) * scale) / scale;
            char text[64];
            std::snprintf(text, sizeof text, "%.*f", decimals, v);
            line += text;
        }
        d.lines.push_back(line + "\n");
    }
    return d;
}

// Compares bit patterns and not values: 0.0 and -0.0 differ here, and a NaN matches a NaN of the
// same bits. A failed ASSERT leaves only this helper, so the caller goes on to its next check.
void expect_same_bits(const std::vector<double>& a, const std::vector<double>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(a[k]), std::bit_cast<std::uint64_t>(b[k])) << what << " " << k;
}

void expect_same_input(const Input& a, const Input& b)
{
    expect_same_bits(a.m.r, b.m.r, "r");
    expect_same_bits(a.cov, b.cov, "cov");
    // The rows kept come in the parts' order: the same rows.
    const auto rows = [&](const std::vector<double>& x) {
        // The item count of a serves for both inputs and must not be zero, as it divides the size
        // below.
        const std::size_t k = a.m.names.size();
        std::vector<std::vector<std::uint64_t>> out(x.size() / k);
        for (std::size_t r = 0; r < out.size(); ++r)
            for (std::size_t i = 0; i < k; ++i) out[r].push_back(std::bit_cast<std::uint64_t>(x[r * k + i]));
        // Whole rows are sorted, as integers, so rows stay intact and repeated rows still count;
        // sorting doubles would break on NaN, which has no place in their order.
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(rows(a.scores), rows(b.scores));
    EXPECT_EQ(a.pair_counts, b.pair_counts);
    EXPECT_EQ(a.m.names, b.m.names);
    EXPECT_EQ(a.m.respondents, b.m.respondents);
    EXPECT_EQ(a.m.min_pairwise, b.m.min_pairwise);
    ASSERT_EQ(a.descriptives.size(), b.descriptives.size());
    for (std::size_t i = 0; i < a.descriptives.size(); ++i) {
        const ItemDescriptives &x = a.descriptives[i], &y = b.descriptives[i];
        expect_same_bits({x.mean, x.sd, x.min, x.max}, {y.mean, y.sd, y.min, y.max}, "descriptives");
        EXPECT_EQ(x.n, y.n);
        EXPECT_EQ(x.missing, y.missing);
        EXPECT_EQ(x.frequencies, y.frequencies);
    }
    EXPECT_EQ(a.notes, b.notes);
}

// The parts [cuts[k], cuts[k+1]) summarised, through bytes, merged in ORDER.
Input merged(const Data& d, const std::vector<std::size_t>& cuts, const std::vector<std::size_t>& order,
             unsigned threads)
{
    InputOptions o;
    o.threads = static_cast<int>(threads);
    std::vector<ScoresSummary> parts;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const std::string name = "part" + std::to_string(k);
        ScoresSummary s = summarize_csv(d.csv(cuts[k], cuts[k + 1]), name, o);
        // Each part goes through its bytes before merging, so a loss in writing or reading them
        // can show up as a difference from the one pass.
        parts.push_back(load_summary(save_summary(s), name, threads));
    }
    // The first part in order becomes the one the others are merged into. Parts are moved out, so
    // order must not be empty and must name each part once.
    ScoresSummary all = std::move(parts[order[0]]);
    for (std::size_t k = 1; k < order.size(); ++k) merge_summary(all, std::move(parts[order[k]]));
    return from_summary(std::move(all), o);
}

TEST(Summary, PartsGiveTheOnePassBitsForWholeScores)
{
    struct Case {
        const char* what;
        std::size_t rows, items;
        double base;
        std::vector<std::size_t> cuts, order;  // cuts as fractions of 1000
        unsigned threads;
    };
    const std::vector<Case> cases = {
        {"three parts, reversed", 3000, 6, 3, {0, 5, 400, 1000}, {2, 1, 0}, 1},
        {"a tiny first part, far from zero", 3000, 6, 5000, {0, 1, 2, 1000}, {0, 2, 1}, 1},
        {"past a block of rows", 20000, 12, 4, {0, 300, 650, 1000}, {1, 0, 2}, 2},
        {"many items on threads", 6000, 70, 3, {0, 500, 1000}, {1, 0}, 4},
        {"rows no longer kept", 40000, 110, 3, {0, 100, 900, 1000}, {2, 0, 1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Data d = make_data(c.rows, c.items, c.base, 0, 7);
        InputOptions o;
        o.threads = static_cast<int>(c.threads);
        const Input one = read_csv(d.csv(0, c.rows), "all", o);
        std::vector<std::size_t> cuts;
        // Multiplying first keeps the fraction: 3000 * 5 / 1000 is 15, where 5 / 1000 would
        // already be 0 in whole numbers.
        for (const std::size_t f : c.cuts) cuts.push_back(c.rows * f / 1000);
        expect_same_input(one, merged(d, cuts, c.order, c.threads));
        std::vector<std::size_t> in_order(c.order.size());
        for (std::size_t k = 0; k < in_order.size(); ++k) in_order[k] = k;
        // Merged once more in file order on one thread, so the bits must hold for another order
        // and another thread count too.
        expect_same_input(one, merged(d, cuts, in_order, 1));
    }
}

TEST(Summary, DecimalScoresMergeInTheirOrder)
{
    // Scores with two decimals, such as 3.14, have no exact binary form, so their sums may round
    // differently with the cut at row 1700. That is why the one pass is matched only to 1e-13
    // below.
    const Data d = make_data(5000, 8, 3, 2, 11);
    const Input one = read_csv(d.csv(0, 5000), "all", {});
    const Input a = merged(d, {0, 1700, 5000}, {0, 1}, 1);
    const Input b = merged(d, {0, 1700, 5000}, {0, 1}, 3);
    expect_same_input(a, b);  // the same order, the same bits at any number of threads
    for (std::size_t k = 0; k < one.m.r.size(); ++k) EXPECT_NEAR(one.m.r[k], a.m.r[k], 1e-13);
}

TEST(Summary, DamagedAndForeignBytesAreErrors)
{
    const Data d = make_data(50, 4, 3, 0, 3);
    const std::string bytes = save_summary(summarize_csv(d.csv(0, 50), "part", {}));
    std::string flipped = bytes;
    // Turns one bit in the middle and keeps the length, so it is the checksum that has to notice.
    flipped[bytes.size() / 2] ^= 0x10;
    std::string version = bytes;
    // Byte 8 is changed without renewing the checksum, yet the message must name the version, so
    // the version has to be reported ahead of a checksum error.
    version[8] = 7;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {bytes.substr(0, bytes.size() - 3), "damaged"},
        {flipped, "checksum"},
        {bytes + "x", "damaged"},
        {version, "version 7"},
        {"id,q1\n1,2\n", "not a summary"},
        {bytes.substr(0, 10), "damaged"},
    };
    for (const auto& [data, says] : cases) {
        try {
            load_summary(data, "x.vsum");
            ADD_FAILURE() << "read back: " << says;
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("x.vsum: ", 0), 0u) << e.what();
        }
    }
    // The same bytes whatever was read back and written again.
    EXPECT_EQ(save_summary(load_summary(bytes, "part")), bytes);
}

TEST(Summary, PartsThatDoNotMatchAreErrors)
{
    const auto summary = [](const std::string& csv, const InputOptions& o = {}) {
        return summarize_csv(csv, "b.csv", o);
    };
    const std::string a = "id,q1,q2,q3\n1,1,2,3\n2,2,3,1\n3,3,1,2\n4,1,1,2\n";
    struct Case {
        std::string other;
        InputOptions options;
        const char* says;
    };
    InputOptions missing;
    missing.intake["missing"] = "9";
    const std::vector<Case> cases = {
        {"id,q1,q4,q3\n1,1,2,3\n", {}, "column 3 is 'q2' there and 'q4' here"},
        {"id,q1,q2\n1,1,2\n", {}, "it has 3 columns where a.csv has 4"},
        {"id,q1,q2,q3,q5\n1,1,2,3,4\n", {}, "it has 5 columns where a.csv has 4"},
        {a, missing, "other intake options"},
        {"id,q1,q2,q3\n1,x,2,3\n2,y,3,1\n3,z,1,2\n4,w,1,2\n", {}, "column 2 ('q1')"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, since merge_summary takes it by reference and an earlier failed
        // merge could have changed it.
        ScoresSummary first = summarize_csv(a, "a.csv", {});
        try {
            merge_summary(first, summary(c.other, c.options));
            ADD_FAILURE() << "merged: " << c.says;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("b.csv: ", 0), 0u) << e.what();
        }
    }
    // A square of numbers read with kind cor is refused by summarize_csv itself, before any merge.
    EXPECT_THROW(summarize_csv("a,b\n1,0.5\n0.5,1\n", "m.csv", [] {
                     InputOptions o;
                     o.kind = InputKind::cor;
                     return o;
                 }()),
                 UsageError);
}

// What the reader decides from the data (constant and empty columns, the
// missing-code warning) it decides on the merged rows.
TEST(Summary, IntakeRulesOnTheMergedRows)
{
    const std::string header = "q1,q2,q3,q4\n";
    std::string a = header, b = header;
    for (int r = 0; r < 20; ++r) {
        // The third column is 5 in each row and the fourth is empty, so neither may become an
        // item.
        a += fmt::format("{},{},5,\n", r % 5 + 1, (r * 3) % 5 + 1);
        // One 99 stands among scores of 1 to 4, in the second part alone: the warning has to come
        // out of the merged rows.
        b += fmt::format("{},{},5,\n", (r * 2) % 5 + 1, r == 7 ? 99 : (r * 7) % 4 + 1);
    }
    const Input one = read_csv(a + b.substr(header.size()), "all", {});
    ScoresSummary s = summarize_csv(a, "a", {});
    merge_summary(s, summarize_csv(b, "b", {}));
    const Input two = from_summary(std::move(s), {});
    expect_same_input(one, two);
    // expect_same_input compares neither warnings nor left-out columns, so they are checked here.
    ASSERT_EQ(two.warnings.size(), one.warnings.size());
    ASSERT_EQ(two.warnings.size(), 1u);
    EXPECT_EQ(two.warnings[0].kind, "missing_code");
    ASSERT_EQ(two.m.left_out.size(), 2u);
    EXPECT_EQ(two.m.left_out[0].reason, "constant");
    EXPECT_EQ(two.m.left_out[1].reason, "empty");
}

}  // namespace
}  // namespace vorlan::analysis
