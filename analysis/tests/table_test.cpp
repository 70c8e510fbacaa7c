// A data frame's numbers taken as they are (TableNumbers) give what its CSV
// text gives: for every case below, the frame and the text of its CSV twin
// are read and analysed, and the input's JSON and the report's JSON must be
// the same bytes, or both must fail with the same message.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options/options.h"
#include "read/table.h"
#include "run/core.h"

namespace vorlan::analysis {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Longer than the rows the reader reads as text before it decides the layout.
constexpr std::size_t rows = 400;

// Scrambles a position into a number that looks random but is the same on each platform, with no
// generator state: a cell depends on its row and column alone. The multiplication wraps modulo
// 2^64. mix(0) is 0.
std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

// Column J of scores 1 to 5 sharing a trait, a gap now and then.
double score(std::size_t r, std::size_t j)
{
    // About one cell in 53 is a gap. The + 1 keeps row 0 of column 0 from hashing 0, which would
    // make it one.
    if (mix(r * 131 + j * 7 + 1) % 53 == 0) return nan;
    // mix(r) % 4 is shared by the row's columns and mix(r * 31 + j) % 2 is the column's own, so
    // the score is at most 1 + 3 + 1 = 5 and at least 1.
    return static_cast<double>(std::min<std::uint64_t>(5, 1 + (mix(r) % 4) + mix(r * 31 + j) % 2));
}

// A column of numbers as the C API makes it: NaN marked missing.
Column numbers(std::string name, std::size_t n, const std::function<double(std::size_t)>& f)
{
    Column c;
    c.name = std::move(name);
    c.named = true;
    for (std::size_t r = 0; r < n; ++r) {
        c.numbers.push_back(f(r));
        // The flag is taken from the value now. Cases that overwrite numbers later leave the flag
        // as it was, unless they set it too.
        c.missing.push_back(std::isnan(c.numbers.back()) ? 1 : 0);
    }
    return c;
}

Column integers(std::string name, std::size_t n, const std::function<std::int64_t(std::size_t)>& f,
                const std::function<bool(std::size_t)>& gap = [](std::size_t) { return false; })
{
    // Whole numbers have no NaN, so gap alone marks a row missing; f(r) is still stored there, as
    // a value under a set flag.
    Column c;
    c.kind = ColumnKind::integers;
    c.name = std::move(name);
    c.named = true;
    for (std::size_t r = 0; r < n; ++r) {
        c.integers.push_back(f(r));
        c.missing.push_back(gap(r) ? 1 : 0);
    }
    return c;
}

Column texts(std::string name, std::size_t n, const std::function<std::string(std::size_t)>& f)
{
    Column c;
    c.kind = ColumnKind::texts;
    c.name = std::move(name);
    c.named = true;
    for (std::size_t r = 0; r < n; ++r) c.texts.push_back(f(r));
    c.missing.assign(n, 0);
    return c;
}

Table scores_table(std::size_t items, std::size_t n = rows)
{
    Table t;
    t.rows = static_cast<std::int64_t>(n);
    for (std::size_t j = 0; j < items; ++j)
        t.columns.push_back(numbers("q" + std::to_string(j + 1), n, [j](std::size_t r) { return score(r, j); }));
    return t;
}

struct Case {
    const char* name;
    Table table;
    std::string options;  // the input's options
    // Its numeric columns may be taken as they are (the reader takes them
    // when its items are those): 1 yes, 0 no, -1 as the standard library
    // reads subnormal numbers.
    int direct;
};

std::vector<Case> cases()
{
    std::vector<Case> out;
    out.push_back({"whole scores with gaps", scores_table(6), "{}", 1});
    {
        Table t = scores_table(4);
        // Adds 0 to 999/997, the same for the whole row, giving fractions whose decimals need many
        // digits to read back exactly. A gap stays NaN, and so agrees with its flag.
        for (Column& c : t.columns)
            for (std::size_t r = 0; r < rows; ++r) c.numbers[r] += static_cast<double>(mix(r + 9) % 1000) / 997.0;
        out.push_back({"fractions", t, "{}", 1});
    }
    {
        Table t = scores_table(4);
        t.columns.insert(t.columns.begin(), integers("serial", rows, [](std::size_t r) { return 1001 + std::int64_t(r); }));
        t.columns.push_back(integers("count", rows, [](std::size_t r) { return std::int64_t(mix(r) % 7) - 3; },
                                     [](std::size_t r) { return r % 17 == 0; }));
        t.columns.push_back(numbers("ID", rows, [](std::size_t r) { return static_cast<double>(mix(r) % 90); }));
        out.push_back({"identifiers and whole numbers", t, "{}", 1});
    }
    {
        Table t = scores_table(5);
        for (std::size_t r = 0; r < rows; ++r) t.row_names.push_back("r" + std::to_string(r));
        out.push_back({"row names", t, "{}", 1});
    }
    {
        Table t = scores_table(3);
        t.columns.push_back(numbers("same", rows, [](std::size_t) { return 3.0; }));
        t.columns.push_back(numbers("unanswered", rows, [](std::size_t) { return nan; }));
        // Empty for 250 rows, then scores: a verdict from the first rows alone would leave it out.
        // The next two turn at row 300, one from constant to varying, the other from empty to
        // constant.
        t.columns.push_back(numbers("late", rows, [](std::size_t r) { return r < 250 ? nan : score(r, 9); }));
        t.columns.push_back(numbers("changes", rows, [](std::size_t r) { return r < 300 ? 2.0 : score(r, 8); }));
        t.columns.push_back(numbers("late same", rows, [](std::size_t r) { return r < 300 ? nan : 4.0; }));
        out.push_back({"constant and unanswered columns", t, "{}", 1});
    }
    {
        Table t = scores_table(4);
        for (std::size_t r = 0; r < rows; r += 23) t.columns[0].numbers[r] = -9;
        for (std::size_t r = 5; r < rows; r += 41) t.columns[1].numbers[r] = 99;
        // One table, two cases: -9 is declared missing here, while the next case declares nothing
        // and leaves both -9 and 99 in the data.
        out.push_back({"missing code given", t, R"({"missing": [-9]})", 1});
        out.push_back({"usual code found", t, "{}", 1});
    }
    {
        Table t = scores_table(3);
        const double least = std::numeric_limits<double>::min();
        t.columns.push_back(numbers("signed", rows, [](std::size_t r) { return r % 3 == 0 ? -0.0 : r % 3 == 1 ? 0.0 : score(r, 4); }));
        t.columns.push_back(numbers("tiny", rows, [&](std::size_t r) {
            return r % 7 == 0 ? least * double(1 + r % 5) : r % 7 == 1 ? 1e-305 : score(r, 5);
        }));
        t.columns.push_back(integers("beyond 2^53", rows, [](std::size_t r) {
            // Odd rows lie at 2^53 plus 0 to 8, where doubles are 2 apart and 2^53 + 1 cannot be
            // held; even rows lie up to 800000056 below 2^53.
            return (std::int64_t{1} << 53) + std::int64_t(mix(r) % 9) * (r % 2 ? 1 : -100000007);
        }));
        out.push_back({"signed zeros, tiny values, whole numbers past 2^53", t, "{}", 1});
        // Zeros of both signs are in this table, so the two readings must agree on whether -0.0
        // meets the code 0.
        out.push_back({"zero a missing code", t, R"({"missing": [0]})", 1});
    }
    {
        Table t = scores_table(3);
        const double big = std::numeric_limits<double>::max();
        // The largest double over 1 to 5, beside 1e300: their squares pass the range of a double,
        // so plain sums of squares would be infinite.
        t.columns.push_back(numbers("huge", rows, [&](std::size_t r) { return r % 9 == 0 ? big / double(1 + r % 5) : r % 9 == 1 ? 1e300 : score(r, 6); }));
        t.columns.push_back(integers("extremes", rows, [](std::size_t r) {
            return r % 2 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max() - std::int64_t(r);
        }));
        out.push_back({"huge values", t, "{}", 1});
    }
    {
        Table t = scores_table(3);
        t.columns[2].numbers[350] = 5e-324;
        t.columns[1].numbers[360] = std::numeric_limits<double>::denorm_min() * 12345;
        out.push_back({"subnormal numbers", t, "{}", -1});
    }
    {
        Table t = scores_table(3);
        // One infinity is enough for the frame's numbers not to be taken as they are, and row 350
        // is late, so the first rows give no sign of it.
        t.columns[1].numbers[350] = std::numeric_limits<double>::infinity();
        out.push_back({"an infinity in a late row", t, "{}", 0});
    }
    {
        Table t = scores_table(3);
        t.columns[2].numbers[380] = nan;  // the column's flag left unset: missing all the same
        out.push_back({"NaN not marked missing", t, "{}", 1});
    }
    {
        // Square, row names equal to the names: a matrix, read as text alone.
        Table t;
        t.rows = 4;
        const double r[4][4] = {{1, .5, .3, .2}, {.5, 1, .4, .1}, {.3, .4, 1, .6}, {.2, .1, .6, 1}};
        for (std::size_t j = 0; j < 4; ++j) {
            t.columns.push_back(numbers("v" + std::to_string(j), 4, [&](std::size_t i) { return r[i][j]; }));
            t.row_names.push_back("v" + std::to_string(j));
        }
        out.push_back({"a matrix-like frame", t, "{}", 1});
    }
    {
        Table t = scores_table(3);
        // The text column is not in the list of numeric columns the test builds, so direct stays 1
        // though the column is asked for as an item.
        t.columns.push_back(texts("coded", rows, [](std::size_t r) { return std::to_string(1 + mix(r) % 5); }));
        out.push_back({"a text column asked for as an item", t, R"({"items": ["q1", "q2", "q3", "coded"]})", 1});
    }
    // The list holds texts, not numbers: a score the CSV writes as 3 is missing there, and the
    // reading from numbers has to drop the same scores.
    out.push_back({"a number among the missing texts", scores_table(4), R"({"na": ["NA", "3"]})", 1});
    {
        Table t = scores_table(3);
        // The length 3 keeps the NUL and the b after it; from the bare literal the string would
        // end at a.
        for (std::size_t r = 0; r < rows; ++r) t.row_names.push_back(r == 390 ? std::string("a\0b", 3) : "r");
        out.push_back({"a NUL byte in a late row name", t, "{}", 0});
    }
    {
        Table t;
        t.rows = rows;
        t.columns.push_back(numbers("only", rows, [](std::size_t r) { return score(r, 0); }));
        out.push_back({"one column", t, "{}", 1});
    }
    {
        Table t = scores_table(2);
        for (std::size_t r = 200; r < rows; ++r) t.columns[0].numbers[r] = t.columns[1].numbers[r] = 2;
        // Flags are set by hand, as numbers() fixed them before these gaps were made. Both columns
        // then hold 2 or nothing.
        for (std::size_t r = 0; r < 200; ++r) t.columns[0].numbers[r] = t.columns[1].numbers[r] = nan, t.columns[0].missing[r] = t.columns[1].missing[r] = 1;
        out.push_back({"every item constant", t, "{}", 1});
    }
    {
        // Past a block of rows, on one thread and on several.
        Table t = scores_table(12, 20000);
        for (std::size_t r = 0; r < 20000; r += 3) t.columns[4].numbers[r] += 0.25;
        out.push_back({"many rows on one thread", t, R"({"threads": 1})", 1});
        out.push_back({"many rows on three threads", t, R"({"threads": 3})", 1});
    }
    return out;
}

// The CSV text of TABLE, whole.
std::string text_of(const Table& table)
{
    TableText text(table, 1);
    std::string out;
    char buffer[4096];
    while (const std::size_t n = text.pull(buffer, sizeof buffer)) out.append(buffer, n);
    return out;
}

// What was read, and the report on every item read, as JSON; or the error.
std::string outcome(const std::function<Input()>& read)
{
    // read runs inside the try, so an error in reading and one in the analysis both end as text
    // that can be compared.
    try {
        Input in = read();
        // Set alike for both readings, so this flag cannot make the JSON differ.
        in.from_csv = false;
        const std::size_t k = in.m.names.size();
        // Splits the items in halves: 7 items give x=1-3,y=4-7. A single item cannot be split and
        // gets one group.
        const std::string groups = k < 2 ? "all=1" : "x=1-" + std::to_string(k / 2) + ",y=" +
                                                         std::to_string(k / 2 + 1) + "-" + std::to_string(k);
        const std::string report =
            render_json(run(in, Analysis::report, parse_run_options(R"({"groups": ")" + groups + "\"}", Analysis::report)));
        return input_json(in) + "\n" + report;
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

TEST(TableNumbers, GiveTheBytesOfTheCsvText)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const InputOptions options = parse_input_options(c.options);
        const std::string frame = outcome([&] { return read_table(c.table, "data", options); });
        const std::string csv = text_of(c.table);
        const std::string twin = outcome([&] { return read_csv(csv, "data", options); });
        EXPECT_EQ(frame, twin);
        // Whether the numeric columns are taken as they are.
        std::vector<std::size_t> columns;
        // Column numbers here count as in the text: with row names, frame column 0 is column 1.
        const std::size_t shift = c.table.row_names.empty() ? 0 : 1;
        for (std::size_t j = 0; j < c.table.columns.size(); ++j)
            if (c.table.columns[j].kind == ColumnKind::numbers || c.table.columns[j].kind == ColumnKind::integers)
                columns.push_back(j + shift);
        const auto numbers = TableNumbers::of(c.table, columns, 0);
        // False when of() gives nothing or when read_back refuses; the whole range of rows is
        // asked for, as the trouble may sit in a late row.
        const bool direct = numbers && numbers->read_back(0, static_cast<std::size_t>(c.table.rows));
        if (c.direct >= 0) EXPECT_EQ(direct, c.direct == 1);
    }
}

