/*
 * Reads a CSV from memory, a file or standard input in one pass and turns it into a Matrix, either
 * the square matrix the file holds or the correlations of its item scores. Reader::read() takes
 * the header, uses the first data row to tell whether there are row names, and keeps rows until it
 * can decide between matrix() and scores(). The row last read stays in fields_ until it is parsed,
 * so each row must be parsed or kept before next_row() runs again. The results are moved out of
 * the Reader's members, so a Reader serves for one read() only.
 */
#include "input.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include <sys/stat.h>

#include "checks.h"
#include "correlate.h"
#include "csv.h"
#include "errors.h"

namespace vorlan::analysis {

namespace {

// A quiet NaN is the mark for a missing score that PairwiseCorrelation looks for in its rows, and
// matrix() rejects it with std::isnan.
constexpr double missing_value = std::numeric_limits<double>::quiet_NaN();

// TEXT quoted for a one-line message: control bytes shown as '?', long
// text cut short.
std::string shown(std::string_view text)
{
    std::string out = "'";
    for (std::size_t k = 0; k < text.size() && k < 40; ++k) {
        // Where char is signed, a byte above 0x7f would be negative and pass for a control byte;
        // as unsigned char it is kept, so UTF-8 text stays readable.
        const auto c = static_cast<unsigned char>(text[k]);
        out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    // The limit counts bytes: 40 are shown whole, while 41 are cut to 40 and get the dots.
    if (text.size() > 40) out += "...";
    return out + "'";
}

// Strips spaces and tabs from both ends, but keeps tabs when the tab is the delimiter. The result
// is a view into the caller's text, so it lives no longer than that text.
std::string_view trimmed(std::string_view text, char delimiter)
{
    const auto blank = [&](char c) { return c == ' ' || (c == '\t' && delimiter != '\t'); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The shortest text that reads back to VALUE.
std::string number(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// One pass over a CSV: the header, the first rows kept while the kind of
// input is decided, then either a matrix or item scores streamed through
// the correlations.
class Reader {
public:
    Reader(CsvReader& csv, InputKind kind, const Progress& progress, std::uint64_t total, unsigned threads)
        : csv_(csv), kind_(kind), progress_(progress), total_(total), threads_(threads)
    {
    }

    Matrix read();

private:
    bool next_row();
    void parse_row(double* out);
    void check_names();
    void tell_progress();
    Matrix matrix(bool asked);
    Matrix scores(bool pending, std::string why);
    // Works only for rows kept by read(), and only until scores() frees columns_. ROW counts data
    // rows from 0 and ITEM leaves out the row-name column.
    [[noreturn]] void fail_at(std::size_t row, std::size_t item, std::string_view message) const
    {
        csv_.fail(lines_[row], columns_[row * items_ + item], message);
    }

    CsvReader& csv_;
    InputKind kind_;
    // Held by reference, as is csv_, so both must outlive the Reader.
    const Progress& progress_;
    // 0 when the size is not known, as for standard input.
    std::uint64_t total_;
    unsigned threads_;
    std::uint64_t told_ = 0;

    std::vector<CsvField> fields_;
    std::vector<CsvField> header_;  // its texts are gone after the next record: see header_text_
    std::vector<std::string> header_text_;
    std::vector<std::string> names_;
    bool labels_ = false;     // a leading column of row names
    std::size_t width_ = 0;   // fields per row
    std::size_t items_ = 0;

    // The rows read before the kind was decided, row-major.
    std::vector<double> values_;
    std::vector<std::string> row_names_;
    std::vector<std::uint64_t> lines_;
    std::vector<std::uint64_t> columns_;
    // Missing scores in the kept rows so far; row_missing_ below speaks only of the row parsed
    // last.
    bool any_missing_ = false;
    bool row_missing_ = false;
};

void Reader::tell_progress()
{
    // Reports at most once per 4 MiB (1 << 22 bytes) read, so that calling this for every row
    // stays cheap. What is left after the last step is reported at the end of scores().
    if (progress_ && csv_.bytes_read() - told_ >= (std::uint64_t{1} << 22)) {
        told_ = csv_.bytes_read();
        progress_(told_, total_);
    }
}

// Returns false at the end of the input. Every row must have width_ fields, which is what lets the
// other methods index fields_ without a check.
bool Reader::next_row()
{
    if (!csv_.next(fields_)) return false;
    if (fields_.size() != width_) {
        // A row that is too long is reported at its first surplus field, a short one just past its
        // last field: an unquoted "ab" at column 5 gives column 7, and a quoted one gives 9 for
        // its two quotes.
        const CsvField& at = fields_.size() > width_ ? fields_[width_] : fields_.back();
        const std::uint64_t column =
            fields_.size() > width_ ? at.column : at.column + at.text.size() + (at.quoted ? 2 : 0);
        csv_.fail(at.line, column,
                  "this row has " + std::to_string(fields_.size()) + " fields, the header " +
                      std::to_string(width_));
    }
    tell_progress();
    return true;
}

// Reads the current row's scores into OUT, NaN for a missing one.
void Reader::parse_row(double* out)
{
    // The fields are shifted by one when the first column holds row names, so OUT has items only.
    // A text cell is reported with its item's name, so check_names() must have run first.
    const std::size_t skip = labels_ ? 1 : 0;
    row_missing_ = false;
    for (std::size_t i = 0; i < items_; ++i) {
        const CsvField& f = fields_[i + skip];
        switch (parse_cell(f.text, csv_.delimiter(), out[i])) {
        case CellKind::number: break;
        case CellKind::missing:
            out[i] = missing_value;
            row_missing_ = true;
            break;
        case CellKind::text:
            csv_.fail(f.line, f.column,
                      "not a number: " + shown(f.text) + " (item " + shown(names_[i]) + ")");
        }
    }
}

void Reader::check_names()
{
    // The keys are views into header_text_, which does not change here. Views into names_ would
    // dangle when push_back() moves its strings.
    std::unordered_map<std::string_view, std::size_t> seen;
    const std::size_t skip = labels_ ? 1 : 0;
    for (std::size_t k = skip; k < width_; ++k) {
        const CsvField& f = header_[k];
        names_.push_back(header_text_[k]);
        if (names_.back().empty())
            csv_.fail(f.line, f.column, "column " + std::to_string(k + 1) + " has no name");
        // Names go into one-line messages and aligned reports.
        for (const char c : names_.back())
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                csv_.fail(f.line, f.column,
                          "the name of column " + std::to_string(k + 1) + " holds a control character: " +
                              shown(names_.back()));
        // A repeated name is not inserted, and the entry found gives the earlier column: for the
        // header a,b,a the third field fails and names column 1.
        const auto [at, fresh] = seen.emplace(header_text_[k], k);
        if (!fresh)
            csv_.fail(f.line, f.column,
                      "repeated item name " + shown(names_.back()) + " (also column " +
                          std::to_string(at->second + 1) + ")");
    }
}

Matrix Reader::read()
{
    if (!csv_.next(header_)) throw DataError(csv_.name() + ": empty file (no header row)");
    width_ = header_.size();
    for (const CsvField& f : header_) header_text_.emplace_back(trimmed(f.text, csv_.delimiter()));
    // Saved before next_row() moves the reader on, for the message about a file with only a
    // header.
    const std::uint64_t header_end = csv_.line();

    if (!next_row()) csv_.fail(header_end, 1, "no data rows after the header");
    // Row names: an unnamed first column, or a first column that is text.
    double probe = 0;
    // A lone column is never taken as row names, so at least one item is left. Only the first data
    // row is probed: if it starts with a number under a named header, text further down that
    // column is an error in parse_row().
    labels_ = width_ > 1 && (header_text_[0].empty() ||
                             parse_cell(fields_[0].text, csv_.delimiter(), probe) == CellKind::text);
    items_ = width_ - (labels_ ? 1 : 0);
    check_names();
    names_.shrink_to_fit();

    const auto keep = [&] {
        // Grow first, then take the pointer, since resize() may move the values.
        values_.resize(values_.size() + items_);
        parse_row(values_.data() + values_.size() - items_);
        any_missing_ = any_missing_ || row_missing_;
        lines_.push_back(fields_[0].line);
        for (std::size_t i = 0; i < items_; ++i) columns_.push_back(fields_[i + (labels_ ? 1 : 0)].column);
        row_names_.emplace_back(labels_ ? trimmed(fields_[0].text, csv_.delimiter()) : std::string_view());
    };

    // Nothing is kept yet, and the first data row is still pending in fields_.
    if (kind_ == InputKind::scores) return scores(true, "");
    // Keep the rows until there are more than a square matrix's. When the
    // loop stops with more, the row in fields_ is not kept.
    std::size_t rows = 0;
    bool more = true;
    // With 3 items, a file of 3 rows ends with rows == 3 and more false, which is the square case.
    // A file of 5 rows stops with 4 kept and the fifth pending in fields_.
    for (; more && rows <= items_; more = next_row()) {
        keep();
        ++rows;
    }
    if (rows == items_ && !more) {
        if (kind_ == InputKind::cor) return matrix(true);
        // Square: a matrix when it says so by its row names or its unit
        // diagonal, or when it is symmetric.
        bool unit = true, symmetric = true, named = labels_;
        for (std::size_t i = 0; i < items_; ++i) {
            unit = unit && values_[i * items_ + i] == 1.0;
            named = named && row_names_[i] == names_[i];
            for (std::size_t j = 0; j < i; ++j)
                symmetric = symmetric && mirrored(values_[j * items_ + i], values_[i * items_ + j],
                                                  values_[i * items_ + i], values_[j * items_ + j]);
        }
        // One sign is enough, so a square with a unit diagonal that is not symmetric still goes to
        // check_square() rather than being correlated as scores. With a single item there is no
        // pair to compare and symmetric stays true.
        if (!any_missing_ && (unit || symmetric || named)) return matrix(false);
        return scores(false, std::to_string(rows) + " rows of " + std::to_string(items_) +
                                 " columns, not a symmetric matrix: item scores");
    }
    if (kind_ == InputKind::cor) {
        // The loop keeps one row beyond the square, so row items_ has its position on record.
        if (rows > items_)
            fail_at(items_, 0, "not a square matrix: more rows than its " + std::to_string(items_) + " items");
        csv_.fail(csv_.line(), 1,
                  "not a square matrix: " + std::to_string(rows) + " rows for " + std::to_string(items_) + " items");
    }
    return scores(more, "item scores");
}

// The kept rows as a correlation or covariance matrix: no missing entry,
// row names matching the header, and the rules of check_square.
Matrix Reader::matrix(bool asked)
{
    const std::size_t n = items_;
    const double* v = values_.data();
    for (std::size_t i = 0; i < n; ++i) {
        // This also holds when the kind was detected: a labelled square that is symmetric but has
        // other row names is an error, not item scores.
        if (labels_ && row_names_[i] != names_[i])
            csv_.fail(lines_[i], 1,
                      "row name " + shown(row_names_[i]) + " differs from column name " + shown(names_[i]));
        for (std::size_t j = 0; j < n; ++j)
            if (std::isnan(v[i * n + j])) fail_at(i, j, "missing value in a matrix");
    }
    // Both triangles as read, then the rules every matrix is held to.
    Matrix m;
    // names_ is empty or unspecified from here on, so the checks below use m.names.
    m.names = std::move(names_);
    m.r.resize(n * n);
    // From row-major to column-major: with 3 items, row 0 column 1 goes from v[1] to r[3].
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) m.r[i + j * n] = v[i * n + j];
    const bool covariance = check_square(m.r, n, m.names, [&](std::size_t i, std::size_t j, const std::string& why) {
        fail_at(i, j, why);
    });
    const bool unit = !covariance;
    m.kind = InputKind::cor;
    m.covariance = !unit;
    m.delimiter = csv_.delimiter();
    if (!asked)
        m.why = unit ? "square, symmetric, unit diagonal: a correlation matrix"
                     : "square, symmetric, diagonal not all 1: a covariance matrix";
    return m;
}

// The kept rows, the row in fields_ when PENDING, and every row after them
// as item scores, correlated pairwise complete.
Matrix Reader::scores(bool pending, std::string why)
{
    PairwiseCorrelation correlation(items_, threads_);
    // The scores are kept for the item analysis (the respondents' scale
    // scores) while they fit in keep_limit values; a larger file's are not.
    constexpr std::size_t keep_limit = std::size_t{1} << 22;  // 32 MB
    std::vector<double> kept;
    bool keeping = true;
    const auto commit = [&] {
        // All or nothing: with 10 items, 419430 rows fit and the next one drops them all for good.
        // The swap gives the memory back, which clear() would not.
        if (keeping && kept.size() + items_ > keep_limit) keeping = false, std::vector<double>().swap(kept);
        // Must come before commit(), which may flush the block; that shifts the scores in place,
        // turns NaN into 0 and moves slot().
        if (keeping) kept.insert(kept.end(), correlation.slot(), correlation.slot() + items_);
        correlation.commit();
    };
    for (std::size_t row = 0; row < lines_.size(); ++row) {
        std::copy_n(values_.data() + row * items_, items_, correlation.slot());
        commit();
    }
    // The kept rows are no longer needed.
    std::vector<double>().swap(values_);
    std::vector<std::uint64_t>().swap(columns_);
    std::vector<std::string>().swap(row_names_);
    // The pending row follows the kept ones and must be parsed before next_row() overwrites
    // fields_.
    if (pending) {
        parse_row(correlation.slot());
        commit();
    }
    for (;;) {
        double* slot = correlation.slot();
        bool complete = false;
        const auto got = csv_.next_numbers(slot, items_, labels_ ? 1 : 0, complete);
        if (got == CsvReader::Numbers::end) break;
        // A record the fast path does not take is read again field by field, and parse_row() fills
        // the same slot or reports the bad cell.
        if (got == CsvReader::Numbers::general) {
            if (!next_row()) break;
            parse_row(slot);
        } else {
            tell_progress();
        }
        commit();
    }
    if (progress_) progress_(csv_.bytes_read(), total_);

    Matrix m;
    m.kind = InputKind::scores;
    m.delimiter = csv_.delimiter();
    m.respondents = correlation.rows();
    PairwiseResult pairwise;
    const auto problem = correlation.finish(pairwise);
    // With no problem both indices are 0, which is valid as there is at least one item. The
    // references are used before names_ is moved away below.
    const std::string& a = names_[problem.item];
    const std::string& b = names_[problem.other];
    switch (problem.kind) {
    case PairwiseCorrelation::Problem::none: break;
    case PairwiseCorrelation::Problem::too_few:
        if (problem.item == problem.other)
            throw DataError(csv_.name() + ": too few respondents: " + std::to_string(problem.count) +
                            " with a score for " + shown(a) + " (at least 3 are needed)");
        throw DataError(csv_.name() + ": too few respondents: " + std::to_string(problem.count) +
                        " with scores for both " + shown(a) + " and " + shown(b) + " (at least 3 are needed)");
    case PairwiseCorrelation::Problem::constant:
        if (problem.item == problem.other)
            throw DataError(csv_.name() + ": item " + shown(a) + " is constant (zero variance)");
        throw DataError(csv_.name() + ": item " + shown(a) + " is constant (zero variance) over the " +
                        std::to_string(problem.count) + " respondents who also answered " + shown(b));
    }
    m.r = std::move(pairwise.correlations);
    m.min_pairwise = pairwise.min_count;
    m.cov = std::move(pairwise.covariances);
    m.counts = std::move(pairwise.counts);
    m.item_stats = std::move(pairwise.items);
    m.scores = std::move(kept);
    m.names = std::move(names_);
    if (kind_ == InputKind::automatic) {
        // The plain text "item scores" from read() marks a file that was not square; the row count
        // is known only now. The square case brings its own reason.
        if (why == "item scores")
            why = std::to_string(m.respondents) + " rows of " + std::to_string(items_) + " columns: item scores";
        if (labels_) why += " (first column read as row names)";
        m.why = std::move(why);
    }
    return m;
}

}  // namespace

Matrix read_input_data(std::string_view data, const std::string& name, InputKind kind, const Progress& progress,
                       unsigned threads)
{
    CsvReader csv(data, name);
    return Reader(csv, kind, progress, data.size(), threads).read();
}

Matrix read_input(const std::string& path, InputKind kind, const Progress& progress, unsigned threads)
{
    if (path == "-") {
        CsvReader csv(stdin, "<stdin>");
        return Reader(csv, kind, progress, 0, threads).read();
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        // Saved at once, since building the message may change errno.
        const int error = errno;
        throw IoError(path + ": cannot open: " + std::strerror(error), "path");
    }
    struct stat info {};
    std::uint64_t size = 0;
    if (::fstat(::fileno(file.get()), &info) == 0) {
        // On Linux, fopen() opens a directory for reading without an error, so it has to be caught
        // here.
        if (S_ISDIR(info.st_mode)) throw IoError(path + ": is a directory", "path");
        // Only a regular file has a size to measure progress against; for a pipe the total stays
        // 0.
        if (S_ISREG(info.st_mode)) size = static_cast<std::uint64_t>(info.st_size);
    }
    CsvReader csv(file.get(), path);
    return Reader(csv, kind, progress, size, threads).read();
}

}  // namespace vorlan::analysis
