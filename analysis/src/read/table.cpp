#include "read/table.h"
#include "util/quote.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "read/csv.h"
#include "util/errors.h"

namespace vorlan::analysis {

namespace {

// V in its shortest exact form; a whole number (the usual score) through
// the integer conversion, which writes the same digits several times faster.
void append_number(std::string& out, double v)
{
    char buffer[32];
    if (v == std::trunc(v) && std::fabs(v) < 0x1p53 && !(v == 0 && std::signbit(v))) {
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(v)).ptr);
        return;
    }
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

void append_quoted(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Seconds since 1970 UTC as a CSV export writes them: "2024-03-01" at
// midnight, else "2024-03-01 09:30:00" (and the fraction of a second).
void append_datetime(std::string& out, double seconds)
{
    if (!(std::fabs(seconds) < 1e14)) return append_number(out, seconds);
    const double whole = std::floor(seconds);
    const auto s = static_cast<std::int64_t>(whole);
    std::int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    const std::int64_t in_day = s - days * 86400;
    // The civil date of a day count (days since 1970-01-01).
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2);
    out += fmt::format("{:04}-{:02}-{:02}", year, month, day);
    const double fraction = seconds - whole;
    if (in_day == 0 && fraction == 0) return;
    out += fmt::format(" {:02}:{:02}:{:02}", in_day / 3600, in_day / 60 % 60, in_day % 60);
    if (fraction > 0) {
        std::string digits = fmt::format("{:.6f}", fraction);  // "0.250000"
        while (digits.back() == '0') digits.pop_back();
        out += digits.substr(1);
    }
}

// Whether V's text, as append_number() writes it, reads back as V itself.
// The shortest text of a double reads back as it through std::from_chars,
// as parse_cell reads it (a text of fifteen digits or fewer is one exact
// division), and so do the digits of a whole number below 2^53. Numbers
// far from 1 are tried as the reader would take their text.
bool reads_back(double v)
{
    const double size = std::fabs(v);
    if (v == 0 || (size > 1e-300 && size < 1e300)) return true;
    if (!std::isfinite(v)) return false;
    char buffer[32];
    double back = 0;
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return parse_cell(std::string_view(buffer, static_cast<std::size_t>(end - buffer)), ',', back) ==
               CellKind::number &&
           std::memcmp(&back, &v, sizeof v) == 0;
}

// The same for a whole number: its digits read as the double nearest to it.
bool reads_back(std::int64_t v)
{
    constexpr std::int64_t exact = 999'999'999'999'999;  // fifteen digits: read exactly
    if (v >= -exact && v <= exact) return true;
    char buffer[24];
    double back = 0;
    const double near = static_cast<double>(v);
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return parse_cell(std::string_view(buffer, static_cast<std::size_t>(end - buffer)), ',', back) ==
               CellKind::number &&
           std::memcmp(&back, &near, sizeof near) == 0;
}

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

bool missing_entry(const Column& c, std::size_t r)
{
    return c.missing[r] != 0 ||
           ((c.kind == ColumnKind::numbers || c.kind == ColumnKind::datetimes) && std::isnan(c.numbers[r]));
}

std::optional<TableNumbers> TableNumbers::of(const Table& table, const std::vector<std::size_t>& columns,
                                             std::size_t first)
{
    const auto rows = static_cast<std::size_t>(table.rows);
    const std::size_t shift = table.row_names.empty() ? 0 : 1;
    TableNumbers out;
    for (const std::size_t j : columns) {
        if (j < shift || j - shift >= table.columns.size()) return std::nullopt;
        const Column& c = table.columns[j - shift];
        if (c.kind == ColumnKind::numbers) out.items_.push_back({&c, c.numbers.data(), nullptr, c.missing.data()});
        else if (c.kind == ColumnKind::integers) out.items_.push_back({&c, nullptr, c.integers.data(), c.missing.data()});
        else return std::nullopt;
    }
    // The reader stops at a NUL byte in any field, read as an item or not.
    for (std::size_t r = first; r < rows && shift; ++r)
        if (has_nul(table.row_names[r])) return std::nullopt;
    for (const Column& c : table.columns) {
        if (c.kind == ColumnKind::texts) {
            for (std::size_t r = first; r < rows; ++r)
                if (!missing_entry(c, r) && has_nul(c.texts[r])) return std::nullopt;
        } else if (c.kind == ColumnKind::categories) {
            if (std::any_of(c.levels.begin(), c.levels.end(), has_nul)) return std::nullopt;
        }
    }
    return out;
}

bool TableNumbers::read_back(std::size_t first, std::size_t last) const
{
    for (const Item& item : items_) {
        const Column& c = *item.column;
        if (item.numbers) {
            // Branch-free over the common values; the others one by one.
            bool plain = true;
            for (std::size_t r = first; r < last; ++r) {
                const double size = std::fabs(item.numbers[r]);
                plain &= item.missing[r] != 0 || size == 0 || (size > 1e-300 && size < 1e300);
            }
            if (!plain)
                for (std::size_t r = first; r < last; ++r)
                    if (!missing_entry(c, r) && !reads_back(item.numbers[r])) return false;
        } else {
            for (std::size_t r = first; r < last; ++r)
                if (!missing_entry(c, r) && !reads_back(item.integers[r])) return false;
        }
    }
    return true;
}

TableText::TableText(const Table& table, int base) : table_(table)
{
    const auto rows = static_cast<std::size_t>(table.rows);
    if (table.rows < 0) throw TypeError(fmt::format("data: {} rows", table.rows), "data");
    if (table.columns.empty()) throw DataError("data: no columns", "data");
    if (!table.row_names.empty() && table.row_names.size() != rows)
        throw TypeError(fmt::format("row names: {} for {}", table.row_names.size(), counted(rows, "row", "rows")), "row_names");
    for (std::size_t j = 0; j < table.columns.size(); ++j) {
        const Column& c = table.columns[j];
        std::size_t size = c.missing.size();
        switch (c.kind) {
        case ColumnKind::numbers:
        case ColumnKind::datetimes: size = std::min(size, c.numbers.size()); break;
        case ColumnKind::integers:
        case ColumnKind::logicals: size = std::min(size, c.integers.size()); break;
        case ColumnKind::texts: size = std::min(size, c.texts.size()); break;
        case ColumnKind::categories:
            size = std::min(size, c.codes.size());
            for (const std::int32_t code : c.codes)
                if (code >= static_cast<std::int32_t>(c.levels.size())) size = 0;
            break;
        }
        if (size != rows)
            throw at(TypeError(fmt::format("data: column {} does not hold {}", j + 1, counted(rows, "row", "rows")), "data"), -1,
                     static_cast<std::int64_t>(j));
    }
    // The header: every name quoted, so that it is the header row whatever
    // it holds; row names under an empty one, as a CSV export has them.
    if (!table.row_names.empty()) row_ += "\"\",";
    for (std::size_t j = 0; j < table.columns.size(); ++j) {
        const Column& c = table.columns[j];
        append_quoted(row_, c.named ? c.name : std::to_string(j + static_cast<std::size_t>(base)));
        row_ += j + 1 < table.columns.size() ? ',' : '\n';
    }
}

// Row R as a CSV line: numbers in their shortest exact form, texts and
// labels quoted, logicals TRUE and FALSE, missing values empty.
void TableText::write_row(std::size_t r)
{
    row_.clear();
    const bool alone = table_.columns.size() == 1 && table_.row_names.empty();
    if (!table_.row_names.empty()) {
        append_quoted(row_, table_.row_names[r]);
        row_ += ',';
    }
    for (std::size_t j = 0; j < table_.columns.size(); ++j) {
        const Column& c = table_.columns[j];
        if (j > 0) row_ += ',';
        if (missing_entry(c, r)) {
            // A line of one empty field would be a blank line, which is no row.
            if (alone) row_ += "\"\"";
            continue;
        }
        switch (c.kind) {
        case ColumnKind::numbers: append_number(row_, c.numbers[r]); break;
        case ColumnKind::datetimes: append_datetime(row_, c.numbers[r]); break;
        case ColumnKind::integers: {
            char buffer[24];
            row_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, c.integers[r]).ptr);
            break;
        }
        case ColumnKind::logicals: row_ += c.integers[r] != 0 ? "TRUE" : "FALSE"; break;
        case ColumnKind::texts: append_quoted(row_, c.texts[r]); break;
        case ColumnKind::categories:
            if (c.codes[r] < 0) break;
            append_quoted(row_, c.levels[static_cast<std::size_t>(c.codes[r])]);
            break;
        }
    }
    row_ += '\n';
}

std::size_t TableText::pull(char* to, std::size_t bytes)
{
    std::size_t done = 0;
    while (done < bytes) {
        if (at_ == row_.size()) {
            if (next_ == static_cast<std::size_t>(table_.rows)) break;
            write_row(next_++);
            at_ = 0;
        }
        const std::size_t n = std::min(bytes - done, row_.size() - at_);
        std::memcpy(to + done, row_.data() + at_, n);
        done += n;
        at_ += n;
    }
    return done;
}

}  // namespace vorlan::analysis
