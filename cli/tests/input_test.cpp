// Reading the command's input: what a file is taken for, and the one-line
// error for each kind of bad input.
#include "read/input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "util/errors.h"

namespace vorlan::analysis {
namespace {

using namespace std::string_literals;

const std::string data_dir = std::string(VORLAN_SOURCE_DIR) + "/examples/data/";

Matrix read(const std::string& text, InputKind kind = InputKind::automatic)
{
    return read_input_data(text, "in.csv", kind);
}

// The bundled published matrices: plain names, and quoted names with an
// empty quoted corner cell.
TEST(Input, BundledMatrices)
{
    const struct {
        const char* file;
        std::size_t n;
        const char *first, *last;
        double r21;  // row 2, column 1, as published
    } cases[] = {
        {"harman24.csv", 24, "VisualPerception", "ArithmeticProblems", 0.318},
        {"ability6.csv", 6, "general", "vocab", 0.466},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Matrix m = read_input(data_dir + c.file, InputKind::automatic);
        ASSERT_EQ(m.names.size(), c.n);
        EXPECT_EQ(m.names.front(), c.first);
        EXPECT_EQ(m.names.back(), c.last);
        EXPECT_EQ(m.kind, InputKind::cor);
        EXPECT_EQ(m.why, "square, symmetric, unit diagonal: a correlation matrix");
        EXPECT_FALSE(m.covariance);
        EXPECT_EQ(m.delimiter, ',');
        EXPECT_EQ(m.r[1], c.r21);
        EXPECT_EQ(m.r[c.n], c.r21);  // row 1, column 2
        EXPECT_EQ(m.r[(c.n - 1) * (c.n + 1)], 1.0);
    }
}

// What each shape of file is taken for, and why.
TEST(Input, DecidesMatrixOrScores)
{
    const struct {
        const char* what;
        std::string text;
        InputKind kind;
        const char* why;
        bool covariance;
        char delimiter;
        std::vector<double> r;  // column-major, when checked
    } cases[] = {
        {"matrix with row names", ",a,b\na,1,0.5\nb,0.5,1\n", InputKind::cor,
         "square, symmetric, unit diagonal: a correlation matrix", false, ',', {1, 0.5, 0.5, 1}},
        {"matrix without row names, quoted, CRLF", "\"a\",\"b\"\r\n1,-0.25\r\n-0.25,1\r\n", InputKind::cor,
         "square, symmetric, unit diagonal: a correlation matrix", false, ',', {1, -0.25, -0.25, 1}},
        {"covariance matrix, semicolons, decimal commas", "x;y\n4;1,5\n1,5;9\n", InputKind::cor,
         "square, symmetric, diagonal not all 1: a covariance matrix", true, ';', {4, 1.5, 1.5, 9}},
        {"matrix symmetric to rounding takes the mean of its triangles", "a\tb\n2\t0.30000000000000004\n0.3\t3\n",
         InputKind::cor, "square, symmetric, diagonal not all 1: a covariance matrix", true, '\t',
         {2, 0.5 * 0.3 + 0.5 * 0.30000000000000004, 0.5 * 0.3 + 0.5 * 0.30000000000000004, 3}},
        {"scores", "a,b\n1,2\n2,1\n3,5\n", InputKind::scores, "3 rows of 2 columns: item scores", false, ',', {}},
        {"square scores, not symmetric", "a,b,c\n2,2,4\n2,1,3\n3,5,1\n", InputKind::scores,
         "3 rows of 3 columns, not a symmetric matrix: item scores", false, ',', {}},
        {"square scores with a gap", "a,b,c,d\n1,NA,2,1\n2,1,3,4\n3,5,1,2\n4,2,2,5\n", InputKind::scores,
         "4 rows of 4 columns, not a symmetric matrix: item scores", false, ',', {}},
        {"scores with respondent names", "id,a,b\nann,1,2\nbob,2,1\ncid,3,5\ndan,4,4\n", InputKind::scores,
         "4 rows of 2 columns: item scores (first column read as row names)", false, ',', {}},
    };
    for (const auto& c : cases) {
        const Matrix m = read(c.text);
        EXPECT_EQ(m.kind, c.kind) << c.what;
        EXPECT_EQ(m.why, c.why) << c.what;
        EXPECT_EQ(m.covariance, c.covariance) << c.what;
        EXPECT_EQ(m.delimiter, c.delimiter) << c.what;
        if (!c.r.empty()) EXPECT_EQ(m.r, c.r) << c.what;
    }
    // Asked for, a square symmetric file is read as scores all the same.
    const Matrix m = read("a,b,c\n1,2,3\n2,1,4\n3,4,1\n", InputKind::scores);
    EXPECT_EQ(m.kind, InputKind::scores);
    EXPECT_EQ(m.respondents, 3);
    EXPECT_TRUE(m.why.empty());
}

TEST(Input, ScoresPairwiseComplete)
{
    const Matrix m = read_input(std::string(VORLAN_SOURCE_DIR) + "/cli/tests/data/satact.csv", InputKind::automatic);
    ASSERT_EQ(m.names.size(), 6u);
    EXPECT_EQ(m.kind, InputKind::scores);
    EXPECT_EQ(m.respondents, 700);
    EXPECT_EQ(m.min_pairwise, 687);  // the 13 missing SATQ scores
    // Against an independent reading (two passes per pair over the rows
    // that have both scores).
    EXPECT_NEAR(m.r[3 + 5 * 6], 0.5871121630649033, 1e-14);   // ACT, SATQ
    EXPECT_NEAR(m.r[4 + 5 * 6], 0.644299943092575, 1e-14);    // SATV, SATQ
    EXPECT_NEAR(m.r[0 + 5 * 6], -0.16530333421536195, 1e-14); // gender, SATQ
    EXPECT_NEAR(m.r[1 + 2 * 6], 0.5482695155612062, 1e-14);   // education, age
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j) EXPECT_EQ(m.r[i + j * 6], m.r[j + i * 6]);
}

// Quoted fields, row names and odd spacing take the general path through
// each record; they must give the very same bits as the fast path.
TEST(Input, EveryRecordPathAgrees)
{
    std::string plain = "a,b,c\n", quoted = "id,\"a\",\"b\",\"c\"\n";
    for (int k = 0; k < 2000; ++k) {
        const std::string v[3] = {std::to_string(k % 7), k % 13 == 0 ? "NA" : std::to_string((k * k) % 11),
                                  std::to_string(k % 5) + (k % 3 == 0 ? ".5" : "")};
        plain += v[0] + "," + v[1] + "," + v[2] + "\n";
        quoted += "r" + std::to_string(k) + ",\"" + v[0] + "\", " + v[1] + " ,\"" + v[2] + "\"\r\n";
    }
    const Matrix a = read(plain), b = read(quoted);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.min_pairwise, b.min_pairwise);
    EXPECT_EQ(a.respondents, 2000);
    EXPECT_EQ(b.respondents, 2000);
}

