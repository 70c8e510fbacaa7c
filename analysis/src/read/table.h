// A data frame as a front end holds it: named columns of one kind each,
// copied from the caller's memory. The reader takes it by the rules of a
// CSV file, as the text of its CSV twin (TableText), so that the two give
// the same results and notes by construction (read_table in run/core.h);
// past the rows the layout is decided from, its item columns of numbers
// may be taken as they are (TableNumbers), where that gives the same.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vorlan::analysis {

enum class ColumnKind { numbers, integers, logicals, texts, categories, datetimes };

struct Column {
    ColumnKind kind = ColumnKind::numbers;
    std::string name;     // empty when unnamed
    bool named = false;
    // numbers and datetimes (seconds since 1970 UTC): NaN missing
    std::vector<double> numbers;
    // integers; logicals as 0 and 1
    std::vector<std::int64_t> integers;
    // texts; the category labels of `codes` (0-based, negative missing)
    std::vector<std::string> texts;
    std::vector<std::int32_t> codes;
    std::vector<std::string> levels;
    bool ordered = false;
    // one flag per row: missing (texts: a NULL entry; numbers: given or NaN)
    std::vector<std::uint8_t> missing;
};

struct Table {
    std::int64_t rows = 0;
    std::vector<Column> columns;
    std::vector<std::string> row_names;  // empty, or one per row
};

// Whether row R of column C is missing: an empty field in the CSV text.
bool missing_entry(const Column& c, std::size_t r);

// TABLE as the CSV text that a spreadsheet or a statistics package would
// export of it, made a row at a time as the reader asks for more (no copy
// of the whole). The header row has the columns' names (unnamed columns
// named by their positions from BASE) and, first, an empty name over the
// row names when there are any. Throws TypeError for a column that does
// not hold the table's rows, DataError for a table without columns.
class TableText {
public:
    TableText(const Table& table, int base);
    // As CsvReader::Pull: up to BYTES more bytes into TO.
    std::size_t pull(char* to, std::size_t bytes);

private:
    void write_row(std::size_t r);
    const Table& table_;
    std::string row_;    // the line being handed out (first the header)
    std::size_t at_ = 0; // its bytes handed out so far
    std::size_t next_ = 0;
};

// The item columns of a table read as numbers straight from the columns,
// for the rows whose CSV text the reader would read back as those very
// values: each number's shortest text reads back as itself, and each whole
// number's digits as the double nearest to it.
class TableNumbers {
public:
    // COLUMNS: the items' columns of the CSV text (0-based; the row names,
    // when the table has them, are its column 0), the rows from FIRST on.
    // Nothing when an item is not numbers or whole numbers, or when a
    // text of those rows holds a NUL byte (at which the reader stops).
    static std::optional<TableNumbers> of(const Table& table, const std::vector<std::size_t>& columns,
                                          std::size_t first);
    // Whether every item's text in rows [FIRST, LAST) reads back as its
    // value: no infinity, no NaN that is not missing, and every number
    // far from 1 tried as the reader would take its text.
    bool read_back(std::size_t first, std::size_t last) const;
    // Row R's items into OUT, NaN for a missing one (the reader's NaN).
    void row(std::size_t r, double* out) const
    {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Item& c = items_[i];
            const double v = c.numbers ? c.numbers[r] : static_cast<double>(c.integers[r]);
            out[i] = c.missing[r] || v != v ? nan_ : v;
        }
    }

private:
    struct Item {
        const Column* column;
        const double* numbers;
        const std::int64_t* integers;
        const std::uint8_t* missing;
    };
    std::vector<Item> items_;
    double nan_ = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace vorlan::analysis
