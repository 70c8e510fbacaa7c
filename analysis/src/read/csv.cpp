#include "read/csv.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "util/errors.h"

namespace vorlan::analysis {

namespace {

// The first read's size. The fuzz build makes it a few hundred bytes, so
// that records of small inputs straddle refills and outgrow the buffer.
#ifdef VORLAN_CSV_CHUNK
constexpr std::size_t chunk = VORLAN_CSV_CHUNK;
#else
constexpr std::size_t chunk = std::size_t{1} << 20;
#endif

bool blank(char c, char delimiter) { return c == ' ' || (c == '\t' && delimiter != '\t'); }

}  // namespace

CsvReader::CsvReader(std::string_view data, std::string name)
    : name_(std::move(name)), begin_(data.data()), pos_(data.data()),
      end_(data.data() + data.size()), eof_(true)
{
}

CsvReader::CsvReader(std::FILE* file, std::string name)
    : CsvReader(Pull(), std::move(name))
{
    pull_ = [file, this](char* to, std::size_t bytes) {
        const std::size_t got = std::fread(to, 1, bytes, file);
        if (got == 0 && std::ferror(file)) {
            const int error = errno;
            throw DataError(name_ + ": cannot read: " + std::strerror(error));
        }
        return got;
    };
}

CsvReader::CsvReader(Pull pull, std::string name)
    : name_(std::move(name)), pull_(std::move(pull)), store_(chunk)
{
    begin_ = pos_ = end_ = store_.data();
}

void CsvReader::fail(std::uint64_t line, std::uint64_t column, std::string_view message) const
{
    DataError e(name_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + std::string(message));
    e.line = static_cast<std::int64_t>(line);
    e.column = static_cast<std::int64_t>(column) - 1;  // 0-based, as every position of an error
    throw e;
}

// Moves the unread bytes to the front of the buffer and reads more after
// them, growing the buffer when one record fills it. Returns false at the
// end of the file.
bool CsvReader::refill()
{
    if (eof_) return false;
#if VORLAN_CSV_READS_AHEAD
    if (want_ > 0 && pull_) return refill_ahead();
#endif
    const std::size_t left = static_cast<std::size_t>(end_ - pos_);
    if (left > 0 && pos_ != store_.data()) std::memmove(store_.data(), pos_, left);
    if (left * 2 > store_.size()) store_.resize(store_.size() * 2);
    if (store_.size() < want_) store_.resize(want_);
    char* base = store_.data();
    const std::size_t got = pull_(base + left, store_.size() - left);
    if (got == 0) eof_ = true;
    begin_ = pos_ = base;
    end_ = base + left + got;
    return got > 0;
}

void CsvReader::read_ahead(std::size_t bytes)
{
    want_ = bytes;
#if VORLAN_CSV_READS_AHEAD
    if (pull_ && !eof_ && !ahead_.valid()) ask_ahead();
#endif
}

#if VORLAN_CSV_READS_AHEAD
namespace {

// Room before a chunk read ahead for the unread rest of the one before
// (part of a record); a longer rest is copied with the chunk.
constexpr std::size_t ahead_room = std::size_t{1} << 20;

}  // namespace

// Has the next chunk of the file read into spare_, on a thread of its own,
// or here when no thread is to be had.
void CsvReader::ask_ahead()
{
    spare_.resize(ahead_room + want_);
    const auto read = [pull = &pull_, to = spare_.data() + ahead_room, bytes = want_] { return (*pull)(to, bytes); };
    try {
        ahead_ = std::async(std::launch::async, read);
    } catch (const std::system_error&) {
        std::promise<std::size_t> here;
        here.set_value(read());
        ahead_ = here.get_future();
    }
}

// As refill(), with the chunk read ahead: the rest of the current one goes
// in front of it, and the next is asked for at once.
bool CsvReader::refill_ahead()
{
    if (!ahead_.valid()) ask_ahead();
    const std::size_t got = ahead_.get();
    const std::size_t left = static_cast<std::size_t>(end_ - pos_);
    char* base = nullptr;
    if (left <= ahead_room) {
        base = spare_.data() + ahead_room - left;
        if (left > 0) std::memmove(base, pos_, left);
        store_.swap(spare_);
    } else {
        Buffer joined(left + got);
        std::memcpy(joined.data(), pos_, left);
        std::memcpy(joined.data() + left, spare_.data() + ahead_room, got);
        store_.swap(joined);
        base = store_.data();
    }
    begin_ = pos_ = base;
    end_ = base + left + got;
    if (got == 0) {
        eof_ = true;
        return false;
    }
    ask_ahead();
    return true;
}
#endif

char detect_delimiter(std::string_view header)
{
    std::size_t comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (char c : header) {
        if (c == '"') quoted = !quoted;
        else if (quoted) continue;
        else if (c == '\n' || c == '\r') break;
        else if (c == ',') ++comma;
        else if (c == ';') ++semicolon;
        else if (c == '\t') ++tab;
    }
    if (semicolon > comma && semicolon >= tab) return ';';
    if (tab > comma && tab > semicolon) return '\t';
    return ',';
}

// Splits one record starting at pos_. Returns `more` when the buffer ends
// before the record does and more input may follow (nothing is consumed
// then), `empty` for an empty line (consumed), `done` for a record.
CsvReader::Split CsvReader::split(std::vector<CsvField>& fields)
{
    const auto special = [this](char c) { return (stop_[static_cast<unsigned char>(c)] & 1) != 0; };
    fields.clear();
    unquoted_.clear();
    spans_.clear();
    const char* p = pos_;
    std::uint64_t line = line_;
    const auto column = [&](const char*) { return static_cast<std::uint64_t>(fields.size()) + 1; };
    // Steps over a line end at P; false when a CR ends the buffer.
    const auto newline = [&](const char*& q) {
        if (*q == '\r') {
            if (q + 1 == end_ && !eof_) return false;
            if (q + 1 != end_ && q[1] == '\n') ++q;
        }
        ++q;
        ++line;
        return true;
    };

    for (;;) {
        const char* start = p;
        const std::uint64_t field_line = line;
        const std::uint64_t field_column = fields.size() + 1;
        std::string_view text;
        bool quoted = false;
        if (p != end_ && *p == '"') {
            quoted = true;
            ++p;
            const char* from = p;
            bool doubled = false;
            std::size_t offset = unquoted_.size();
            for (;;) {
                while (p != end_ && *p != '"' && *p != '\n' && *p != '\r' && *p != '\0') ++p;
                if (p == end_) {
                    if (!eof_) return Split::more;
                    fail(field_line, field_column, "quoted field is not closed");
                }
                if (*p == '\0') fail(line, column(p), "NUL byte: not a text file");
                if (*p == '"') {
                    if (p + 1 == end_ && !eof_) return Split::more;
                    if (p + 1 != end_ && p[1] == '"') {
                        unquoted_.append(from, p + 1);
                        doubled = true;
                        p += 2;
                        from = p;
                        continue;
                    }
                    break;
                }
                // A line end inside quotes belongs to the field.
                if (!newline(p)) return Split::more;
            }
            if (doubled) {
                unquoted_.append(from, p);
                spans_.push_back(fields.size());
                spans_.push_back(offset);
                spans_.push_back(unquoted_.size() - offset);
            } else {
                text = std::string_view(from, static_cast<std::size_t>(p - from));
            }
            ++p;  // the closing quote
            while (p != end_ && blank(*p, delim_)) ++p;
            if (p != end_ && !special(*p))
                fail(line, column(p), "text after a closing quote");
        } else {
            while (p != end_ && !special(*p)) ++p;
            text = std::string_view(start, static_cast<std::size_t>(p - start));
        }
        fields.push_back({text, field_line, field_column, quoted});

        if (p == end_) {
            if (!eof_) return Split::more;
            break;
        }
        if (*p == delim_) {
            ++p;
            continue;
        }
        if (*p == '\0') fail(line, fields.size(), "NUL byte: not a text file");
        if (!newline(p)) return Split::more;
        break;
    }

    for (std::size_t k = 0; k < spans_.size(); k += 3)
        fields[spans_[k]].text = std::string_view(unquoted_).substr(spans_[k + 1], spans_[k + 2]);
    consumed_ += static_cast<std::uint64_t>(p - pos_);
    pos_ = p;
    line_ = line;
    if (fields.size() == 1 && !fields[0].quoted &&
        std::all_of(fields[0].text.begin(), fields[0].text.end(), [&](char c) { return blank(c, delim_); }))
        return Split::empty;
    return Split::done;
}

// Before the first record: the byte-order mark (UTF-16 is decoded here),
// a `sep=X` line, the preamble lines to skip, and the delimiter from the
// whole header line.
void CsvReader::start()
{
    while (!eof_ && end_ - pos_ < 8) refill();
    const auto at = [&](const char* bytes, std::size_t n) {
        return static_cast<std::size_t>(end_ - pos_) >= n && std::memcmp(pos_, bytes, n) == 0;
    };
    if (at("\xEF\xBB\xBF", 3)) {
        pos_ += 3;
        consumed_ += 3;
    } else if (at("\xFF\xFE", 2) || at("\xFE\xFF", 2)) {
        decode_utf16(at("\xFF\xFE", 2));
    }
    bool fixed = false;
    if (at("sep=", 4) && end_ - pos_ >= 5 &&
        (end_ - pos_ == 5 || pos_[5] == '\n' || pos_[5] == '\r') && pos_[4] != '"' && pos_[4] != '\n' &&
        pos_[4] != '\r' && pos_[4] != '\0') {
        delim_ = pos_[4];
        fixed = sep_line_ = true;
        ++skip_;
    }
    // Whole lines, quotes not looked at: a preamble is no table.
    for (; skip_ > 0; --skip_) {
        for (;;) {
            const char* p = pos_;
            while (p != end_ && *p != '\n' && *p != '\r') ++p;
            if (p == end_ && !eof_) {
                refill();
                continue;
            }
            if (p != end_ && *p == '\r') {
                if (p + 1 == end_ && !eof_) {
                    refill();
                    continue;
                }
                if (p + 1 != end_ && p[1] == '\n') ++p;
            }
            if (p != end_) ++p;
            consumed_ += static_cast<std::uint64_t>(p - pos_);
            pos_ = p;
            ++line_;
            break;
        }
    }
    while (!fixed) {
        bool quoted = false;
        const char* p = pos_;
        for (; p != end_; ++p) {
            if (*p == '"') quoted = !quoted;
            else if (!quoted && (*p == '\n' || *p == '\r')) break;
        }
        if (p != end_ || eof_) {
            delim_ = detect_delimiter(std::string_view(pos_, static_cast<std::size_t>(p - pos_)));
            break;
        }
        refill();
    }
    started_ = true;
    // Bit 1: ends an unquoted field; bit 2: leaves the fast path.
    for (const char c : {delim_, '\n', '\r', '\0'}) stop_[static_cast<unsigned char>(c)] = 3;
    stop_[static_cast<unsigned char>('"')] = 2;
}

// Reads the rest of the input (after the two-byte mark at pos_) as UTF-16
// and decodes it to UTF-8, which the reader then reads from memory. A lone
// surrogate or an odd last byte becomes U+FFFD.
void CsvReader::decode_utf16(bool little)
{
    std::string raw(pos_ + 2, end_);
    if (pull_)
        while (refill_raw(raw)) {
        }
    decoded_from_ = little ? "UTF-16 LE" : "UTF-16 BE";
    decoded_.clear();
    decoded_.reserve(raw.size());
    const auto unit = [&](std::size_t k) {
        const auto a = static_cast<unsigned char>(raw[k]), b = static_cast<unsigned char>(raw[k + 1]);
        return little ? static_cast<std::uint32_t>(a | b << 8) : static_cast<std::uint32_t>(b | a << 8);
    };
    const auto put = [&](std::uint32_t c) {
        if (c < 0x80) {
            decoded_ += static_cast<char>(c);
        } else if (c < 0x800) {
            decoded_ += static_cast<char>(0xC0 | c >> 6);
            decoded_ += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            decoded_ += static_cast<char>(0xE0 | c >> 12);
            decoded_ += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            decoded_ += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            decoded_ += static_cast<char>(0xF0 | c >> 18);
            decoded_ += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            decoded_ += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            decoded_ += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    std::size_t k = 0;
    for (; k + 1 < raw.size(); k += 2) {
        const std::uint32_t c = unit(k);
        if (c >= 0xD800 && c < 0xDC00 && k + 3 < raw.size()) {
            const std::uint32_t d = unit(k + 2);
            if (d >= 0xDC00 && d < 0xE000) {
                put(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
                k += 2;
                continue;
            }
        }
        put(c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
    }
    if (k < raw.size()) put(0xFFFD);
    Buffer().swap(store_);
    consumed_ += 2;
    begin_ = pos_ = decoded_.data();
    end_ = decoded_.data() + decoded_.size();
    eof_ = true;
}

// Appends the file's next bytes to OUT; false at its end.
bool CsvReader::refill_raw(std::string& out)
{
    char buffer[65536];
    const std::size_t got = pull_(buffer, sizeof buffer);
    out.append(buffer, got);
    return got > 0;
}

bool CsvReader::next(std::vector<CsvField>& fields)
{
    if (!started_) start();
    for (;;) {
        if (pos_ == end_ && !refill()) return false;
        switch (split(fields)) {
        case Split::done: return true;
        case Split::empty: continue;
        case Split::more:
            if (!refill()) eof_ = true;
            continue;
        }
    }
}

CsvReader::Numbers CsvReader::next_numbers(double* out, std::size_t count, std::size_t skip, bool& complete)
{
    if (!started_) return Numbers::general;
    if (pos_ == end_ && !refill()) return Numbers::end;
    const char* p = pos_;
    const std::size_t total = count + skip;
    complete = true;
    for (std::size_t k = 0; k < total; ++k) {
        const bool last = k + 1 == total;
        // One digit and a delimiter: the commonest field of all.
        if (!last && k >= skip && end_ - p >= 2 && p[1] == delim_) {
            const auto digit = static_cast<unsigned>(static_cast<unsigned char>(p[0]) - '0');
            if (digit <= 9) {
                out[k - skip] = digit;
                p += 2;
                continue;
            }
        }
        const char* start = p;
        while (p != end_ && !stop_[static_cast<unsigned char>(*p)]) ++p;
        if (p == end_) {
            if (!eof_ || !last) return Numbers::general;
        } else if (*p == delim_) {
            if (last) return Numbers::general;
        } else if (*p == '\n' || *p == '\r') {
            if (!last) return Numbers::general;
        } else {
            return Numbers::general;  // a quote or a NUL byte
        }
        if (k >= skip) {
            const std::string_view text(start, static_cast<std::size_t>(p - start));
            double& value = out[k - skip];
            switch (parse_cell(text, delim_, value)) {
            case CellKind::number: break;
            case CellKind::missing:
                // A blank line is no record: next() skips it.
                if (total == 1) return Numbers::general;
                value = std::numeric_limits<double>::quiet_NaN();
                complete = false;
                break;
            case CellKind::text: return Numbers::general;
            }
        }
        if (!last) ++p;
    }
    if (p != end_) {
        if (*p == '\r') {
            if (p + 1 == end_ && !eof_) return Numbers::general;
            if (p + 1 != end_ && p[1] == '\n') ++p;
        }
        ++p;
    }
    ++line_;
    consumed_ += static_cast<std::uint64_t>(p - pos_);
    pos_ = p;
    return Numbers::record;
}

std::size_t CsvReader::lines_ahead(std::vector<const char*>& starts, std::size_t max)
{
    starts.clear();
    if (!started_) return 0;
    if (pos_ == end_ && !refill()) return 0;
    const char* p = pos_;
    starts.push_back(p);
    while (starts.size() <= max) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end_ - p));
        if (nl == nullptr) break;
        p = static_cast<const char*>(nl) + 1;
        starts.push_back(p);
    }
    return starts.size() - 1;
}

bool CsvReader::plain_numbers(const char* begin, const char* end, double* out, std::size_t count,
                              std::size_t skip) const
{
    // As next_numbers, within the line: its '\n' stops every scan.
    const char* p = begin;
    const char* const nl = end - 1;
    const std::size_t total = count + skip;
    for (std::size_t k = 0; k < total; ++k) {
        const bool last = k + 1 == total;
        if (!last && k >= skip && p < nl && p[1] == delim_) {
            const auto digit = static_cast<unsigned>(static_cast<unsigned char>(p[0]) - '0');
            if (digit <= 9) {
                out[k - skip] = digit;
                p += 2;
                continue;
            }
        }
        const char* start = p;
        while (!stop_[static_cast<unsigned char>(*p)]) ++p;
        if (*p == delim_) {
            if (last) return false;
        } else if (*p == '\n' || *p == '\r') {
            if (!last) return false;
        } else {
            return false;  // a quote or a NUL byte
        }
        if (k >= skip) {
            const std::string_view text(start, static_cast<std::size_t>(p - start));
            double& value = out[k - skip];
            switch (parse_cell(text, delim_, value)) {
            case CellKind::number: break;
            case CellKind::missing:
                if (total == 1) return false;
                value = std::numeric_limits<double>::quiet_NaN();
                break;
            case CellKind::text: return false;
            }
        }
        if (!last) ++p;
    }
    // The record ends the line: "\n" or "\r\n" (a lone '\r' ends a record
    // inside it, which next() takes).
    if (*p == '\r') ++p;
    return p == nl;
}

void CsvReader::take_lines(const char* end, std::size_t lines)
{
    line_ += lines;
    consumed_ += static_cast<std::uint64_t>(end - pos_);
    pos_ = end;
}

bool is_missing(std::string_view text)
{
    return text.empty() || text == "NA" || text == ".";
}

CellKind parse_cell_general(std::string_view text, char delimiter, double& value)
{
    while (!text.empty() && blank(text.front(), delimiter)) text.remove_prefix(1);
    while (!text.empty() && blank(text.back(), delimiter)) text.remove_suffix(1);
    if (is_missing(text)) return CellKind::missing;

    // Whole numbers of up to 15 digits, the usual item score, directly:
    // every such value is exact in a double.
    {
        std::size_t k = 0;
        const bool negative = text[0] == '-';
        if (text[0] == '-' || text[0] == '+') k = 1;
        if (text.size() > k && text.size() - k <= 15) {
            std::uint64_t n = 0;
            std::size_t d = k;
            for (; d < text.size() && text[d] >= '0' && text[d] <= '9'; ++d)
                n = n * 10 + static_cast<std::uint64_t>(text[d] - '0');
            if (d == text.size()) {
                value = negative ? -static_cast<double>(n) : static_cast<double>(n);
                return CellKind::number;
            }
        }
    }

    // from_chars takes no '+' and no decimal comma: rewrite those into a
    // copy. It does take "inf" and "nan", which are refused below.
    std::string copy;
    if (text[0] == '+') {
        text.remove_prefix(1);
        if (text.empty() || text[0] == '-' || text[0] == '+') return CellKind::text;
    }
    if (delimiter == ';' && text.find('.') == std::string_view::npos) {
        const std::size_t comma = text.find(',');
        if (comma != std::string_view::npos && text.find(',', comma + 1) == std::string_view::npos) {
            copy.assign(text);
            copy[comma] = '.';
            text = copy;
        }
    }
    const char first = text[0] == '-' && text.size() > 1 ? text[1] : text[0];
    if (!((first >= '0' && first <= '9') || first == '.')) return CellKind::text;
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
        return CellKind::text;
    value = parsed;
    return CellKind::number;
}

bool is_utf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p != end) {
        const unsigned c = *p++;
        if (c < 0x80) continue;
        std::size_t more = 0;
        std::uint32_t code = 0, least = 0;
        if (c >= 0xC2 && c <= 0xDF) more = 1, code = c & 0x1F, least = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) more = 2, code = c & 0x0F, least = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) more = 3, code = c & 0x07, least = 0x10000;
        else return false;
        if (static_cast<std::size_t>(end - p) < more) return false;
        for (std::size_t k = 0; k < more; ++k, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            code = code << 6 | (*p & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
    }
    return true;
}

std::string from_windows1252(std::string_view text)
{
    // 0x80..0x9F; the rest of the upper half is Latin-1, the same code points.
    static constexpr std::uint16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const std::uint32_t code = c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace vorlan::analysis