// Doubles compared as bits: NaN nowhere, and -0 told from 0.
std::vector<std::uint64_t> bits(const std::vector<double>& v)
{
    std::vector<std::uint64_t> out;
    for (const double x : v) out.push_back(std::bit_cast<std::uint64_t>(x));
    return out;
}

// The first rows, read before the layout is decided, are split straight
// from plain lines; the lines among them that are not plain, in one way or
// another, must read as they do when every record is split field by field
// (a quoted first field on each line). So must a bad cell and a short row.
TEST(Input, FirstRowsPlainOrNot)
{
    for (const std::string end : {"", ","}) {
        const auto csv = [&](bool quoted, int bad) {
            std::string text = "id,a,b,c" + end + "\n";
            for (int k = 0; k < 160; ++k) {
                const std::string id = quoted ? "\"" + std::to_string(k + 1) + "\"" : std::to_string(k + 1);
                const std::string a = std::to_string(k % 7), b = k % 9 == 0 ? "NA" : std::to_string(k * k % 11);
                const std::string c = k == bad ? "x" : std::to_string(k % 5);
                switch (k % 6) {
                case 0: text += id + "," + a + "," + b + "," + c + end + "\n"; break;
                case 1: text += id + "," + a + "," + b + "," + c + end + "\r\n"; break;
                case 2: text += "\n  \n" + id + "," + a + "," + b + "," + c + end + "\n"; break;
                case 3: text += id + ", " + a + " ,\t" + b + "," + c + end + "\n"; break;
                case 4: text += id + "," + a + ",\"" + b + "\"," + c + end + "\n"; break;
                default: text += id + "," + a + (k == bad + 1 ? "" : "," + b) + "," + c + "\n"; break;
                }
            }
            return text;
        };
        const Matrix plain = read(csv(false, -9)), general = read(csv(true, -9));
        EXPECT_EQ(plain.names, general.names);
        EXPECT_EQ(plain.respondents, 160);
        EXPECT_EQ(general.respondents, 160);
        EXPECT_EQ(bits(plain.r), bits(general.r));
        ASSERT_EQ(plain.notes.size(), general.notes.size());
        for (std::size_t k = 0; k < plain.notes.size(); ++k) EXPECT_EQ(plain.notes[k].message, general.notes[k].message);
        // A text among the scores at row 50, and a row of three fields after row 88.
        for (const int bad : {50, 88}) {
            std::string a, b;
            try {
                read(csv(false, bad));
            } catch (const DataError& e) {
                a = e.what();
            }
            try {
                read(csv(true, bad));
            } catch (const DataError& e) {
                b = e.what();
            }
            EXPECT_NE(a, "");
            EXPECT_EQ(a, b);
        }
    }
    // One column: a blank line is no row either.
    EXPECT_EQ(read("a\n1\n  \n2\n\n3\n4\n5\n").respondents, 5);
}

