// A data frame as a front end holds it: named columns of one kind each,
// copied from the caller's memory. The reader takes it by the rules of a
// CSV file, as the text of its CSV twin (TableText), so that the two give
// the same results and notes by construction (read_table in run/core.h).
#pragma once

#include <cstdint>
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

}  // namespace vorlan::analysis
