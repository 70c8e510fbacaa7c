// The CSV tokenizer and the number parser.
#include "read/csv.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "util/errors.h"

namespace vorlan::analysis {
namespace {

using namespace std::string_literals;
using Records = std::vector<std::vector<std::string>>;

Records split_all(CsvReader& reader)
{
    Records out;
    std::vector<CsvField> fields;
    while (reader.next(fields)) {
        out.emplace_back();
        for (const CsvField& f : fields) out.back().emplace_back(f.text);
    }
    return out;
}

Records split_all(const std::string& text)
{
    CsvReader reader(text, "t.csv");
    return split_all(reader);
}

// A temporary file holding TEXT, read back through the chunked path.
struct TempFile {
    explicit TempFile(const std::string& text) : file(std::tmpfile(), &std::fclose)
    {
        std::fwrite(text.data(), 1, text.size(), file.get());
        std::rewind(file.get());
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file;
};

TEST(Csv, SplitsRecords)
{
    const struct {
        const char* what;
        std::string text;
        Records want;
        char delimiter;
    } cases[] = {
        {"plain, no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, ','},
        {"CRLF and a lone CR", "a,b\r\n1,2\r3,4\r\n", {{"a", "b"}, {"1", "2"}, {"3", "4"}}, ','},
        {"byte-order mark", "\xEF\xBB\xBFx,y\n1,2\n", {{"x", "y"}, {"1", "2"}}, ','},
        {"quotes, doubled quotes, delimiter and line end inside",
         "\"a \"\"q\"\"\",\"b,c\"\n\"line\nbreak\",\"\"\n",
         {{"a \"q\"", "b,c"}, {"line\nbreak", ""}},
         ','},
        {"blank after a closing quote", "\"a\"  ,b\n", {{"a", "b"}}, ','},
        {"empty and blank lines skipped", "a,b\n\n1,2\n   \n\r\n3,4\n\n", {{"a", "b"}, {"1", "2"}, {"3", "4"}}, ','},
        {"empty fields kept", "a,,\n,,\n", {{"a", "", ""}, {"", "", ""}}, ','},
        {"semicolons with decimal commas", "a;b\n0,5;1,25\n", {{"a", "b"}, {"0,5", "1,25"}}, ';'},
        {"tabs", "a\tb c\n1\t2\n", {{"a", "b c"}, {"1", "2"}}, '\t'},
        {"a delimiter inside quotes in the header does not count", "\"a;b\",c\n1,2\n", {{"a;b", "c"}, {"1", "2"}}, ','},
        {"one column", "only\n1\n", {{"only"}, {"1"}}, ','},
        {"nothing at all", "", {}, ','},
    };
    for (const auto& c : cases) {
        CsvReader reader(c.text, "t.csv");
        EXPECT_EQ(split_all(reader), c.want) << c.what;
        EXPECT_EQ(reader.delimiter(), c.delimiter) << c.what;
    }
}

TEST(Csv, FieldPositions)
{
    CsvReader reader("a,\"b\nc\",d\n  x,y\n", "t.csv");
    std::vector<CsvField> f;
    ASSERT_TRUE(reader.next(f));
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1].line, 1u);
    EXPECT_EQ(f[1].column, 2u);
    EXPECT_TRUE(f[1].quoted);
    EXPECT_EQ(f[2].line, 2u);  // after the line end inside quotes
    EXPECT_EQ(f[2].column, 3u);
    ASSERT_TRUE(reader.next(f));
    EXPECT_EQ(f[1].line, 3u);
    EXPECT_EQ(f[1].column, 2u);
}

TEST(Csv, Faults)
{
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"a,b\n1,\"2\n", "t.csv:2:2: quoted field is not closed"},
        {"a,b\n\"1\"x,2\n", "t.csv:2:1: text after a closing quote"},
        {"a,b\n1,2\0,3\n"s, "t.csv:2:2: NUL byte"},
        {"\"a\0\",b\n"s, "t.csv:1:1: NUL byte"},
    };
    for (const auto& c : cases) {
        CsvReader reader(c.text, "t.csv");
        try {
            split_all(reader);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const DataError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

// Records across the chunk boundary, a field longer than a chunk and a
// line end split between chunks read the same from a file as from memory.
TEST(Csv, FileChunksMatchMemory)
{
    std::string text = "name,\"text\"\n";
    for (int k = 0; k < 30000; ++k) {
        text += std::to_string(k) + ",\"q\"\"" + std::string(static_cast<std::size_t>(k % 97), 'x') + "\r\n\"\r\n";
        if (k == 5000) text += "big,\"" + std::string(std::size_t{5} << 20, 'y') + "\"\n";
    }
    const Records want = split_all(text);
    ASSERT_GT(want.size(), 20000u);
    TempFile temp(text);
    CsvReader reader(temp.file.get(), "t.csv");
    EXPECT_EQ(split_all(reader), want);
    EXPECT_EQ(reader.bytes_read(), text.size());
}

TEST(Csv, ParsesNumbersExactly)
{
    const struct {
        const char* text;
        char delimiter;
        CellKind kind;
        double value;
    } cases[] = {
        {"3", ',', CellKind::number, 3},
        {"-12", ',', CellKind::number, -12},
        {"+4", ',', CellKind::number, 4},
        {" 5 ", ',', CellKind::number, 5},
        {"\t6", ',', CellKind::number, 6},
        {"0.1", ',', CellKind::number, 0.1},
        {"-.5", ',', CellKind::number, -0.5},
        {"5.", ',', CellKind::number, 5},
        {"1e3", ',', CellKind::number, 1000},
        {"2.5E-3", ',', CellKind::number, 2.5e-3},
        {"123456789012345678901", ',', CellKind::number, 123456789012345678901.0},
        {"0.30000000000000004", ',', CellKind::number, 0.30000000000000004},
        {"0,5", ';', CellKind::number, 0.5},
        {"-1,25e2", ';', CellKind::number, -125},
        {"NA", ',', CellKind::missing, 0},
        {"", ',', CellKind::missing, 0},
        {".", ',', CellKind::missing, 0},
        {"  ", ',', CellKind::missing, 0},
        {"0,5", ',', CellKind::text, 0},
        {"1,2,3", ';', CellKind::text, 0},
        {"inf", ',', CellKind::text, 0},
        {"-Infinity", ',', CellKind::text, 0},
        {"nan", ',', CellKind::text, 0},
        {"1e999", ',', CellKind::text, 0},
        {"0x10", ',', CellKind::text, 0},
        {"1.2.3", ',', CellKind::text, 0},
        {"--1", ',', CellKind::text, 0},
        {"+-1", ',', CellKind::text, 0},
        {"-", ',', CellKind::text, 0},
        {"+", ',', CellKind::text, 0},
        {"na", ',', CellKind::text, 0},
        {"3 4", ',', CellKind::text, 0},
        {"\t6", '\t', CellKind::text, 0},
    };
    for (const auto& c : cases) {
        double value = -999;
        EXPECT_EQ(parse_cell(c.text, c.delimiter, value), c.kind) << '"' << c.text << '"';
        if (c.kind == CellKind::number) EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
    double value = 0;
    ASSERT_EQ(parse_cell("-0", ',', value), CellKind::number);
    EXPECT_TRUE(std::signbit(value));
}

// Plain decimals take a shortcut past from_chars; they must read to the
// same bits, at every length and position of the point.
TEST(Csv, DecimalsMatchFromChars)
{
    std::mt19937_64 rng(11);
    for (int k = 0; k < 200000; ++k) {
        std::string text = rng() % 2 ? "-" : "";
        const std::size_t digits = 1 + rng() % 17;
        const std::size_t point = rng() % (digits + 2);
        for (std::size_t d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + rng() % 10);
        }
        if (point == digits) text += '.';
        double want = 0, got = 0;
        std::from_chars(text.data(), text.data() + text.size(), want);
        ASSERT_EQ(parse_cell(text, ',', got), CellKind::number) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << text;
    }
}

// The fast way through numeric records reads what next() and parse_cell
// read, and leaves everything else to next() without consuming it.
TEST(Csv, FastNumbersAgreeWithFields)
{
    const std::string text =
        "id,a,b,c\n"
        "r1,1,22,-3\n"
        "r2,NA,.,\n"
        "r3,1.5,+2,1e2\n"
        "r4,\"4\",5,6\n"       // quoted: general
        "r5,1,2\n"             // short: general
        "r6, 7 ,8,9\r\n"
        "r7,x,8,9\n";          // text: general
    CsvReader fast(text, "t.csv");
    std::vector<CsvField> fields;
    ASSERT_TRUE(fast.next(fields));
    const struct {
        CsvReader::Numbers got;
        std::vector<double> values;
        bool complete;
    } want[] = {
        {CsvReader::Numbers::record, {1, 22, -3}, true},
        {CsvReader::Numbers::record, {NAN, NAN, NAN}, false},
        {CsvReader::Numbers::record, {1.5, 2, 100}, true},
        {CsvReader::Numbers::general, {}, true},
        {CsvReader::Numbers::general, {}, true},
        {CsvReader::Numbers::record, {7, 8, 9}, true},
        {CsvReader::Numbers::general, {}, true},
    };
    for (const auto& w : want) {
        double values[3] = {0, 0, 0};
        bool complete = false;
        const auto line = fast.line();
        ASSERT_EQ(fast.next_numbers(values, 3, 1, complete), w.got) << "line " << line;
        if (w.got == CsvReader::Numbers::general) {
            ASSERT_TRUE(fast.next(fields));
            EXPECT_EQ(fields[0].line, line);
            continue;
        }
        EXPECT_EQ(complete, w.complete) << "line " << line;
        for (int k = 0; k < 3; ++k) {
            if (std::isnan(w.values[k])) EXPECT_TRUE(std::isnan(values[k])) << "line " << line;
            else EXPECT_EQ(values[k], w.values[k]) << "line " << line;
        }
    }
    bool complete = false;
    double values[3];
    EXPECT_EQ(fast.next_numbers(values, 3, 1, complete), CsvReader::Numbers::end);
}

}  // namespace
}  // namespace vorlan::analysis