// What reading scores gives, the same to the bit as ONE.
void expect_same_scores(const Matrix& m, const Matrix& one)
{
    EXPECT_EQ(m.names, one.names);
    EXPECT_EQ(m.respondents, one.respondents);
    EXPECT_EQ(m.min_pairwise, one.min_pairwise);
    EXPECT_EQ(bits(m.r), bits(one.r));
    EXPECT_EQ(bits(m.cov), bits(one.cov));
    EXPECT_EQ(m.counts, one.counts);
    EXPECT_EQ(bits(m.scores), bits(one.scores));
    ASSERT_EQ(m.item_stats.size(), one.item_stats.size());
    for (std::size_t i = 0; i < m.item_stats.size(); ++i) {
        EXPECT_EQ(m.item_stats[i].frequencies, one.item_stats[i].frequencies);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(m.item_stats[i].sd), std::bit_cast<std::uint64_t>(one.item_stats[i].sd));
    }
    ASSERT_EQ(m.notes.size(), one.notes.size());
    for (std::size_t k = 0; k < m.notes.size(); ++k) EXPECT_EQ(m.notes[k].message, one.notes[k].message);
    ASSERT_EQ(m.left_out.size(), one.left_out.size());
    if (!m.left_out.empty()) EXPECT_EQ(m.left_out.back().why, one.left_out.back().why);
}

// A CSV of scores: a header q1, q2, ... and ROWS rows of ITEMS cells, the
// cell of row k and item j (from 0) as CELL(k, j) gives it.
std::string scores_csv(std::size_t items, std::size_t rows,
                       const std::function<std::string(std::size_t, std::size_t)>& cell)
{
    std::string text = "q1";
    for (std::size_t j = 2; j <= items; ++j) text += ",q" + std::to_string(j);
    text += "\n";
    for (std::size_t k = 0; k < rows; ++k) {
        for (std::size_t j = 0; j < items; ++j) text += (j > 0 ? "," : "") + cell(k, j);
        text += "\n";
    }
    return text;
}