// Positions given as structure count the frame's columns as given (its row
// names not among them), the columns left out before them skipped: the
// same groups as by name; a position of a left-out column says why.
TEST(TableNumbers, PositionsCountTheFramesColumns)
{
    Table t;
    t.rows = static_cast<std::int64_t>(rows);
    for (std::size_t r = 0; r < rows; ++r) t.row_names.push_back("r" + std::to_string(r));
    // This column is not counted in the positions below, as it comes before the first item and is
    // left out. note is counted, so q1 is 1, note 2, q2 3, q3 4 and q4 5.
    t.columns.push_back(integers("id", rows, [](std::size_t r) { return static_cast<std::int64_t>(r + 1); }));
    t.columns.push_back(numbers("q1", rows, [](std::size_t r) { return score(r, 0); }));
    t.columns.push_back(texts("note", rows, [](std::size_t r) { return r % 2 ? "ok" : "late"; }));
    for (std::size_t j = 1; j < 4; ++j)
        t.columns.push_back(numbers("q" + std::to_string(j + 1), rows, [j](std::size_t r) { return score(r, j); }));
    const Input in = read_table(t, "data", parse_input_options("{}"));
    const auto report = [&](const std::string& groups) {
        try {
            return render_json(run(in, Analysis::report, parse_run_options(groups, Analysis::report)));
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    };
    const std::string by_name = report(R"({"groups": [{"name": "x", "items": ["q1", "q3", "q4"]}], "reverse": ["q3"]})");
    // Without this, two equal error texts would pass the comparisons that follow.
    ASSERT_EQ(by_name.rfind("error", 0), std::string::npos) << by_name;
    EXPECT_EQ(report(R"({"groups": [{"name": "x", "items": [1, 4, 5]}], "reverse": ["q3"]})"), by_name);
    EXPECT_EQ(report(R"({"groups": [{"name": "x", "items": ["q1", 4, "q4"]}], "reverse": [4]})"), by_name);
    // Position 2 falls on note, a text column, so the answer must be an error that names it.
    const std::string left = report(R"({"groups": [{"name": "x", "items": [1, 2, 4]}]})");
    EXPECT_NE(left.find("'note', is not an item of the input: it is left out"), std::string::npos) << left;
}

}  // namespace
}  // namespace vorlan::analysis
