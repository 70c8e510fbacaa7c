// A CSV tokenizer and an exact number parser.
//
// The tokenizer reads from a memory buffer or from a file a chunk at a time,
// holding only the record being split (and, reading ahead, the next chunk),
// so a file of any length streams in constant memory. It takes a header
// row's delimiter (comma, semicolon or tab, or the one a spreadsheet's
// `sep=X` first line names), quoted fields
// with doubled quotes, LF, CRLF or CR line ends, a UTF-8 byte-order mark,
// and UTF-16 (LE or BE) with its byte-order mark, which is decoded to UTF-8
// first; entirely empty lines are skipped. Every fault is a DataError
// "NAME:LINE:FIELD: what", FIELD the 1-based number of the field (the
// column of the table), never a byte offset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// A standard library without threads (a MinGW build with Win32 threads)
// reads each chunk when it is needed.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define VORLAN_CSV_READS_AHEAD 0
#else
#define VORLAN_CSV_READS_AHEAD 1
#endif

namespace vorlan::analysis {

struct CsvField {
    std::string_view text;  // the field's content, quotes removed and "" undone
    std::uint64_t line;     // 1-based line where the field starts
    std::uint64_t column;   // 1-based number of the field in its record
    bool quoted;
};

class CsvReader {
public:
    // Reads DATA, which must outlive the reader. NAME prefixes every error.
    CsvReader(std::string_view data, std::string name);
    // Reads FILE (not closed by the reader) in chunks.
    CsvReader(std::FILE* file, std::string name);
    // Reads what PULL writes: each call fills TO with up to BYTES more
    // bytes of the input, fewer only at its end (0 there), or throws. It
    // may be called on another thread than the reader's, one call at a time.
    using Pull = std::function<std::size_t(char* to, std::size_t bytes)>;
    CsvReader(Pull pull, std::string name);

    // Lines to pass over before the header (a preamble), counted after a
    // `sep=X` line. Set before the first next().
    void skip_lines(std::size_t n) { skip_ = n; }

    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // Splits the next record into FIELDS (views valid until the next call).
    // Returns false at the end of the input. The first call fixes the
    // delimiter from the first record.
    bool next(std::vector<CsvField>& fields);

    // The fast way through a record of COUNT numbers after SKIP leading
    // fields (row names): reads them straight into OUT as parse_cell does,
    // NaN for a missing one, and says in COMPLETE whether none was. Takes
    // only plain records; for anything else (quotes, text, a wrong number
    // of fields, a record across the end of the buffer) it consumes
    // nothing and returns `general`: call next() for that record.
    enum class Numbers { record, end, general };
    Numbers next_numbers(double* out, std::size_t count, std::size_t skip, bool& complete);

    // The same split in two, for reading records on other threads: the
    // reading thread takes the complete lines ahead in the buffer (at most
    // MAX; none at the end of the input or of the buffer), other threads
    // read each with plain_numbers(), and the reading thread then consumes
    // the first LINES of them with take_lines(). STARTS gets the lines'
    // starts and, last, the end of the last one (after its '\n').
    std::size_t lines_ahead(std::vector<const char*>& starts, std::size_t max);
    // Reads the line [BEGIN, END) (END just after its '\n') as next_numbers
    // reads a record, NaN for a missing number; false when next_numbers
    // would not take it (it is then the reading thread's, with next()).
    bool plain_numbers(const char* begin, const char* end, double* out, std::size_t count, std::size_t skip) const;
    void take_lines(const char* end, std::size_t lines);
    // Reads a file BYTES at a time at least (for lines_ahead()), each
    // chunk on a thread of its own while the one before is split.
    void read_ahead(std::size_t bytes);

    char delimiter() const { return delim_; }
    // The encoding the input was decoded from when it was not UTF-8
    // ("UTF-16 LE" or "UTF-16 BE"), else empty.
    const std::string& decoded_from() const { return decoded_from_; }
    // Whether a `sep=X` first line set the delimiter.
    bool sep_line() const { return sep_line_; }
    const std::string& name() const { return name_; }
    std::uint64_t bytes_read() const { return consumed_; }
    // The line after the last record read (where the end of the input is).
    std::uint64_t line() const { return line_; }