// TEXT in the test's temporary file NAME; returns its path.
std::string temporary_file(const std::string& name, const std::string& text)
{
    // The process's own name: several runs of the suite may share the folder.
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// A wide file: its first rows are classified and taken on the threads,
// the helpers start before the first block is full, and the scores are
// kept in several pieces. Whole scores with gaps, one item with halves and
// one with scores far from the rest, from memory and from a file.
TEST(Input, WideFileSameOnAnyNumberOfThreads)
{
    const std::size_t items = 300, rows = 3'000;
    const std::string text = scores_csv(items, rows, [](std::size_t k, std::size_t j) {
        const std::size_t h = (k * 7919 + j * 104729 + k * j) % 1009;
        std::string v = h % 61 == 0 ? "" : std::to_string(1 + (h + k / 100) % 5);
        if (j == 7 && !v.empty() && h % 3 == 0) v += ".5";
        if (j == 9 && h % 50 == 0) v = std::to_string(40 + h % 7);
        return v;
    });
    const std::string path = temporary_file("vorlan_wide.csv", text);
    const Matrix one = read_input_data(text, "in.csv", InputKind::scores, {}, 1);
    ASSERT_EQ(one.respondents, static_cast<std::int64_t>(rows));
    ASSERT_EQ(one.scores.size(), rows * items);
    for (const unsigned threads : {2u, 5u, 0u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        expect_same_scores(read_input_data(text, "in.csv", InputKind::scores, {}, threads), one);
        expect_same_scores(read_input(path, InputKind::scores, {}, threads), one);
    }
}

// Scores read on any number of threads: the same matrices, statistics and
// notes, and the same first bad cell, from memory and from a file that
// spans several reads. The rows mix plain lines with gaps and decimals,
// lines only the reading thread takes (quotes, CRLF, a lone CR), a usual
// missing code and a constant item.
TEST(Input, SameOnAnyNumberOfThreads)
{
    const std::size_t items = 20, rows = 40'000;
    std::string text = "q1";
    for (std::size_t j = 2; j <= items; ++j) text += ",q" + std::to_string(j);
    text += "\n";
    for (std::size_t k = 0; k < rows; ++k) {
        std::string line;
        for (std::size_t j = 0; j < items; ++j) {
            const std::size_t h = (k * 7919 + j * 104729 + k * j) % 1009;
            std::string v = j == 19 ? "3" : h % 97 == 0 ? "" : h % 89 == 0 ? "NA" : std::to_string(1 + h % 5);
            if (j == 3 && h % 7 == 0 && !v.empty() && v != "NA") v += ".25";
            if (j == 5 && k % 1000 == 17) v = "999";
            if (j == 8 && k % 5000 == 4321) v = "\"" + v + "\"";
            line += (j > 0 ? "," : "") + v;
        }
        text += line + (k % 3000 == 1500 ? "\r\n" : k % 7000 == 99 ? "\r" : "\n");
    }
    const auto file = [](const std::string& content) {
        const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_vorlan_threads.csv";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        return path;
    };
    const auto message = [&](const std::string& content, unsigned threads, bool from_file) {
        try {
            if (from_file) read_input(file(content), InputKind::scores, {}, threads);
            else read_input_data(content, "in.csv", InputKind::scores, {}, threads);
        } catch (const DataError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // Two bad cells late in the file: the first in file order is reported
    // (lines counted with the lone CRs: six of them before it).
    std::string bad = text;
    const auto cell = [&](std::size_t row, std::size_t column) {
        std::size_t at = 0;
        for (std::size_t k = 0; k <= row; ++k) at = bad.find('\n', at) + 1;
        for (std::size_t j = 1; j < column; ++j) at = bad.find(',', at) + 1;
        return at;
    };
    bad.insert(cell(39'001, 11), "x");
    bad.insert(cell(38'990, 6), "y");

    const Matrix one = read_input_data(text, "in.csv", InputKind::scores, {}, 1);
    ASSERT_EQ(one.respondents, static_cast<std::int64_t>(rows));
    const std::string bad_one = message(bad, 1, false);
    EXPECT_NE(bad_one.find("in.csv:38998:6 (column 'q6'): not a number"), std::string::npos) << bad_one;
    for (const bool from_file : {false, true})
        for (const unsigned threads : {1u, 2u, 4u, 7u, 0u}) {
            SCOPED_TRACE(std::to_string(threads) + (from_file ? " threads, file" : " threads, memory"));
            const Matrix m = from_file ? read_input(file(text), InputKind::scores, {}, threads)
                                       : read_input_data(text, "in.csv", InputKind::scores, {}, threads);
            expect_same_scores(m, one);
            const std::string got = message(bad, threads, from_file);
            if (from_file) EXPECT_EQ(got.substr(got.find(".csv:") + 4), bad_one.substr(bad_one.find(".csv:") + 4));
            else EXPECT_EQ(got, bad_one);
        }
}

// A file read ahead a chunk at a time, with a record longer than the room
// left before a chunk for the rest of the one before (a quoted score padded
// with 12 MB of blanks): the same scores, and the same bad cell after it, as
// read on one thread.
TEST(Input, LongRecordAcrossReadsAhead)
{
    const std::size_t rows = 3'000;
    const std::string text = scores_csv(8, rows, [](std::size_t k, std::size_t j) {
        const std::string v = std::to_string(1 + (k * 31 + j * 17 + k * j) % 5);
        return k == 2'000 && j == 4 ? "\"" + std::string(std::size_t{12} << 20, ' ') + v + "\"" : v;
    });
    std::string path = temporary_file("vorlan_long_record.csv", text);
    const Matrix one = read_input(path, InputKind::scores, {}, 1);
    ASSERT_EQ(one.respondents, static_cast<std::int64_t>(rows));
    expect_same_scores(read_input(path, InputKind::scores, {}, 0), one);

    std::string bad = text;
    std::size_t at = 0;
    for (std::size_t k = 0; k <= 2'500; ++k) at = bad.find('\n', at) + 1;
    bad.insert(at, "x");
    path = temporary_file("vorlan_long_record.csv", bad);
    const auto message = [&](unsigned threads) {
        try {
            read_input(path, InputKind::scores, {}, threads);
        } catch (const DataError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string first = message(1);
    EXPECT_NE(first.find(":2502:1 (column 'q1'): not a number"), std::string::npos) << first;
    EXPECT_EQ(message(0), first);
}

TEST(Input, ReportsProgress)
{
    std::string text = "a,b\n";
    for (int k = 0; k < 1'500'000; ++k) text += std::to_string(k % 5) + "," + std::to_string(k % 3) + "\n";
    std::vector<std::uint64_t> done;
    read_input_data(text, "in.csv", InputKind::automatic, [&](std::uint64_t d, std::uint64_t total) {
        EXPECT_EQ(total, text.size());
        done.push_back(d);
    });
    ASSERT_GE(done.size(), 2u);
    for (std::size_t k = 1; k < done.size(); ++k) EXPECT_GT(done[k], done[k - 1]);
    EXPECT_EQ(done.back(), text.size());
}

// Every kind of bad input, with the message it gives. Each message is one
// line and starts with the file's name.
TEST(Input, BadInput)
{
    std::string long_scores = "a,b\n";
    for (int k = 0; k < 999; ++k) long_scores += std::to_string(k % 4) + "," + std::to_string(k % 3) + "\n";
    const struct {
        const char* what;
        std::string text;
        InputKind kind;
        const char* message;
    } cases[] = {
        {"empty file", "", InputKind::automatic, "in.csv: empty file (no header row)"},
        {"blank lines only", "\n\r\n\n", InputKind::automatic, "in.csv: empty file (no header row)"},
        {"header only", "a,b\n", InputKind::automatic, "in.csv:2:1: no data rows after the header"},
        {"row too long", "a,b\n1,2\n3,4,5\n", InputKind::automatic, "in.csv:3:3: this row has 3 fields, the header 2: '3,4,5'"},
        {"row too short", "a,b,c\n1,2,3\n4,5\n", InputKind::scores, "in.csv:3:3: this row has 2 fields, the header 3: '4,5'"},
        {"ragged far down a scores file", long_scores + "1\n", InputKind::scores,
         "in.csv:1001:2: this row has 1 fields, the header 2: '1'"},
        {"not a number", "a,b\n1,2\n3,x4\n", InputKind::automatic, "in.csv:3:2 (column 'b'): not a number: 'x4'"},
        {"not a number, control bytes shown", "a,b\n1,2\n3,\"x\ny\"\n", InputKind::automatic,
         "in.csv:3:2 (column 'b'): not a number: 'x?y'"},
        {"infinity", "a,b\n1,inf\n2,3\n3,1\n", InputKind::scores, "in.csv:2:2 (column 'b'): not a number: 'inf'"},
        {"repeated name", "a,b,a\n1,2,3\n", InputKind::automatic, "in.csv:1:3: repeated item name 'a' (also column 1)"},
        {"unnamed column", "a,,c\n1,2,3\n", InputKind::automatic, "in.csv:1:2: column 2 has no name"},
        {"line end in a name", "a,\"b\nc\"\n1,2\n", InputKind::automatic,
         "in.csv:1:2: the name of column 2 holds a control character: 'b?c'"},
        {"only row names", "names\nx\ny\n", InputKind::automatic, "in.csv: no items: every column is left out ('names': not a number ('x' on line 2); text answers get their scores with --recode)"},
        {"no items beside row names", "id,\nx,\n", InputKind::automatic, "in.csv: no items: every column is left out ('id': an identifier (its name))"},
        {"non-square matrix", ",a,b\na,1,0.5\n", InputKind::cor, "in.csv:3:1: not a square matrix: 1 rows for 2 items"},
        {"matrix with a row too many", "a,b\n1,0.5\n0.5,1\n1,1\n", InputKind::cor,
         "in.csv:4:1: not a square matrix: more rows than its 2 items"},
        {"asymmetric matrix", ",a,b,c\na,1,0.5,0.2\nb,0.5,1,0.3\nc,0.2,0.31,1\n", InputKind::automatic,
         "in.csv:4:3 (column 'b'): not symmetric: the entry of 'c' and 'b' is 0.31 below the diagonal and 0.3 above it"},
        {"row names that differ", ",a,b\na,1,0.5\nc,0.5,1\n", InputKind::automatic,
         "in.csv:3:1: row name 'c' differs from column name 'b'"},
        {"missing entry in a matrix", ",a,b,c\na,1,0.5,0.2\nb,NA,1,0.3\nc,0.2,0.3,1\n", InputKind::cor,
         "in.csv:3:2 (column 'a'): missing value in a matrix"},
        {"zero variance on the diagonal", "a,b\n0,0\n0,1\n", InputKind::cor,
         "in.csv:2:1 (column 'a'): diagonal entry 0 of 'a' is not positive (an item needs a variance)"},
        {"correlation above 1", "a,b\n1,1.5\n1.5,1\n", InputKind::automatic,
         "in.csv:3:1 (column 'a'): the correlation of 'b' and 'a' is 1.5, outside [-1, 1]"},
        {"every item constant", "a,b\n1,2\n1,2\n1,2\n", InputKind::automatic,
         "in.csv: no items: every item is constant ('a' and 'b')"},
        {"too few respondents", "a,b\n1,2\n2,1\n", InputKind::scores,
         "in.csv: too few respondents: 2 with a score for 'a' (at least 3 are needed)"},
        {"unclosed quote", "a,b\n1,\"2\n", InputKind::automatic, "in.csv:2:2: quoted field is not closed"},
        {"binary", "a,b\n\x01\x02\0\x03"s, InputKind::automatic, "in.csv:2:1: NUL byte: not a text file"},
    };
    for (const auto& c : cases) {
        try {
            read(c.text, c.kind);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const DataError& e) {
            const std::string message = named(e.what(), Naming{FrontEnd::command, {}});
            EXPECT_EQ(message, c.message) << c.what;
            EXPECT_EQ(message.find('\n'), std::string::npos) << c.what;
        }
    }
}

TEST(Input, BadFiles)
{
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {"/nonexistent/scores.csv", "/nonexistent/scores.csv: cannot open: No such file or directory"},
        {data_dir, ": is a directory"},
    };
    for (const auto& c : cases) {
        try {
            read_input(c.path, InputKind::automatic);
            ADD_FAILURE() << c.path << ": no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace vorlan::analysis
