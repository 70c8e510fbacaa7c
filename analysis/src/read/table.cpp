#include "read/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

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

}  // namespace

TableText::TableText(const Table& table, int base) : table_(table)
{
    const auto rows = static_cast<std::size_t>(table.rows);
    if (table.rows < 0) throw TypeError(fmt::format("data: {} rows", table.rows), "data");
    if (table.columns.empty()) throw DataError("data: no columns", "data");
    if (!table.row_names.empty() && table.row_names.size() != rows)
        throw TypeError(fmt::format("row names: {} for {} rows", table.row_names.size(), rows), "row_names");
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
            throw at(TypeError(fmt::format("data: column {} does not hold {} rows", j + 1, rows), "data"), -1,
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
        if (c.missing[r] || ((c.kind == ColumnKind::numbers || c.kind == ColumnKind::datetimes) && std::isnan(c.numbers[r]))) {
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