    // Throws DataError "NAME:LINE:COLUMN: MESSAGE".
    [[noreturn]] void fail(std::uint64_t line, std::uint64_t column,
                           std::string_view message) const;

private:
    enum class Split { done, more, empty };
    Split split(std::vector<CsvField>& fields);
    bool refill();
#if VORLAN_CSV_READS_AHEAD
    bool refill_ahead();
    void ask_ahead();
#endif
    void start();
    void decode_utf16(bool little);
    bool refill_raw(std::string& out);

    std::string name_;
    Pull pull_;  // a streamed input's bytes (a file, a table); empty for one in memory
    // A chunk buffer's bytes are left as they come when it grows: the read
    // that fills it writes them (on the reading-ahead thread, for the large
    // chunks), and nothing reads past what was read.
    template <class T>
    struct Uncleared : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = Uncleared<U>;
        };
        Uncleared() = default;
        template <class U>
        Uncleared(const Uncleared<U>&) noexcept
        {
        }
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
    };
    using Buffer = std::vector<char, Uncleared<char>>;
    Buffer store_;                  // file input: the chunk buffer
    const char* begin_ = nullptr;   // unread input: [pos_, end_)
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    bool eof_ = false;
    bool started_ = false;
    char delim_ = ',';
    std::uint64_t line_ = 1;        // line where pos_ is
    std::uint64_t consumed_ = 0;    // bytes before pos_
    unsigned char stop_[256] = {};  // bytes that end an unquoted field, or the fast path
    std::string unquoted_;          // fields whose doubled quotes were undone
    std::vector<std::uint64_t> spans_;
    std::size_t skip_ = 0;
    std::size_t want_ = 0;
    std::string decoded_;           // UTF-16 input, decoded: the whole input
    std::string decoded_from_;
    bool sep_line_ = false;
#if VORLAN_CSV_READS_AHEAD
    // Reading ahead: the next chunk, read into spare_ after room for the
    // rest of the current one; last, so that a read still going on ends
    // before the buffers go.
    Buffer spare_;
    std::future<std::size_t> ahead_;
#endif
};

// Whether TEXT is valid UTF-8.
bool is_utf8(std::string_view text);

// TEXT read as Windows-1252, in UTF-8 (the five unassigned bytes as U+FFFD).
std::string from_windows1252(std::string_view text);

// The delimiter of a header line: the most frequent of comma, semicolon and
// tab outside quotes (comma when there is none, or on a tie in that order).
char detect_delimiter(std::string_view header);

// What a data field holds.
enum class CellKind : unsigned char { number, missing, text };

// Reads TEXT as a number exactly (std::from_chars, never the locale): an
// optional sign, digits with an optional decimal point, an optional exponent,
// surrounded by optional blanks. With a semicolon delimiter a decimal comma
// is taken too. `NA`, `.` and the empty field are missing; anything else,
// including infinities, NaN and out-of-range values, is text.
CellKind parse_cell_general(std::string_view text, char delimiter, double& value);

// What parse_cell (below) does: the whole rule, for any field.
// The same, with plain decimals (an optional '-', at most 15 digits, an
// optional point) read in line: the digits as a whole number divided by a
// power of ten, both exact in a double, is one correctly rounded division,
// the very value from_chars gives.
inline CellKind parse_cell(std::string_view text, char delimiter, double& value)
{
    static constexpr double power[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text.data();
    const std::size_t n = text.size();
    if (n - 1 < 17) {
        const std::size_t sign = p[0] == '-' ? 1 : 0;
        std::uint64_t whole = 0;
        std::size_t k = sign, digits = 0, decimals = 0;
        const auto digit = [&] { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[k]) - '0'); };
        for (; k < n && digit() <= 9; ++k, ++digits) whole = whole * 10 + digit();
        if (k < n && p[k] == '.')
            for (++k; k < n && digit() <= 9; ++k, ++digits, ++decimals) whole = whole * 10 + digit();
        if (k == n && digits > 0 && digits <= 15) {
            const double magnitude = static_cast<double>(whole) / power[decimals];
            value = sign ? -magnitude : magnitude;
            return CellKind::number;
        }
    }
    return parse_cell_general(text, delimiter, value);
}

// Whether parse_cell read TEXT as missing.
bool is_missing(std::string_view text);

}  // namespace vorlan::analysis
