// A data frame as a front end holds it: named columns of one kind each,
// copied from the caller's memory. The reader takes it by the rules of a
// CSV file (read_table in run/core.h).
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

}  // namespace vorlan::analysis
