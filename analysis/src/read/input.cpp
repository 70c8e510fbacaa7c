#include "read/input.h"
#include "util/quote.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <sys/stat.h>

#include <fmt/format.h>

#include "read/checks.h"
#include "read/summary.h"
#include "items/scale_scores.h"
#include "util/bytes.h"
#include "stats/correlate.h"
#include "read/csv.h"
#include "read/table.h"
#include "util/pool.h"
#include "util/errors.h"
#include "options/groups.h"

namespace vorlan::analysis {

const std::vector<std::string>& default_na()
{
    static const std::vector<std::string> list = {"NA", "N/A", "#N/A", "NaN", "null", "NULL", ".", "-"};
    return list;
}

namespace {

constexpr double missing_value = std::numeric_limits<double>::quiet_NaN();

// The rows read before the layout and the kind of input are decided: at
// least this many, and the header's width and two more.
constexpr std::size_t min_buffered_rows = 100;
// A column of whole numbers that rise by one over at least this many rows is an identifier.
constexpr std::size_t min_identifier_rows = 10;

// Whole numbers that survey tools and statistics packages use for "no answer".
constexpr std::array<double, 11> usual_codes = {-9999, -999, -99, -9, 8, 9, 98, 99, 998, 999, 9999};

// TEXT quoted for a one-line message, as every check quotes a user's text.
std::string shown(std::string_view text) { return in_quotes(text); }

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

std::string lowered(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A header that names respondents rather than an item: letters and digits
// only, any case ("Response ID", "respondent_id", "Unnamed: 0").
bool identifier_name(std::string_view name)
{
    static const std::set<std::string, std::less<>> names = {
        "id",          "respondent", "respondentid", "respid",  "case",     "caseid",   "caseno",
        "casenumber",  "participant", "participantid", "subject", "subjectid", "subj",   "pid",
        "personid",    "record",     "recordid",     "responseid", "rowid", "rownames", "index",
        "serial",      "serialno",   "unnamed0",     "lfdn",    "idno",     "uid",      "userid"};
    std::string key;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
    }
    return names.count(key) > 0;
}

// A column that web-survey tools write beside the answers, about the
// response itself (letters and digits only, any case).
bool survey_metadata(std::string_view name)
{
    static const std::set<std::string, std::less<>> names = {
        "startdate",          "enddate",           "status",         "ipaddress",
        "progress",           "durationinseconds", "finished",
        "recordeddate",       "recipientlastname", "recipientfirstname", "recipientemail",
        "externalreference",  "externaldatareference", "locationlatitude", "locationlongitude",
        "distributionchannel", "userlanguage",     "responsetype",   "submitdate",
        "datestamp",          "lastpage",          "startlanguage"};
    std::string key;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
    }
    return names.count(key) > 0;
}

// A diagonal this close to 1 is a correlation matrix's.
bool unit_entry(double d) { return std::fabs(d - 1.0) <= unit_tolerance; }

// "'a', 'b' and 'c'"
std::string listed(const std::vector<std::string>& names)
{
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) out += k + 1 == names.size() ? " and " : ", ";
        out += shown(names[k]);
    }
    return out;
}

// What the items' scores looked like, for the missing-code warning and
// constant columns: per item, the range of the values that are not usual
// codes, and how often each usual code occurs. A row without any usual code
// (the common case) is found by the exponents alone and takes the range's
// two comparisons per value; both loops vectorise.
struct Tallies {
    std::size_t n = 0;
    std::vector<double> lo, hi;
    std::vector<std::int64_t> codes;  // n x usual_codes.size()

    explicit Tallies(std::size_t items = 0)
        : n(items), lo(items, std::numeric_limits<double>::infinity()),
          hi(items, -std::numeric_limits<double>::infinity()), codes(items * usual_codes.size(), 0)
    {
    }
    void add(const double* row)
    {
        // Every usual code has |v| >= 8, a biased exponent of 1026 or more;
        // NaN (a missing score) has 2047. Bit 11 of (e + 1022) & ~(e + 1)
        // is set for exactly 1026 <= e <= 2046, in integer steps that the
        // compiler vectorises (comparisons of doubles into a flag it does
        // not). A flagged row without a code takes the exact path below,
        // which gives the same tallies.
        std::uint64_t flags = 0;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t bits;
            std::memcpy(&bits, row + i, sizeof bits);
            const std::uint64_t e = bits >> 52 & 0x7ff;
            flags |= (e + 1022) & ~(e + 1);
        }
        if ((flags & 0x800) == 0) {
            // NaN compares false: lo and hi stay.
            for (std::size_t i = 0; i < n; ++i) {
                lo[i] = row[i] < lo[i] ? row[i] : lo[i];
                hi[i] = row[i] > hi[i] ? row[i] : hi[i];
            }
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double v = row[i];
            std::size_t k = 0;
            if (v >= 8 || v <= -9)
                while (k < usual_codes.size() && v != usual_codes[k]) ++k;
            else
                k = usual_codes.size();
            if (k < usual_codes.size()) {
                ++codes[i * usual_codes.size() + k];
            } else {
                lo[i] = v < lo[i] ? v : lo[i];
                hi[i] = v > hi[i] ? v : hi[i];
            }
        }
    }
    // OTHER's rows added to these: ranges and counts, so the order of the
    // rows does not matter.
    void merge(const Tallies& other)
    {
        for (std::size_t i = 0; i < n; ++i) {
            lo[i] = std::min(lo[i], other.lo[i]);
            hi[i] = std::max(hi[i], other.hi[i]);
        }
        for (std::size_t k = 0; k < codes.size(); ++k) codes[k] += other.codes[k];
    }
    // As made: no rows.
    void clear()
    {
        std::fill(lo.begin(), lo.end(), std::numeric_limits<double>::infinity());
        std::fill(hi.begin(), hi.end(), -std::numeric_limits<double>::infinity());
        std::fill(codes.begin(), codes.end(), 0);
    }
    std::int64_t count(std::size_t i, std::size_t k) const { return codes[i * usual_codes.size() + k]; }
    // Whether item I had no value at all (every score missing).
    bool empty(std::size_t i) const
    {
        if (lo[i] <= hi[i]) return false;
        for (std::size_t k = 0; k < usual_codes.size(); ++k)
            if (count(i, k) > 0) return false;
        return true;
    }
    // The one value of a constant item, or NaN.
    double constant(std::size_t i) const
    {
        std::size_t seen = 0, which = 0;
        for (std::size_t k = 0; k < usual_codes.size(); ++k)
            if (count(i, k) > 0) ++seen, which = k;
        if (lo[i] <= hi[i]) return seen == 0 && lo[i] == hi[i] ? lo[i] : std::numeric_limits<double>::quiet_NaN();
        return seen == 1 ? usual_codes[which] : std::numeric_limits<double>::quiet_NaN();
    }
    // Whether CODE lies far outside item I's other values.
    bool far(std::size_t i, double code) const
    {
        if (!(lo[i] <= hi[i])) return false;
        const double margin = std::max(2.0, (hi[i] - lo[i]) / 2);
        return code > hi[i] + margin || code < lo[i] - margin;
    }
};

// The scores kept for the item analysis, up to kept_scores_limit values
// (or all of them), row by row in pieces of a few megabytes that are never
// moved: a batch of rows is copied on the threads that read it. Past the
// limit, with a sink, the kept rows go to the sink, in order, and from then
// on each batch does once it is taken: nothing is kept.
class KeptScores {
public:
    KeptScores(std::size_t n, bool keep_all, RowSink* sink)
        : n_(n), piece_rows_(std::max<std::size_t>(1, (std::size_t{1} << 19) / n)), keep_all_(keep_all), sink_(sink)
    {
    }
    ~KeptScores() { drop(); }
    KeptScores(const KeptScores&) = delete;
    KeptScores& operator=(const KeptScores&) = delete;
    // Room for COUNT more rows, from row rows() on; false once they no
    // longer fit, and from then on nothing is kept.
    bool grow(std::size_t count)
    {
        if (!keeping_) return false;
        if (!reserve(count)) {
            keeping_ = false;
            drop();
            return false;
        }
        rows_ += count;
        return true;
    }
    // Storage for rows rows() to rows() + COUNT, which row() then gives
    // before grow() takes them; false, and nothing done, when they would
    // not fit. With a sink, the rows taken so far go to it first.
    bool reserve(std::size_t count)
    {
        if (!keeping_) return false;
        if (!keep_all_ && count > kept_scores_limit / n_ - std::min(rows_, kept_scores_limit / n_)) {
            if (sink_ == nullptr) return false;
            streaming_ = true;
            flush();
        }
        while (pieces_.size() * piece_rows_ < rows_ + count) {
            pieces_.reserve(pieces_.size() + 1);
            pieces_.push_back(static_cast<double*>(PairwiseCorrelation::allocate_lines(piece_bytes())));
        }
        return true;
    }
    // The rows taken so far to the sink, once it has had them all.
    void flush()
    {
        if (!streaming_) return;
        for (std::size_t p = 0; p * piece_rows_ < rows_; ++p)
            sink_->rows(pieces_[p], std::min(piece_rows_, rows_ - p * piece_rows_));
        rows_ = 0;
    }
    bool keeping() const { return keeping_ && !streaming_; }
    bool streaming() const { return streaming_; }
    std::size_t rows() const { return rows_; }
    double* row(std::size_t r) { return pieces_[r / piece_rows_] + r % piece_rows_ * n_; }
    // The kept rows end to end, without the items flagged in DROP.
    std::vector<double> take(const std::vector<bool>& drop_item)
    {
        std::vector<double> out;
        out.reserve(rows_ * static_cast<std::size_t>(std::count(drop_item.begin(), drop_item.end(), false)));
        for (std::size_t r = 0; r < rows_; ++r) {
            const double* x = row(r);
            for (std::size_t i = 0; i < n_; ++i)
                if (!drop_item[i]) out.push_back(x[i]);
        }
        drop();
        return out;
    }

private:
    std::size_t piece_bytes() const { return piece_rows_ * n_ * sizeof(double); }
    void drop()
    {
        for (double* p : pieces_) PairwiseCorrelation::free_lines(p, piece_bytes());
        pieces_.clear();
    }
    std::size_t n_, piece_rows_;
    std::vector<double*> pieces_;
    std::size_t rows_ = 0;
    bool keeping_ = true;
    bool keep_all_;
    RowSink* sink_;
    bool streaming_ = false;
};

// The threads of P, the caller's among them.
unsigned size_of(const Pool& p) { return static_cast<unsigned>(p.helpers()) + 1; }

// Calls F(w, first, last) for each of P's threads' equal shares of the
// rows [0, ROWS), or F(0, 0, ROWS) here when P is null. The first failure
// of any share (out of memory) is thrown here once all have ended.
void share_rows(Pool* p, std::size_t rows, const std::function<void(unsigned, std::size_t, std::size_t)>& f)
{
    if (p == nullptr) return f(0, 0, rows);
    const unsigned size = size_of(*p);
    std::vector<std::exception_ptr> failed(size);
    p->run(size, [&](std::size_t task) {
        const auto w = static_cast<unsigned>(task);
        try {
            f(w, rows * w / size, rows * (w + 1) / size);
        } catch (...) {
            failed[w] = std::current_exception();
        }
    });
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

class Reader {
public:
    // TOTAL: the input's bytes, or 0 when not known; ROWS: its rows, when known.
    Reader(CsvReader& csv, const IntakeOptions& options, const Progress& progress, std::uint64_t total,
           std::uint64_t rows = 0);
    Matrix read();
    // The CSV text read is TABLE's (TableText): its later rows' numbers
    // may be taken from it as they are.
    void text_of(const Table& table) { table_ = &table; }
    // Reads the rows into OUT, unfinished, rather than into a matrix.
    void summarize_into(ScoresSummary& out) { summary_ = &out; }

private:
    CellKind cell(std::string_view raw, double& value);
    std::string decode(std::string_view text);
    bool next_record();
    void buffer_record();
    std::size_t buffer_plain_lines(std::size_t max, bool& stopped);
    std::string_view buffered(std::size_t row, std::size_t column) const
    {
        const std::size_t at = row * (width_ + 1) + column;
        return std::string_view(pool_).substr(starts_[at], starts_[at + 1] - starts_[at] - 1);
    }
    void layout(bool more);
    struct Count {
        std::size_t number = 0, text = 0;
        std::size_t example = 0;  // row of the first text
    };
    // The columns left out by the layout, by reason, for its notes.
    struct Columns {
        std::vector<std::string> identifiers, metadata, texts, examples, empties, unasked, dropped;
    };
    bool import_ids(std::size_t r) const;
    bool labels_row(std::size_t r, std::size_t below) const;
    void header_rows();
    std::vector<Count> count_kinds() const;
    bool rising(std::size_t j);
    void layout_notes(const Columns& out);
    void item_names();
    std::vector<bool> selection(const std::vector<std::string>& entries, const std::string& option) const;
    void parse_fields(double* out, bool& complete);
    void tally(const double* row);
    void buffered_scores(std::size_t r, double* out);
    void tell_progress();
    Matrix matrix(bool asked);
    char triangle() const;
    Matrix scores(std::string why);
    Matrix summarized(std::unique_ptr<PairwiseCorrelation> owned, KeptScores& kept, std::string why);
    Matrix long_scores(std::uint64_t header_end);
    void commit(PairwiseCorrelation& correlation, KeptScores& kept);
    void uncode(double* slot) const;
    void read_buffered(PairwiseCorrelation& correlation, KeptScores& kept);
    bool read_one(PairwiseCorrelation& correlation, KeptScores& kept, bool fast, std::size_t skip);
    void read_batches(PairwiseCorrelation& correlation, KeptScores& kept, std::size_t skip, unsigned threads);
    bool read_table_rows(PairwiseCorrelation& correlation, KeptScores& kept);
    std::string column_name(std::size_t column) const;
    [[noreturn]] void fail_cell(std::uint64_t line, std::size_t column, std::string_view message) const;
    [[noreturn]] void not_a_number(std::uint64_t line, std::size_t column, std::string_view text) const;
    void note(std::string kind, std::string message, std::vector<std::string> items = {}, bool warning = false)
    {
        notes_.push_back({std::move(kind), std::move(message), std::move(items), warning});
    }

    CsvReader& csv_;
    const IntakeOptions& options_;
    const Progress& progress_;
    std::uint64_t total_;
    std::uint64_t told_ = 0;
    char delim_ = ',';

    std::set<std::string, std::less<>> na_;
    bool na_plain_ = true;  // NA and . missing, no number among the texts: the fast path reads them
    bool na_number_ = false;  // a missing text reads as a number
    std::vector<double> codes_;
    std::unordered_map<std::string, double> recode_;
    bool cp1252_ = false;   // a text was not UTF-8

    std::vector<CsvField> fields_;
    std::vector<std::string> header_;
    std::uint64_t header_line_ = 1;
    std::size_t width_ = 0;   // fields per row
    bool trailing_ = false;   // every line ends with a delimiter
    bool pending_ = false;    // fields_ holds a record after the buffered rows

    // The buffered rows: their fields' texts end to end in pool_, each
    // followed by one byte (a plain line is then taken as it stands, its
    // delimiters in those bytes); starts_ has where each field starts and,
    // after a row's last field, where its byte ends.
    std::string pool_;
    std::vector<std::uint32_t> starts_;
    std::vector<const char*> line_starts_;
    std::vector<std::uint64_t> lines_;
    std::size_t first_data_ = 0;  // the first buffered row of answers (after labels and import ids)
    std::size_t labels_row_ = 0;  // the buffered row of labels, or lines_.size() for none

    bool row_names_ = false;
    std::vector<std::size_t> columns_;  // the items' columns, 0-based
    std::vector<std::string> names_, labels_;
    std::vector<LeftOut> left_out_;
    std::vector<Note> notes_;

    std::vector<double> values_;   // the buffered data rows' scores, row-major (of a file that ends there)
    bool buffered_gaps_ = false;   // a score missing among them
    Tallies tallies_;

    // What each buffered field holds, row by row (cell() of its text).
    std::vector<CellKind> kinds_;
    CellKind buffered_kind(std::size_t row, std::size_t column) const { return kinds_[row * width_ + column]; }
    void classify();
    void logical_columns();
    // The threads that read with this one, made when first asked for:
    // null when one thread is to read, or the work is too little to share.
    std::optional<Pool> team_;
    Pool* team(std::size_t fields);
    unsigned threads() const;
    std::uint64_t rows_ = 0;  // the rows of an input whose length is known in rows (a table), for threads()
    const Table* table_ = nullptr;  // see text_of()
    // IntakeOptions::ids: the column of the respondents' identifiers
    // (npos: none), and each row's.
    std::size_t id_column_ = std::string::npos;
    std::vector<std::string> ids_;
    void take_id(std::string_view text)
    {
        if (id_column_ != std::string::npos) ids_.push_back(decode(trimmed(text, delim_)));
    }
    ScoresSummary* summary_ = nullptr;  // see summarize_into()
};

Reader::Reader(CsvReader& csv, const IntakeOptions& options, const Progress& progress, std::uint64_t total,
               std::uint64_t rows)
    : csv_(csv), options_(options), progress_(progress), total_(total), rows_(rows)
{
    for (const std::string& s : options.na ? *options.na : default_na()) {
        na_.insert(s);
        double v = 0;
        if (parse_cell(s, ';', v) == CellKind::number) na_number_ = true;
    }
    na_plain_ = !na_number_ && na_.count("NA") && na_.count(".");
    codes_ = options.missing;
    for (const auto& [text, score] : options.recode) recode_[lowered(text)] = score;
    csv_.skip_lines(options.skip_rows);
}

std::string Reader::decode(std::string_view text)
{
    if (is_utf8(text)) return std::string(text);
    cp1252_ = true;
    return from_windows1252(text);
}

// What a field holds once the missing texts, the missing codes and the
// recoded answers are applied.
CellKind Reader::cell(std::string_view raw, double& value)
{
    const std::string_view text = trimmed(raw, delim_);
    // When no missing text reads as a number, a number needs no look-up
    // among them (the usual field, and the layout reads many).
    const bool number = na_plain_ && parse_cell(text, delim_, value) == CellKind::number;
    if (!number && (text.empty() || na_.find(text) != na_.end())) return CellKind::missing;
    if (number || parse_cell(text, delim_, value) == CellKind::number) {
        for (const double code : codes_)
            if (value == code) return CellKind::missing;
        return CellKind::number;
    }
    if (!recode_.empty()) {
        const auto it = recode_.find(lowered(is_utf8(text) ? std::string(text) : from_windows1252(text)));
        if (it != recode_.end()) {
            value = it->second;
            return CellKind::number;
        }
    }
    return CellKind::text;
}

std::string Reader::column_name(std::size_t column) const
{
    return header_[column].empty() ? "column " + std::to_string(column + 1) : header_[column];
}

void Reader::fail_cell(std::uint64_t line, std::size_t column, std::string_view message) const
{
    const std::string name = header_[column].empty() ? "" : " (column " + shown(header_[column]) + ")";
    DataError e(fmt::format("{}:{}:{}{}: {}", csv_.name(), line, column + 1, name, message));
    e.line = static_cast<std::int64_t>(line);
    e.column = static_cast<std::int64_t>(column);
    // The item at fault, when the column is one.
    const auto it = std::find(columns_.begin(), columns_.end(), column);
    if (it != columns_.end()) e.item = it - columns_.begin();
    throw e;
}

void Reader::not_a_number(std::uint64_t line, std::size_t column, std::string_view text) const
{
    std::string shown_text = shown(is_utf8(text) ? std::string(text) : from_windows1252(text));
    if (!recode_.empty())
        fail_cell(line, column, "not a number and not one of the recoded answers: " + shown_text);
    // A data frame's factor: its levels, in their order, suggest the scores.
    if (table_ != nullptr && column < header_.size())
        for (const Column& c : table_->columns)
            if (c.kind == ColumnKind::categories && c.named && c.name == header_[column] && !c.levels.empty())
                fail_cell(line, column, "not a number: " + shown_text + " (a factor: give its levels their scores, " +
                                            "such as " + recode_setting(c.levels) + ")");
    fail_cell(line, column, "not a number: " + shown_text);
}

void Reader::tell_progress()
{
    if (progress_ && csv_.bytes_read() - told_ >= (std::uint64_t{1} << 22)) {
        told_ = csv_.bytes_read();
        progress_(told_, total_);
    }
}

// The next record into fields_, checked against the header's width; the
// empty field after a trailing delimiter dropped.
bool Reader::next_record()
{
    if (!csv_.next(fields_)) return false;
    if (trailing_ && fields_.size() == width_ + 1 && trimmed(fields_.back().text, delim_).empty())
        fields_.pop_back();
    if (fields_.size() != width_) {
        // The row itself, as far as a message shows it.
        std::string row;
        for (std::size_t k = 0; k < fields_.size() && row.size() <= 40; ++k)
            row += (k ? std::string(1, delim_) : "") + std::string(fields_[k].text);
        const std::size_t at = fields_.size() > width_ ? width_ : fields_.size();
        csv_.fail(fields_.front().line, at + 1,
                  "this row has " + std::to_string(fields_.size()) + " fields, the header " +
                      std::to_string(width_) + ": " + shown(decode(row)));
    }
    tell_progress();
    return true;
}

void Reader::buffer_record()
{
    for (const CsvField& f : fields_) {
        starts_.push_back(static_cast<std::uint32_t>(pool_.size()));
        pool_.append(f.text);
        pool_ += '\n';
    }
    starts_.push_back(static_cast<std::uint32_t>(pool_.size()));
    if (pool_.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    lines_.push_back(fields_.front().line);
}

// Buffers, as next_record() and buffer_record() would, the plain lines
// ahead in the reader's buffer (at most MAX): lines with the header's
// width of fields and no quote, CR or NUL byte but at their end, which
// are then records of one line each, split here in one pass over their
// bytes. Stops before the first other line (STOPPED is then set), which
// next_record() reads, or reports when it is wrong. Returns the lines taken.
std::size_t Reader::buffer_plain_lines(std::size_t max, bool& stopped)
{
    std::vector<const char*>& at = line_starts_;
    const std::size_t lines = csv_.lines_ahead(at, max);
    stopped = false;
    if (lines == 0) return 0;
    const std::uint64_t first_line = csv_.line();
    std::size_t taken = 0;
    // Room for them all at once, where growing by a record at a time
    // would move the buffer again and again.
    const auto room = [](auto& v, std::size_t size) {
        if (v.capacity() < size) v.reserve(std::max(size, 2 * v.capacity()));
    };
    room(starts_, starts_.size() + lines * (width_ + 1));
    room(pool_, pool_.size() + static_cast<std::size_t>(at[lines] - at[0]));
    room(lines_, lines_.size() + lines);
    for (; taken < lines; ++taken) {
        const char* const p = at[taken];
        const char* end = at[taken + 1] - 1;  // the '\n'
        if (end > p && end[-1] == '\r') --end;
        const std::size_t length = static_cast<std::size_t>(end - p);
        const std::size_t pool = pool_.size();
        if (pool + length + 1 > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
        const std::size_t row = starts_.size();
        starts_.push_back(static_cast<std::uint32_t>(pool));
        bool plain = true;
        for (std::size_t k = 0; k < length; ++k) {
            const char c = p[k];
            if (c == delim_) starts_.push_back(static_cast<std::uint32_t>(pool + k + 1));
            else if (c == '"' || c == '\r' || c == '\0') plain = false;
        }
        std::size_t fields = starts_.size() - row;
        const std::size_t from = starts_.back() - pool;
        const bool blank_last = trimmed(std::string_view(p + from, length - from), delim_).empty();
        // A row with a delimiter at its end, as the header has: the empty
        // field's start ends the row.
        if (trailing_ && fields == width_ + 1 && blank_last) --fields;
        else starts_.push_back(static_cast<std::uint32_t>(pool + length + 1));
        // An entirely blank line is no record: next_record() passes over it.
        if (!plain || fields != width_ || (fields == 1 && blank_last)) {
            starts_.resize(row);
            stopped = true;
            break;
        }
        pool_.append(p, length);
        pool_ += '\n';
        lines_.push_back(first_line + taken);
    }
    if (taken > 0) {
        csv_.take_lines(at[taken], taken);
        tell_progress();
    }
    return taken;
}

// The columns ENTRIES name (names, positions, ranges), one flag per column.
std::vector<bool> Reader::selection(const std::vector<std::string>& entries, const std::string& option) const
{
    std::vector<bool> chosen(width_, false);
    std::string list;
    for (const std::string& e : entries) list += (list.empty() ? "" : ",") + e;
    const ItemNames names(header_);
    try {
        for (const std::size_t k : parse_item_list(list, names, option)) chosen[k] = true;
    } catch (UsageError& e) {
        if (e.argument.empty()) e.argument = option;
        throw;
    }
    return chosen;
}

// The threads to read with: as many as asked for; by default, one per
// share of the work worth a thread (the products of every pair of columns
// over every row: below about 2^27 of them a thread costs more than it
// saves), every core when the input's size is not known.
unsigned Reader::threads() const
{
    if (options_.threads != 0) return options_.threads;
    std::uint64_t rows = rows_;
    if (rows == 0 && total_ > 0 && !lines_.empty()) {
        // The file's length over the bytes of the rows read so far.
        rows = total_ / std::max<std::uint64_t>(1, csv_.bytes_read() / (lines_.size() + 1));
    }
    if (rows == 0) return threads_for(0, std::numeric_limits<std::size_t>::max(), 1);
    constexpr std::uint64_t thread_work = std::uint64_t{1} << 27;
    const std::uint64_t width = width_;
    return threads_for(0, static_cast<std::size_t>(std::min<std::uint64_t>(rows * width * width / thread_work, 1u << 16)), 1);
}

Pool* Reader::team(std::size_t fields)
{
    // Below this many fields, starting threads costs more than they save.
    constexpr std::size_t shared_fields = std::size_t{1} << 16;
    const unsigned threads = this->threads();
    // A file whose rows all fit in the buffer (a matrix, or a few scores)
    // is read on this thread: only longer files of scores start threads.
    if (threads <= 1 || fields < shared_fields || !pending_) return nullptr;
    if (!team_) team_.emplace(threads - 1);
    return team_->helpers() > 0 ? &*team_ : nullptr;
}

// The kind of every buffered field, the rows shared among the threads.
void Reader::classify()
{
    const std::size_t rows = lines_.size();
    kinds_.resize(rows * width_);
    share_rows(team(rows * width_), rows, [&](unsigned, std::size_t first, std::size_t last) {
        double v = 0;
        for (std::size_t r = first; r < last; ++r)
            for (std::size_t j = 0; j < width_; ++j) kinds_[r * width_ + j] = cell(buffered(r, j), v);
    });
}

// Whether buffered row R is the row of import ids that web-survey tools
// write under their header rows: every field empty or {"ImportId":...}.
bool Reader::import_ids(std::size_t r) const
{
    bool any = false;
    for (std::size_t j = 0; j < width_; ++j) {
        const std::string_view text = trimmed(buffered(r, j), delim_);
        if (text.empty()) continue;
        if (!text.starts_with("{\"ImportId\"") || text.back() != '}') return false;
        any = true;
    }
    return any;
}

// Whether buffered row R, over the rows from BELOW on, is a second header
// row: no numbers, some text, over columns of which at least half hold no
// text below it.
bool Reader::labels_row(std::size_t r, std::size_t below) const
{
    std::size_t texts = 0, numeric_below = 0;
    for (std::size_t j = 0; j < width_; ++j) {
        const CellKind k = buffered_kind(r, j);
        if (k == CellKind::number) return false;
        if (k != CellKind::text) continue;
        ++texts;
        bool any_number = false, any_text = false;
        for (std::size_t q = below; q < lines_.size(); ++q) {
            const CellKind kind = buffered_kind(q, j);
            any_number = any_number || kind == CellKind::number;
            any_text = any_text || kind == CellKind::text;
        }
        if (any_number && !any_text) ++numeric_below;
    }
    return texts > 0 && numeric_below * 2 >= texts;
}

// The rows under the header that are not answers: a row of labels
// (question texts) and a row of import ids, in either order or alone.
void Reader::header_rows()
{
    const std::size_t rows = lines_.size();
    std::size_t ids = rows;
    for (std::size_t r = 0; r < std::min<std::size_t>(2, rows); ++r)
        if (import_ids(r)) ids = r;
    if (ids < rows) note("import_ids", fmt::format("line {} holds the questions' import ids (a web-survey export), "
                                                   "not answers: it is passed over",
                                                   lines_[ids]));
    // The labels: the first row that is not the ids.
    const std::size_t r = ids == 0 ? 1 : 0;
    const std::size_t below = std::max(r, ids == rows ? 0 : ids) + 1;
    labels_row_ = r + 1 < rows && below < rows && labels_row(r, below) ? r : rows;
    first_data_ = std::max(labels_row_ == rows ? 0 : labels_row_ + 1, ids == rows ? 0 : ids + 1);
    if (first_data_ >= rows) csv_.fail(csv_.line(), 1, "no data rows after the header");
}

// Per column of the data rows: how many numbers and texts, and where the first text is.
std::vector<Reader::Count> Reader::count_kinds() const
{
    std::vector<Count> counts(width_);
    for (std::size_t j = 0; j < width_; ++j)
        for (std::size_t r = lines_.size(); r-- > first_data_;) {
            switch (buffered_kind(r, j)) {
            case CellKind::number: ++counts[j].number; break;
            case CellKind::text:
                ++counts[j].text;
                counts[j].example = r;
                break;
            case CellKind::missing: break;
            }
        }
    return counts;
}

// Whether column J holds distinct whole numbers rising by one from row to row.
bool Reader::rising(std::size_t j)
{
    const std::size_t rows = lines_.size();
    if (rows - first_data_ < min_identifier_rows) return false;
    double v = 0, last = 0;
    for (std::size_t r = first_data_; r < rows; ++r) {
        if (cell(buffered(r, j), v) != CellKind::number || v != std::floor(v)) return false;
        if (r > first_data_ && v != last + 1) return false;
        last = v;
    }
    return true;
}

// Columns of logical values (TRUE and FALSE, in any case, as R, pandas
// and spreadsheets write them) are scored 0 for false and 1 for true, as
// their correlations are everywhere: their words join the recoded answers,
// unless a recode gives them scores of its own.
void Reader::logical_columns()
{
    const std::size_t rows = lines_.size();
    std::vector<std::string> logical;
    for (std::size_t j = 0; j < width_; ++j) {
        bool any = false, all = true;
        for (std::size_t r = first_data_; r < rows && all; ++r) {
            const CellKind k = buffered_kind(r, j);
            if (k == CellKind::missing) continue;
            const std::string word = k == CellKind::text ? lowered(trimmed(buffered(r, j), delim_)) : "";
            all = word == "true" || word == "false";
            any = true;
        }
        if (any && all) logical.push_back(column_name(j));
    }
    if (logical.empty() || recode_.count("true") || recode_.count("false")) return;
    recode_["false"] = 0;
    recode_["true"] = 1;
    classify();
    note("logical", (logical.size() == 1 ? "a logical column is scored " : "logical columns are scored ") +
                        std::string("0 for FALSE and 1 for TRUE: ") + listed(logical),
         logical);
}

// Decides from the buffered rows which rows hold labels and import ids and
// which columns hold items, and says so in notes.
void Reader::layout(bool more)
{
    header_rows();
    logical_columns();
    const std::vector<Count> counts = count_kinds();
    row_names_ = width_ > 1 && !survey_metadata(header_[0]) &&
                 (header_[0].empty() || (counts[0].number == 0 && counts[0].text > 0));
    std::vector<bool> asked, excluded(width_, false);
    if (!options_.items.empty()) asked = selection(options_.items, "items");
    if (!options_.exclude.empty()) excluded = selection(options_.exclude, "exclude");

    Columns out;
    for (std::size_t j = 0; j < width_; ++j) {
        const std::string name = column_name(j);
        const auto leave = [&](std::string reason, std::string why, std::vector<std::string>& list) {
            left_out_.push_back({name, j + 1, std::move(reason), std::move(why)});
            list.push_back(name);
        };
        const bool forced = !asked.empty() && asked[j];
        if (excluded[j]) {
            leave("excluded", "left out as asked", out.dropped);
        } else if (!asked.empty() && !forced) {
            leave("excluded", "not among the items asked for", out.unasked);
        } else if (j == 0 && row_names_ && !forced) {
            left_out_.push_back({name, j + 1, "row_names", "the first column, read as row names"});
        } else if (!forced && (identifier_name(header_[j]) || rising(j))) {
            leave("identifier", identifier_name(header_[j]) ? "an identifier (its name)"
                                                             : "an identifier (whole numbers rising by one)",
                  out.identifiers);
        } else if (!forced && survey_metadata(header_[j])) {
            leave("metadata", "a web survey's record of the response, not an answer", out.metadata);
        } else if (!forced && counts[j].text > 0 && counts[j].number * 4 < counts[j].text) {
            const std::size_t r = counts[j].example;
            out.examples.push_back(
                fmt::format("{} on line {}", shown(decode(trimmed(buffered(r, j), delim_))), lines_[r]));
            leave("text", "not a number (" + out.examples.back() + ")", out.texts);
        } else if (!forced && !more && counts[j].number == 0 && counts[j].text == 0) {
            leave("empty", "no values", out.empties);
        } else {
            columns_.push_back(j);
        }
    }
    if (row_names_ && (asked.empty() || !asked[0]))
        note("row_names",
             header_[0].empty() ? "the first column, which has no header, is read as row names"
                                : "the first column, " + shown(header_[0]) + ", holds no numbers: read as row names",
             {column_name(0)});
    layout_notes(out);
    item_names();
}

// The notes on the columns left out; an error when no column is left.
void Reader::layout_notes(const Columns& out)
{
    for (const LeftOut& l : left_out_)
        if (l.reason == "identifier")
            note("identifier", fmt::format("column {} is left out: {}", shown(l.name), l.why), {l.name});
    if (!out.metadata.empty())
        note("left_out", "a web survey's records of the responses (times, progress, location, ...) are left out: " +
                             listed(out.metadata),
             out.metadata);
    if (!out.texts.empty()) {
        std::string message = out.texts.size() == 1 ? "a column that is not a number is left out: "
                                                    : "columns that are not numbers are left out: ";
        for (std::size_t k = 0; k < out.texts.size(); ++k)
            message += (k ? "; " : "") + shown(out.texts[k]) + " (" + out.examples[k] + ")";
        note("left_out", message, out.texts);
    }
    if (!out.empties.empty())
        note("left_out", "columns without any value are left out: " + listed(out.empties), out.empties);
    if (!out.dropped.empty()) note("left_out", "left out as asked: " + listed(out.dropped), out.dropped);
    if (!out.unasked.empty())
        note("left_out", "columns not among the items asked for are left out: " + listed(out.unasked), out.unasked);
    if (columns_.empty()) {
        std::string why;
        for (const LeftOut& l : left_out_) why += (why.empty() ? "" : "; ") + shown(l.name) + ": " + l.why;
        if (!out.texts.empty() && recode_.empty()) why += "; text answers get their scores with " + option_word("recode");
        throw DataError(fmt::format("{}: no items: every column is left out ({})", csv_.name(), why));
    }
}

// The items' names, checked: they go into one-line messages and aligned
// reports; and their labels, when a row holds them.
void Reader::item_names()
{
    std::unordered_map<std::string_view, std::size_t> seen;
    for (const std::size_t j : columns_) {
        const std::string& name = header_[j];
        if (name.empty()) csv_.fail(header_line_, j + 1, "column " + std::to_string(j + 1) + " has no name");
        for (const char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                csv_.fail(header_line_, j + 1,
                          "the name of column " + std::to_string(j + 1) + " holds a control character: " +
                              shown(name));
        const auto [at, fresh] = seen.emplace(name, j);
        if (!fresh)
            csv_.fail(header_line_, j + 1,
                      "repeated item name " + shown(name) + " (also column " + std::to_string(at->second + 1) + ")");
        names_.push_back(name);
        if (labels_row_ < lines_.size()) {
            // One line each: a line end inside a quoted label becomes a blank.
            std::string text = decode(trimmed(buffered(labels_row_, j), delim_));
            for (char& c : text)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
            labels_.push_back(std::move(text));
        }
    }
    if (labels_row_ < lines_.size())
        note("labels", fmt::format("line {} holds the items' labels (question texts), not answers", lines_[labels_row_]));
}

// The current record's items into OUT, NaN for a missing one.
void Reader::parse_fields(double* out, bool& complete)
{
    complete = true;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const CsvField& f = fields_[columns_[i]];
        switch (cell(f.text, out[i])) {
        case CellKind::number: break;
        case CellKind::missing:
            out[i] = missing_value;
            complete = false;
            break;
        case CellKind::text: not_a_number(f.line, columns_[i], trimmed(f.text, delim_));
        }
    }
}

void Reader::tally(const double* row) { tallies_.add(row); }

// Buffered data row R's scores into OUT, NaN for a missing one.
void Reader::buffered_scores(std::size_t r, double* out)
{
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (cell(buffered(r + first_data_, columns_[i]), out[i]) != CellKind::number) out[i] = missing_value;
}

Matrix Reader::read()
{
    if (!csv_.next(fields_)) throw DataError(csv_.name() + ": empty file (no header row)");
    delim_ = csv_.delimiter();
    header_line_ = fields_.front().line;
    for (const CsvField& f : fields_) header_.push_back(decode(trimmed(f.text, delim_)));
    width_ = header_.size();
    if (width_ > 1 && header_.back().empty() && !fields_.back().quoted) {
        trailing_ = true;
        header_.pop_back();
        --width_;
    }
    const std::uint64_t header_end = csv_.line();
    if (!options_.long_form.empty()) return long_scores(header_end);

    // Rows enough for a square matrix and a row of labels, and one more
    // when there is one, left in fields_.
    const std::size_t want = std::max(min_buffered_rows, width_ + 2);
    // Plain lines straight from the buffer; after a line that is not, a
    // few records one at a time, so that a file of such lines is not
    // looked through for plain ones again at every record.
    std::size_t one_by_one = 0;
    for (;;) {
        bool stopped = false;
        if (lines_.size() < want && one_by_one == 0 && buffer_plain_lines(want - lines_.size(), stopped) > 0)
            continue;
        if (stopped) one_by_one = 64;
        if (!next_record()) break;
        if (lines_.size() == want) {
            pending_ = true;
            break;
        }
        buffer_record();
        if (one_by_one > 0) --one_by_one;
    }
    const bool more = pending_;
    if (lines_.empty()) csv_.fail(header_end, 1, "no data rows after the header");
    classify();
    layout(more);
    if (!csv_.decoded_from().empty()) note("encoding", "the file is " + csv_.decoded_from() + " text, decoded");
    if (cp1252_) note("encoding", "the file is not valid UTF-8: read as Windows-1252 (Latin-1)");

    const std::size_t n = columns_.size();
    const std::size_t rows = lines_.size() - first_data_;
    bool any_missing = false;
    // The first text among the items, in file order, is the error.
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t row = r + first_data_, j = columns_[i];
            if (buffered_kind(row, j) == CellKind::text)
                not_a_number(lines_[row], j, trimmed(buffered(row, j), delim_));
            any_missing = any_missing || buffered_kind(row, j) == CellKind::missing;
        }
    buffered_gaps_ = any_missing;
    // The buffered rows' scores, for the checks of a square matrix: those
    // of a file that goes on past them are read into the sums (scores()).
    if (!more) {
        values_.resize(rows * n);
        share_rows(team(rows * n), rows, [&](unsigned, std::size_t first, std::size_t last) {
            for (std::size_t r = first; r < last; ++r) buffered_scores(r, values_.data() + r * n);
        });
    }

    const InputKind kind = options_.input;
    if (kind == InputKind::scores) return scores("");
    if (summary_ != nullptr) {
        if (kind == InputKind::cor)
            throw UsageError(csv_.name() + ": a summary is of item scores, not of a matrix", "input");
        return scores("item scores");
    }
    if (rows == n && !more) {
        if (kind == InputKind::cor) return matrix(true);
        // Square: a matrix when it says so by its row names, its unit
        // diagonal, its symmetry, or by an empty upper triangle.
        bool unit = true, symmetric = true, named = row_names_;
        for (std::size_t i = 0; i < n; ++i) {
            unit = unit && unit_entry(values_[i * n + i]);
            named = named && trimmed(buffered(i + first_data_, 0), delim_) == names_[i];
            for (std::size_t j = 0; j < i; ++j)
                symmetric = symmetric && mirrored(values_[j * n + i], values_[i * n + j],
                                                  values_[i * n + i], values_[j * n + j]);
        }
        if (triangle() != 0 || (!any_missing && (unit || symmetric || named))) return matrix(false);
        return scores(fmt::format("{} of {}, not a symmetric matrix: item scores", counted(rows, "row", "rows"), counted(n, "column", "columns")));
    }
    if (kind == InputKind::cor) {
        if (rows > n)
            csv_.fail(lines_[first_data_ + n], 1, "not a square matrix: more rows than its " + std::to_string(n) + " items");
        csv_.fail(csv_.line(), 1,
                  "not a square matrix: " + std::to_string(rows) + " rows for " + std::to_string(n) + " items");
    }
    return scores("item scores");
}

// 'l' when the buffered square has its lower triangle and diagonal and an
// empty upper triangle, 'u' for the other way round, else 0.
char Reader::triangle() const
{
    const std::size_t n = columns_.size();
    if (n < 2 || lines_.size() - first_data_ != n) return 0;
    bool lower = true, upper = true;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const bool gap = std::isnan(values_[i * n + j]);
            lower = lower && (j > i ? gap : !gap);
            upper = upper && (j < i ? gap : !gap);
        }
    return lower ? 'l' : upper ? 'u' : 0;
}

// The buffered rows as a correlation or covariance matrix: no missing
// entry (but for an empty triangle, which mirrors the other), row
// names matching the header, symmetric to rounding (the lower triangle is
// kept), a positive diagonal, and correlations within [-1, 1].
Matrix Reader::matrix(bool asked)
{
    const std::size_t n = columns_.size();
    double* v = values_.data();
    const char half = triangle();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            if (half == 'l') v[i * n + j] = v[j * n + i];
            if (half == 'u') v[j * n + i] = v[i * n + j];
        }
    const auto line = [&](std::size_t i) { return lines_[i + first_data_]; };
    for (std::size_t i = 0; i < n; ++i) {
        if (row_names_) {
            const std::string row = decode(trimmed(buffered(i + first_data_, 0), delim_));
            if (row != names_[i])
                csv_.fail(line(i), 1, "row name " + shown(row) + " differs from column name " + shown(names_[i]));
        }
        for (std::size_t j = 0; j < n; ++j)
            if (std::isnan(v[i * n + j])) fail_cell(line(i), columns_[j], "missing value in a matrix");
    }
    bool exact = true;
    for (std::size_t i = 0; i < n; ++i) exact = exact && v[i * n + i] == 1.0;
    // Both triangles as read, then the rules every matrix is held to.
    Matrix m;
    m.names = std::move(names_);
    m.labels = std::move(labels_);
    m.r.resize(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) m.r[i + j * n] = v[i * n + j];
    const bool unit = !check_square(m.r, n, m.names, [&](std::size_t i, std::size_t j, const std::string& why) {
        // The entry in the triangle that was read.
        if (half == 'u') fail_cell(line(std::min(i, j)), columns_[std::max(i, j)], why);
        fail_cell(line(std::max(i, j)), columns_[std::min(i, j)], why);
    });
    m.kind = InputKind::cor;
    m.covariance = !unit;
    m.delimiter = delim_;
    m.respondents = options_.n;
    if (!asked) {
        m.why = std::string(half == 'l' ? "square, lower triangle" : half == 'u' ? "square, upper triangle" : "square, symmetric") +
                (unit ? exact ? ", unit diagonal: a correlation matrix"
                              : ", diagonal within 1e-12 of 1: a correlation matrix"
                      : ", diagonal not all 1: a covariance matrix");
    }
    m.left_out = std::move(left_out_);
    // Row names are the usual layout of a matrix: no need to say so.
    std::erase_if(notes_, [](const Note& x) { return x.kind == "row_names"; });
    m.notes = std::move(notes_);
    return m;
}

// Takes the row at CORRELATION's slot(), keeping a copy while the scores fit.
void Reader::commit(PairwiseCorrelation& correlation, KeptScores& kept)
{
    if (kept.grow(1)) std::copy_n(correlation.slot(), columns_.size(), kept.row(kept.rows() - 1));
    correlation.commit();
}

// The missing-value codes in a row read by the fast path, made missing.
void Reader::uncode(double* slot) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i)
        for (const double code : codes_)
            if (slot[i] == code) slot[i] = missing_value;
}

// The buffered rows, and the record in fields_ when there is one, into the sums.
void Reader::read_buffered(PairwiseCorrelation& correlation, KeptScores& kept)
{
    const std::size_t n = columns_.size();
    const std::size_t rows = lines_.size() - first_data_;
    if (id_column_ != std::string::npos)
        for (std::size_t row = 0; row < rows; ++row) take_id(buffered(row + first_data_, id_column_));
    // The buffered rows: on the reading threads when the file goes on
    // past them (its tallies added up per thread, as for a batch below).
    Pool* const early = team(rows * n);
    if (early != nullptr && rows <= correlation.room()) {
        std::vector<Tallies> parts(size_of(*early), Tallies(n));
        const bool keep = kept.grow(rows);
        const std::size_t kept_rows = kept.rows() - (keep ? rows : 0);
        share_rows(early, rows, [&](unsigned w, std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) {
                double* slot = correlation.slot(k);
                buffered_scores(k, slot);
                parts[w].add(slot);
                if (keep) std::copy_n(slot, n, kept.row(kept_rows + k));
            }
        });
        for (const Tallies& t : parts) tallies_.merge(t);
        correlation.commit(rows);
    } else {
        for (std::size_t row = 0; row < rows; ++row) {
            double* slot = correlation.slot();
            buffered_scores(row, slot);
            tally(slot);
            commit(correlation, kept);
        }
    }
    // The buffered rows are no longer needed.
    std::vector<double>().swap(values_);
    std::string().swap(pool_);
    std::vector<std::uint32_t>().swap(starts_);
    if (pending_) {
        double* slot = correlation.slot();
        bool complete = false;
        if (id_column_ != std::string::npos) take_id(fields_[id_column_].text);
        parse_fields(slot, complete);
        tally(slot);
        commit(correlation, kept);
    }
}

// One record on the reading thread, by the fast path (FAST, its items
// after SKIP fields) when it takes it; false at the end of the input.
bool Reader::read_one(PairwiseCorrelation& correlation, KeptScores& kept, bool fast, std::size_t skip)
{
    const std::size_t n = columns_.size();
    double* slot = correlation.slot();
    bool complete = false;
    auto got = CsvReader::Numbers::general;
    if (fast) {
        got = csv_.next_numbers(slot, n, skip, complete);
        if (got == CsvReader::Numbers::end) return false;
    }
    if (got == CsvReader::Numbers::general) {
        if (!next_record()) return false;
        if (id_column_ != std::string::npos) take_id(fields_[id_column_].text);
        parse_fields(slot, complete);
    } else {
        tell_progress();
        if (!codes_.empty()) uncode(slot);
    }
    tally(slot);
    commit(correlation, kept);
    return true;
}

// The rest of the input, plain lines a batch at a time on THREADS threads.
void Reader::read_batches(PairwiseCorrelation& correlation, KeptScores& kept, std::size_t skip, unsigned threads)
{
    const std::size_t n = columns_.size();
    const bool coded = !codes_.empty();
    const auto one = [&] { return read_one(correlation, kept, true, skip); };
    // Plain lines a batch at a time, read on every thread into the
    // block's rows: the reading thread only finds where lines end.
    // The threads take runs of a few lines in turn, as each is free (a
    // thread that starts late, or is held up, takes fewer), and stop at
    // the first line they cannot read; the batch is taken up to the
    // first such line in file order, which the reading thread then
    // reads itself, with the usual errors, so a fault is reported where
    // it is at any number of threads. Every run before that line has
    // been read: runs are handed out in order. The tallies are ranges
    // and counts: per thread, added up at the end, they are the same.
    // A batch of fewer lines is read on this thread (a short file
    // starts no threads at all).
    constexpr std::size_t min_batch = 64;
    csv_.read_ahead(std::size_t{8} << 20);
    Pool* team = nullptr;
    unsigned size = 0;
    // Each thread tallies a batch's rows as it reads them, apart from
    // what it has tallied before: only when the whole batch is taken do
    // they count (it folds them in at its next batch); a batch cut short
    // has the rows before the cut tallied again on the reading thread.
    constexpr std::size_t run_lines = 16;
    struct Share {
        Tallies total, batch;
        bool used = false;    // the batch has rows
        bool counts = false;  // and the batch was taken whole
        void settle()
        {
            if (counts) total.merge(batch);
            if (used) batch.clear();
            used = counts = false;
        }
    };
    std::vector<Share> shares;
    std::vector<const char*> starts;
    std::size_t serial = 0;  // records to read on this thread before trying batches again
    for (;;) {
        std::size_t lines = serial > 0 ? 0 : csv_.lines_ahead(starts, correlation.room());
        if (lines > 0 && lines < min_batch) serial = lines, lines = 0;
        if (lines == 0) {
            if (serial > 0) --serial;
            if (!one()) break;
            continue;
        }
        if (!team) {
            if (!team_) team_.emplace(threads - 1);
            team = &*team_;
            size = size_of(*team);
            shares.assign(size, Share{Tallies(n), Tallies(n)});
        }
        const bool keep = kept.reserve(lines);
        const std::size_t kept_rows = kept.rows();
        const std::size_t runs = (lines + run_lines - 1) / run_lines;
        std::atomic<std::size_t> next_run{0}, stop{lines};  // the first line not read
        team->run(size, [&](std::size_t w) {
            Share& share = shares[w];
            share.settle();
            for (;;) {
                const std::size_t run = next_run.fetch_add(1, std::memory_order_relaxed);
                std::size_t k = run * run_lines;
                if (run >= runs || k >= stop.load(std::memory_order_relaxed)) break;
                share.used = true;
                for (const std::size_t last = std::min(lines, k + run_lines); k < last; ++k) {
                    double* slot = correlation.slot(k);
                    if (!csv_.plain_numbers(starts[k], starts[k + 1], slot, n, skip)) break;
                    if (coded) uncode(slot);
                    share.batch.add(slot);
                    if (keep) std::copy_n(slot, n, kept.row(kept_rows + k));
                    correlation.convert(k);
                }
                if (k < std::min(lines, (run + 1) * run_lines)) {
                    std::size_t seen = stop.load(std::memory_order_relaxed);
                    while (k < seen && !stop.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
                    }
                    break;
                }
            }
        });
        const std::size_t cut = stop.load();
        for (Share& share : shares) share.counts = share.used && cut == lines;
        if (cut < lines)
            for (std::size_t k = 0; k < cut; ++k) tally(correlation.slot(k));
        if (kept.grow(cut) && !keep)
            for (std::size_t k = 0; k < cut; ++k) std::copy_n(correlation.slot(k), n, kept.row(kept_rows + k));
        csv_.take_lines(starts[cut], cut);
        correlation.commit(cut);
        tell_progress();
        if (cut < lines) {
            // A line the threads could not read: this thread's, and a
            // few after it, before batches again (a file of lines that
            // all need it is then read at nearly the one-thread pace).
            serial = 256;
            if (!one()) break;
        }
    }
    for (Share& share : shares) {
        share.settle();
        tallies_.merge(share.total);
    }
}

// A data frame's rows after the buffered ones and the record in fields_:
// the numbers of its item columns as they are, where their text would read
// back as them (no missing text is a number, so none is taken for one),
// a block at a time on the reading threads. False, with nothing read, where
// that is not certain: the rows are then read from the text.
bool Reader::read_table_rows(PairwiseCorrelation& correlation, KeptScores& kept)
{
    if (table_ == nullptr || !pending_ || na_number_) return false;
    const std::size_t later = lines_.size() + 1, rows = static_cast<std::size_t>(table_->rows);
    std::optional<TableNumbers> direct = TableNumbers::of(*table_, columns_, later);
    if (!direct) return false;
    const std::size_t n = columns_.size();
    Pool* const share = team((rows - later) * n);
    const unsigned size = share != nullptr ? size_of(*share) : 1;
    std::vector<unsigned char> fine(size, 1);
    share_rows(share, rows - later, [&](unsigned w, std::size_t first, std::size_t last) {
        fine[w] = direct->read_back(later + first, later + last);
    });
    if (std::find(fine.begin(), fine.end(), 0) != fine.end()) return false;
    // Each thread tallies its rows apart (ranges and counts: added up, the same).
    std::vector<Tallies> parts(size, Tallies(n));
    for (std::size_t r = later; r < rows;) {
        const std::size_t count = std::min(correlation.room(), rows - r);
        const bool keep = kept.grow(count);
        const std::size_t kept_rows = kept.rows() - (keep ? count : 0);
        share_rows(share, count, [&](unsigned w, std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) {
                double* slot = correlation.slot(k);
                direct->row(r + k, slot);
                if (!codes_.empty()) uncode(slot);
                parts[w].add(slot);
                if (keep) std::copy_n(slot, n, kept.row(kept_rows + k));
                correlation.convert(k);
            }
        });
        correlation.commit(count);
        r += count;
    }
    for (const Tallies& t : parts) tallies_.merge(t);
    return true;
}

// The buffered rows, the record in fields_ when there is one, and every
// record after them as item scores, correlated pairwise complete.
Matrix Reader::scores(std::string why)
{
    const std::size_t n = columns_.size();
    auto owned = std::make_unique<PairwiseCorrelation>(n, threads());
    PairwiseCorrelation& correlation = *owned;
    // A file that goes on past the buffered rows has many: the threads
    // that sum them get ready while this one reads.
    if (pending_) correlation.expect_many_rows(buffered_gaps_);
    tallies_ = Tallies(n);
    // The scores are kept for the item analysis (the respondents' scale
    // scores) while they fit in kept_scores_limit values; a larger file's
    // are not.
    // Past them, with a sink, the rows go to it as they are read.
    KeptScores kept(n, options_.keep_all, options_.sink.get());
    if (options_.sink) options_.sink->start(names_);
    // The respondents' identifiers: the row names, or the first identifier
    // column. They are read record by record.
    if (options_.ids) {
        if (row_names_) id_column_ = 0;
        else
            for (const LeftOut& l : left_out_)
                if (l.reason == "identifier") {
                    id_column_ = l.column - 1;
                    break;
                }
    }
    const bool by_record = id_column_ != std::string::npos;
    read_buffered(correlation, kept);
    // Plain rows of numbers in one run of columns to the end of the line
    // are read by the fast path.
    const std::size_t skip = columns_.front();
    const bool fast = !by_record && na_plain_ && !trailing_ && columns_.back() + 1 == width_ &&
                      columns_.back() - skip + 1 == n;
    const unsigned threads = this->threads();
    if (!by_record && read_table_rows(correlation, kept)) {
        // The rest came from the data frame's columns.
    } else if (fast && threads > 1 && n >= 8) {
        read_batches(correlation, kept, skip, threads);
    } else {
        while (read_one(correlation, kept, fast, skip)) {
        }
    }
    if (progress_) progress_(csv_.bytes_read(), total_);
    return summarized(std::move(owned), kept, std::move(why));
}

namespace {

// Whether A comes before B with runs of digits compared as numbers
// ("q2" before "q10"), then as bytes.
bool natural_less(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t i1 = i, j1 = j;
            while (i1 < a.size() && digit(a[i1])) ++i1;
            while (j1 < b.size() && digit(b[j1])) ++j1;
            std::string_view x = a.substr(i, i1 - i), y = b.substr(j, j1 - j);
            while (x.size() > 1 && x[0] == '0') x.remove_prefix(1);
            while (y.size() > 1 && y[0] == '0') y.remove_prefix(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = i1, j = j1;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i, ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    return a < b;
}

}  // namespace

// Long form: one row per answer (person, item, score) in any order. The
// answers are held as they come (24 bytes each), sorted by person and
// item, and each person's row formed in turn into the sums: the wide table
// is never made. Persons come in the order of their identifiers (as numbers
// when every one is a number, else as text), items in the order of their
// names with numbers in them compared as numbers ("q2" before "q10"), or
// in the order the items option gives.
Matrix Reader::long_scores(std::uint64_t header_end)
{
    const char* const role[3] = {"person", "item", "score"};
    std::size_t at[3];
    for (int k = 0; k < 3; ++k) {
        const std::string& want = options_.long_form[k];
        const auto it = std::find(header_.begin(), header_.end(), want);
        if (it == header_.end())
            throw UsageError(fmt::format("{}: {} has no column {} (the {}'s)", option_name("long"), csv_.name(), shown(want), role[k]),
                             "long");
        at[k] = static_cast<std::size_t>(it - header_.begin());
        for (int m = 0; m < k; ++m)
            if (at[m] == at[k])
                throw UsageError(fmt::format("{}: the column {} is named for the {} and the {}", option_name("long"), shown(want),
                                             role[m], role[k]),
                                 "long");
    }
    struct Answer {
        std::uint32_t person, item;
        double score;
        std::uint64_t line;
    };
    std::vector<Answer> answers;
    std::unordered_map<std::string, std::uint32_t> persons, items;
    std::vector<std::string> person_names, item_names;
    const bool named = !options_.items.empty();
    if (named)
        for (const std::string& name : options_.items)
            if (items.emplace(name, static_cast<std::uint32_t>(item_names.size())).second) item_names.push_back(name);
    std::vector<std::string> unlisted;
    while (next_record()) {
        const std::uint64_t line = fields_[at[1]].line;
        std::string person = decode(trimmed(fields_[at[0]].text, delim_));
        std::string item = decode(trimmed(fields_[at[1]].text, delim_));
        if (person.empty()) fail_cell(line, at[0], "no person named");
        if (item.empty()) fail_cell(line, at[1], "no item named");
        double v = 0;
        const CellKind kind = cell(fields_[at[2]].text, v);
        if (kind == CellKind::text) not_a_number(line, at[2], trimmed(fields_[at[2]].text, delim_));
        if (kind != CellKind::number) v = missing_value;
        const auto [p, new_person] = persons.emplace(person, static_cast<std::uint32_t>(person_names.size()));
        if (new_person) person_names.push_back(std::move(person));
        auto i = items.find(item);
        if (i == items.end()) {
            if (named) {
                if (std::find(unlisted.begin(), unlisted.end(), item) == unlisted.end()) unlisted.push_back(item);
                continue;
            }
            i = items.emplace(item, static_cast<std::uint32_t>(item_names.size())).first;
            item_names.push_back(std::move(item));
        }
        answers.push_back({p->second, i->second, v, line});
    }
    if (answers.empty()) csv_.fail(header_end, 1, "no answers after the header");
    // The orders of the persons and of the items.
    const std::size_t np = person_names.size(), k = item_names.size();
    std::vector<std::uint32_t> by_person(np), by_item(k), person_rank(np), item_rank(k);
    for (std::uint32_t x = 0; x < np; ++x) by_person[x] = x;
    for (std::uint32_t x = 0; x < k; ++x) by_item[x] = x;
    std::vector<double> number(np);
    bool numbers = true;
    for (std::size_t x = 0; x < np && numbers; ++x)
        numbers = parse_cell(person_names[x], ',', number[x]) == CellKind::number;
    std::sort(by_person.begin(), by_person.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (numbers && number[a] != number[b]) return number[a] < number[b];
        return person_names[a] < person_names[b];
    });
    if (!named)
        std::sort(by_item.begin(), by_item.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return natural_less(item_names[a], item_names[b]); });
    for (std::uint32_t x = 0; x < np; ++x) person_rank[by_person[x]] = x;
    for (std::uint32_t x = 0; x < k; ++x) item_rank[by_item[x]] = x;
    for (Answer& a : answers) a.person = person_rank[a.person], a.item = item_rank[a.item];
    std::sort(answers.begin(), answers.end(), [](const Answer& a, const Answer& b) {
        if (a.person != b.person) return a.person < b.person;
        if (a.item != b.item) return a.item < b.item;
        return a.line < b.line;
    });
    for (std::size_t x = 1; x < answers.size(); ++x)
        if (answers[x].person == answers[x - 1].person && answers[x].item == answers[x - 1].item)
            fail_cell(answers[x].line, at[1],
                      fmt::format("person {} answers item {} twice, on line {} and on line {}",
                                  shown(person_names[by_person[answers[x].person]]),
                                  shown(item_names[by_item[answers[x].item]]), answers[x - 1].line, answers[x].line));
    // The items as the columns of a wide file.
    std::vector<std::string> names(k);
    for (std::uint32_t x = 0; x < k; ++x) names[x] = item_names[by_item[x]];
    header_ = names;
    width_ = k;
    columns_.resize(k);
    for (std::size_t x = 0; x < k; ++x) columns_[x] = x;
    for (const std::string& name : names)
        for (const char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                throw DataError(csv_.name() + ": the item name " + shown(name) + " holds a control character");
    names_ = names;
    note("read", fmt::format("long form: {} answers of {} respondents to {} items ({}, {}, {})", answers.size(), np, k,
                             shown(options_.long_form[0]), shown(options_.long_form[1]),
                             shown(options_.long_form[2])));
    if (!unlisted.empty()) note("left_out", "answers to items not among those named are left out: " + listed(unlisted));

    auto owned = std::make_unique<PairwiseCorrelation>(k, threads());
    PairwiseCorrelation& correlation = *owned;
    if (np > 8192) correlation.expect_many_rows(true);
    tallies_ = Tallies(k);
    KeptScores kept(k, options_.keep_all, options_.sink.get());
    if (options_.sink) options_.sink->start(names_);
    for (std::size_t x = 0; x < answers.size();) {
        double* slot = correlation.slot();
        std::fill_n(slot, k, missing_value);
        const std::uint32_t person = answers[x].person;
        for (; x < answers.size() && answers[x].person == person; ++x) slot[answers[x].item] = answers[x].score;
        tally(slot);
        commit(correlation, kept);
    }
    std::vector<Answer>().swap(answers);
    if (progress_) progress_(csv_.bytes_read(), total_);
    return summarized(std::move(owned), kept, "item scores");
}

// The rows read, into a summary: kept as one (summarize_into()), or
// finished into the matrix.
Matrix Reader::summarized(std::unique_ptr<PairwiseCorrelation> owned, KeptScores& kept, std::string why)
{
    const std::size_t n = columns_.size();
    PairwiseCorrelation& correlation = *owned;
    correlation.settle();
    kept.flush();
    ScoresSummary s;
    s.streamed = kept.streaming();
    if (id_column_ != std::string::npos) {
        s.ids = std::move(ids_);
        s.id_name = header_[id_column_];
    }
    s.name = csv_.name();
    s.header = header_;
    s.delimiter = delim_;
    s.row_names = row_names_;
    s.input = options_.input;
    s.why = std::move(why);
    s.columns = columns_;
    s.names = std::move(names_);
    s.labels = std::move(labels_);
    s.left_out = std::move(left_out_);
    s.notes = std::move(notes_);
    s.lo = std::move(tallies_.lo);
    s.hi = std::move(tallies_.hi);
    s.codes = std::move(tallies_.codes);
    s.keeping = kept.keeping();
    if (s.keeping) {
        s.kept_rows = static_cast<std::int64_t>(kept.rows());
        s.kept = kept.take(std::vector<bool>(n, false));
    }
    s.intake = intake_key(options_);
    s.sums = std::move(owned);
    if (summary_ != nullptr) {
        *summary_ = std::move(s);
        return {};
    }
    return finish_summary(std::move(s));
}

void add_note(std::vector<Note>& notes, std::string kind, std::string message, std::vector<std::string> items = {},
              bool warning = false)
{
    notes.push_back({std::move(kind), std::move(message), std::move(items), warning});
}

// Columns nobody answered and constant items, flagged to be left out, with a note.
std::vector<bool> unused_items(ScoresSummary& s, const Tallies& tallies_)
{
    const std::size_t n = s.columns.size();
    std::vector<bool> drop(n, false);
    std::vector<std::string> constant, empties;
    for (std::size_t i = 0; i < n; ++i)
        if (tallies_.empty(i)) {
            drop[i] = true;
            empties.push_back(s.names[i]);
            s.left_out.push_back({s.names[i], s.columns[i] + 1, "empty", "no values"});
        } else if (const double value = tallies_.constant(i); !std::isnan(value)) {
            drop[i] = true;
            constant.push_back(s.names[i]);
            s.left_out.push_back({s.names[i], s.columns[i] + 1, "constant", "constant (every answer is " + number(value) + ")"});
        }
    if (constant.size() == n)
        throw DataError(fmt::format("{}: no items: every item is constant ({})", s.name, listed(constant)));
    if (constant.size() + empties.size() == n)
        throw DataError(fmt::format("{}: no items: every column is left out ({})", s.name,
                                    listed(constant) + (constant.empty() ? "" : " constant, ") + listed(empties) +
                                        " without any value"));
    if (!empties.empty()) add_note(s.notes, "left_out", "columns without any value are left out: " + listed(empties), empties);
    if (!constant.empty())
        add_note(s.notes, "left_out", (constant.size() == 1 ? "a constant column is left out: " : "constant columns are left out: ") +
                             listed(constant),
             constant);
    if (!constant.empty() || !empties.empty())
        std::sort(s.left_out.begin(), s.left_out.end(),
                  [](const LeftOut& a, const LeftOut& b) { return a.column < b.column; });
    return drop;
}

// The missing-code warning: usual codes far outside an item's other values.
void warn_missing_codes(ScoresSummary& s, const Tallies& tallies_, const std::vector<bool>& drop)
{
    const std::size_t n = s.columns.size();
    for (std::size_t k = 0; k < usual_codes.size(); ++k) {
        std::vector<std::string> items;
        std::string counts;
        std::int64_t total = 0;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t times = tallies_.count(i, k);
            if (drop[i] || times == 0 || !tallies_.far(i, usual_codes[k])) continue;
            items.push_back(s.names[i]);
            total += times;
            lo = std::min(lo, tallies_.lo[i]);
            hi = std::max(hi, tallies_.hi[i]);
            if (items.size() <= 3) counts += fmt::format("{}{} {}", items.size() > 1 ? ", " : "", shown(s.names[i]), times);
        }
        if (items.empty()) continue;
        if (items.size() > 3) counts += fmt::format(" and {} more", items.size() - 3);
        const std::string code = number(usual_codes[k]);
        add_note(s.notes, "missing_code",
             fmt::format("{} looks like a missing-value code, not a score: {} {} of it in {} ({}), far outside the "
                         "other answers ({} to {}); if it means no answer, mark it missing ({})",
                         code, total, total == 1 ? "answer" : "answers",
                         items.size() == 1 ? "one item" : fmt::format("{} items", items.size()), counts, number(lo),
                         number(hi), option_setting("missing", code)),
             items, true);
    }
}

// The correlations of the items that stay, and what was read.
Matrix scores_matrix(ScoresSummary& s, const std::vector<bool>& drop)
{
    const std::size_t n = s.columns.size();
    Matrix m;
    m.kind = InputKind::scores;
    m.delimiter = s.delimiter;
    m.respondents = s.sums->rows();
    std::string why = std::move(s.why);
    PairwiseResult pairwise;
    const auto problem = s.sums->finish(pairwise, drop);
    const std::string& a = s.names[problem.item];
    // The item at fault: its place among the items read, and its column.
    const auto fault = [&](const std::string& message) {
        return at(DataError(s.name + ": " + message), static_cast<std::int64_t>(problem.item),
                  static_cast<std::int64_t>(s.columns[problem.item]));
    };
    switch (problem.kind) {
    case PairwiseCorrelation::Problem::none: break;
    case PairwiseCorrelation::Problem::too_few:
        throw fault("too few respondents: " + std::to_string(problem.count) + " with a score for " + shown(a) +
                    " (at least 3 are needed)");
    case PairwiseCorrelation::Problem::constant: throw fault("item " + shown(a) + " is constant (zero variance)");
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!drop[i]) {
            m.names.push_back(std::move(s.names[i]));
            m.columns.push_back(static_cast<std::int64_t>(s.columns[i]));
            if (!s.labels.empty()) m.labels.push_back(std::move(s.labels[i]));
        }
    m.r = std::move(pairwise.correlations);
    m.gaps = std::move(pairwise.gaps);
    m.min_pairwise = pairwise.min_count;
    m.cov = std::move(pairwise.covariances);
    m.counts = std::move(pairwise.counts);
    m.item_stats = std::move(pairwise.items);
    // The kept scores of the items that stay, row by row; or none, when
    // they went to the sink.
    m.streamed = s.streamed;
    m.ids = std::move(s.ids);
    m.id_name = std::move(s.id_name);
    if (s.keeping && s.kept_rows == m.respondents) {
        m.scores.reserve(static_cast<std::size_t>(s.kept_rows) * m.names.size());
        for (std::int64_t r = 0; r < s.kept_rows; ++r)
            for (std::size_t i = 0; i < n; ++i)
                if (!drop[i]) m.scores.push_back(s.kept[static_cast<std::size_t>(r) * n + i]);
        std::vector<double>().swap(s.kept);
    }
    if (s.input == InputKind::automatic) {
        if (why == "item scores")
            why = fmt::format("{} of {}: item scores", counted(m.respondents, "row", "rows"),
                              counted(static_cast<long long>(m.names.size()), "column", "columns"));
        if (s.row_names) why += " (first column read as row names)";
        m.why = std::move(why);
    }
    m.left_out = std::move(s.left_out);
    m.notes = std::move(s.notes);
    return m;
}

}  // namespace

Matrix read_input_data(std::string_view data, const std::string& name, const IntakeOptions& options,
                       const Progress& progress)
{
    CsvReader csv(data, name);
    Reader reader(csv, options, progress, data.size());
    return reader.read();
}

Matrix read_input_table(const Table& table, const std::string& name, const IntakeOptions& options, int base)
{
    if (options.skip_rows > 0)
        throw UsageError(option_name("skip_rows") + ": a data frame has no lines before its header", "skip_rows");
    TableText text(table, base);
    CsvReader csv([&text](char* to, std::size_t bytes) { return text.pull(to, bytes); }, name);
    // The reader keeps a reference to its progress callback: it must outlive it.
    const Progress none;
    Reader reader(csv, options, none, 0, static_cast<std::uint64_t>(std::max<std::int64_t>(1, table.rows)));
    reader.text_of(table);
    return reader.read();
}

namespace {

// A file opened for reading, and its size when it is a regular file (0
// when unknown, as for a pipe).
struct InputFile {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file;
    std::uint64_t size = 0;
};

InputFile open_input(const std::string& path)
{
    InputFile in{{std::fopen(path.c_str(), "rb"), &std::fclose}};
    if (!in.file) {
        const int error = errno;
        throw IoError(path + ": cannot open: " + std::strerror(error), "path");
    }
    struct stat info {};
    if (::fstat(::fileno(in.file.get()), &info) == 0) {
        if (S_ISDIR(info.st_mode)) throw IoError(path + ": is a directory", "path");
        if (S_ISREG(info.st_mode)) in.size = static_cast<std::uint64_t>(info.st_size);
    }
    return in;
}

}  // namespace

Matrix read_input(const std::string& path, const IntakeOptions& options, const Progress& progress)
{
    if (path == "-") {
        CsvReader csv(stdin, "<stdin>");
        Reader reader(csv, options, progress, 0);
        return reader.read();
    }
    const InputFile in = open_input(path);
    CsvReader csv(in.file.get(), path);
    Reader reader(csv, options, progress, in.size);
    return reader.read();
}

ScoresSummary::ScoresSummary() = default;
ScoresSummary::~ScoresSummary() = default;
ScoresSummary::ScoresSummary(ScoresSummary&&) noexcept = default;
ScoresSummary& ScoresSummary::operator=(ScoresSummary&&) noexcept = default;

std::string intake_key(const IntakeOptions& o)
{
    ByteWriter w;
    w.u8(static_cast<std::uint8_t>(o.input));
    w.u64(o.missing.size());
    for (const double v : o.missing) w.f64(v);
    w.u8(o.na ? 1 : 0);
    if (o.na) {
        w.u64(o.na->size());
        for (const std::string& t : *o.na) w.text(t);
    }
    for (const auto* list : {&o.items, &o.exclude, &o.long_form}) {
        w.u64(list->size());
        for (const std::string& t : *list) w.text(t);
    }
    w.u64(o.skip_rows);
    w.u64(o.recode.size());
    for (const auto& [text, score] : o.recode) {
        w.text(text);
        w.f64(score);
    }
    return std::move(w.bytes());
}

Matrix finish_summary(ScoresSummary&& s)
{
    Tallies tallies;
    tallies.n = s.columns.size();
    tallies.lo = std::move(s.lo);
    tallies.hi = std::move(s.hi);
    tallies.codes = std::move(s.codes);
    const std::vector<bool> drop = unused_items(s, tallies);
    warn_missing_codes(s, tallies, drop);
    return scores_matrix(s, drop);
}

ScoresSummary summarize_input(const std::string& path, const IntakeOptions& options, const Progress& progress)
{
    ScoresSummary s;
    if (path == "-") {
        CsvReader csv(stdin, "<stdin>");
        Reader reader(csv, options, progress, 0);
        reader.summarize_into(s);
        reader.read();
        return s;
    }
    const InputFile in = open_input(path);
    CsvReader csv(in.file.get(), path);
    Reader reader(csv, options, progress, in.size);
    reader.summarize_into(s);
    reader.read();
    return s;
}

ScoresSummary summarize_input_data(std::string_view data, const std::string& name, const IntakeOptions& options)
{
    ScoresSummary s;
    CsvReader csv(data, name);
    const Progress none;
    Reader reader(csv, options, none, data.size());
    reader.summarize_into(s);
    reader.read();
    return s;
}

ScoresSummary summarize_input_table(const Table& table, const std::string& name, const IntakeOptions& options,
                                    int base)
{
    if (options.skip_rows > 0)
        throw UsageError(option_name("skip_rows") + ": a data frame has no lines before its header", "skip_rows");
    ScoresSummary s;
    TableText text(table, base);
    CsvReader csv([&text](char* to, std::size_t bytes) { return text.pull(to, bytes); }, name);
    const Progress none;
    Reader reader(csv, options, none, 0, static_cast<std::uint64_t>(std::max<std::int64_t>(1, table.rows)));
    reader.text_of(table);
    reader.summarize_into(s);
    reader.read();
    s.from_table = true;
    return s;
}

namespace {

// The first difference between two parts' headers, or "".
std::string header_difference(const ScoresSummary& a, const ScoresSummary& b)
{
    const std::size_t common = std::min(a.header.size(), b.header.size());
    for (std::size_t j = 0; j < common; ++j)
        if (a.header[j] != b.header[j])
            return fmt::format("column {} is {} there and {} here", j + 1, shown(a.header[j]), shown(b.header[j]));
    if (a.header.size() != b.header.size())
        return fmt::format("it has {} columns where {} has {}", b.header.size(), a.name, a.header.size());
    return {};
}

}  // namespace

void merge_summary(ScoresSummary& into, ScoresSummary&& part)
{
    if (const std::string d = header_difference(into, part); !d.empty())
        throw DataError(fmt::format("{}: its header differs from that of {}: {}", part.name, into.name, d));
    if (part.intake != into.intake)
        throw UsageError(fmt::format("{}: read with other intake options than {} (missing, na, items, exclude, "
                                     "skip_rows, recode or input)",
                                     part.name, into.name),
                         "input");
    if (part.columns != into.columns) {
        std::size_t j = 0;
        while (j < std::min(part.columns.size(), into.columns.size()) && part.columns[j] == into.columns[j]) ++j;
        const std::size_t column = j < into.columns.size() ? into.columns[j] : part.columns[j];
        throw DataError(fmt::format("{}: its columns are read otherwise than those of {}: column {} ({}) is an item "
                                    "in one and left out of the other; name the items (items) to read both alike",
                                    part.name, into.name, column + 1, shown(into.header[column])));
    }
    if (!part.labels.empty() && into.labels.empty()) into.labels = part.labels;
    const std::size_t n = into.columns.size();
    for (std::size_t i = 0; i < n; ++i) {
        into.lo[i] = std::min(into.lo[i], part.lo[i]);
        into.hi[i] = std::max(into.hi[i], part.hi[i]);
    }
    for (std::size_t k = 0; k < into.codes.size(); ++k) into.codes[k] += part.codes[k];
    into.sums->merge(*part.sums);
    const std::size_t kept = static_cast<std::size_t>(into.kept_rows + part.kept_rows) * n;
    if (into.keeping && part.keeping && kept <= kept_scores_limit) {
        into.kept.insert(into.kept.end(), part.kept.begin(), part.kept.end());
        into.kept_rows += part.kept_rows;
    } else {
        into.keeping = false;
        into.kept_rows = 0;
        std::vector<double>().swap(into.kept);
    }
    if (into.scale && part.scale && into.groups == part.groups && into.scale->same_groups(*part.scale))
        into.scale->merge(*part.scale);
    else
        into.scale.reset();
    into.parts += part.parts;
    into.streamed = false;
    std::vector<std::string>().swap(into.ids);
    part = ScoresSummary();
}

namespace {

constexpr char summary_magic[8] = {'V', 'O', 'R', 'L', 'S', 'U', 'M', '\x1a'};
constexpr std::uint32_t summary_version = 2;
constexpr std::size_t summary_head = 8 + 4 + 4 + 8 + 8;

}  // namespace

bool looks_like_summary(std::string_view bytes)
{
    return bytes.size() >= 8 && std::memcmp(bytes.data(), summary_magic, 8) == 0;
}

std::string save_summary(const ScoresSummary& s)
{
    ByteWriter w;
    w.text(s.name);
    w.i64(s.parts);
    w.u8(s.from_table ? 1 : 0);
    w.u64(s.header.size());
    for (const std::string& h : s.header) w.text(h);
    w.u8(static_cast<std::uint8_t>(s.delimiter));
    w.u8(s.row_names ? 1 : 0);
    w.u8(static_cast<std::uint8_t>(s.input));
    w.text(s.why);
    w.u64(s.columns.size());
    for (const std::size_t c : s.columns) w.u64(c);
    for (const std::string& t : s.names) w.text(t);
    w.u64(s.labels.size());
    for (const std::string& t : s.labels) w.text(t);
    w.u64(s.left_out.size());
    for (const LeftOut& l : s.left_out) {
        w.text(l.name);
        w.u64(l.column);
        w.text(l.reason);
        w.text(l.why);
    }
    w.u64(s.notes.size());
    for (const Note& note : s.notes) {
        w.text(note.kind);
        w.text(note.message);
        w.u64(note.items.size());
        for (const std::string& t : note.items) w.text(t);
        w.u8(note.warning ? 1 : 0);
    }
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
        w.f64(s.lo[i]);
        w.f64(s.hi[i]);
    }
    for (const std::int64_t c : s.codes) w.i64(c);
    w.text(s.intake);
    w.u8(s.keeping ? 1 : 0);
    w.i64(s.keeping ? s.kept_rows : 0);
    if (s.keeping)
        for (const double v : s.kept) w.f64(v);
    s.sums->save(w);
    w.text(s.groups);
    w.u8(s.scale ? 1 : 0);
    if (s.scale) s.scale->save(w);
    const std::string& payload = w.bytes();
    ByteWriter out;
    out.bytes().append(summary_magic, 8);
    out.u32(summary_version);
    out.u32(0);
    out.u64(payload.size());
    out.u64(checksum(payload));
    out.bytes() += payload;
    return std::move(out.bytes());
}

ScoresSummary load_summary(std::string_view bytes, const std::string& name, unsigned threads)
{
    if (!looks_like_summary(bytes)) throw DataError(name + ": not a summary of item scores");
    ByteReader head(bytes.substr(0, std::min(bytes.size(), summary_head)), name);
    for (int k = 0; k < 8; ++k) head.u8();
    const std::uint32_t version = head.u32();
    if (version != summary_version)
        throw DataError(fmt::format("{}: a summary of version {}, which this build does not read (it reads version {})",
                                    name, version, summary_version));
    head.u32();
    const std::uint64_t length = head.u64();
    const std::uint64_t sum = head.u64();
    const std::string_view payload = bytes.substr(summary_head);
    if (payload.size() != length)
        throw DataError(fmt::format("{}: a damaged summary ({} bytes where its head says {})", name, payload.size(), length));
    if (checksum(payload) != sum) throw DataError(name + ": a damaged summary (its checksum does not match)");
    ByteReader in(payload, name);
    ScoresSummary s;
    s.name = in.text();
    s.parts = in.i64();
    s.from_table = in.u8() != 0;
    s.header.resize(in.count(8));
    for (std::string& h : s.header) h = in.text();
    s.delimiter = static_cast<char>(in.u8());
    s.row_names = in.u8() != 0;
    const std::uint8_t kind = in.u8();
    if (kind > 2) in.damaged();
    s.input = static_cast<InputKind>(kind);
    s.why = in.text();
    const std::uint64_t n = in.count(16);
    if (n == 0) in.damaged();
    s.columns.resize(n);
    for (std::size_t& c : s.columns) {
        c = in.u64();
        if (c >= s.header.size()) in.damaged();
    }
    s.names.resize(n);
    for (std::string& t : s.names) t = in.text();
    s.labels.resize(in.count(8));
    if (!s.labels.empty() && s.labels.size() != n) in.damaged();
    for (std::string& t : s.labels) t = in.text();
    s.left_out.resize(in.count(32));
    for (LeftOut& l : s.left_out) {
        l.name = in.text();
        l.column = in.u64();
        l.reason = in.text();
        l.why = in.text();
    }
    s.notes.resize(in.count(25));
    for (Note& note : s.notes) {
        note.kind = in.text();
        note.message = in.text();
        note.items.resize(in.count(8));
        for (std::string& t : note.items) t = in.text();
        note.warning = in.u8() != 0;
    }
    if (in.left() / 16 < n) in.damaged();
    s.lo.resize(n);
    s.hi.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        s.lo[i] = in.f64();
        s.hi[i] = in.f64();
    }
    if (in.left() / 8 / usual_codes.size() < n) in.damaged();
    s.codes.resize(n * usual_codes.size());
    for (std::int64_t& c : s.codes) c = in.i64();
    s.intake = in.text();
    s.keeping = in.u8() != 0;
    s.kept_rows = in.i64();
    if (s.kept_rows < 0 || static_cast<std::uint64_t>(s.kept_rows) > in.left() / 8 / n) in.damaged();
    s.kept.resize(static_cast<std::size_t>(s.kept_rows) * n);
    for (double& v : s.kept) v = in.f64();
    s.sums = PairwiseCorrelation::load(in, threads);
    if (s.sums->items() != n) in.damaged();
    s.groups = in.text();
    if (in.u8() != 0) {
        s.scale = std::make_unique<GroupScores>(GroupScores::load(in));
        if (!s.scale->fits(n)) in.damaged();
    }
    if (in.left() != 0) in.damaged();
    if (s.keeping && s.kept_rows != s.sums->rows()) in.damaged();
    return s;
}

std::vector<double> parse_missing_codes(const std::string& text, const std::string& option)
{
    std::vector<double> out;
    for (const std::string& entry : parse_list(text)) {
        double v = 0;
        if (parse_cell(entry, ',', v) != CellKind::number)
            throw UsageError(fmt::format("{}: {} is not a number", option_name(option), shown(entry)), option);
        out.push_back(v);
    }
    if (out.empty()) throw UsageError(fmt::format("{}: no values given", option_name(option)), option);
    return out;
}

std::vector<std::string> parse_list(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        std::string_view entry = std::string_view(text).substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        entry = trimmed(entry, ',');
        if (!entry.empty()) out.emplace_back(entry);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return out;
}

std::vector<std::pair<std::string, double>> parse_recode(const std::string& text, const std::string& option)
{
    std::vector<std::pair<std::string, double>> out;
    for (const std::string& entry : parse_list(text)) {
        const std::size_t eq = entry.rfind('=');
        if (eq == std::string::npos)
            throw UsageError(fmt::format("{}: {} is not 'answer=score'", option_name(option), shown(entry)), option);
        const std::string answer(trimmed(std::string_view(entry).substr(0, eq), ','));
        const std::string score(trimmed(std::string_view(entry).substr(eq + 1), ','));
        double v = 0;
        if (answer.empty() || parse_cell(score, ',', v) != CellKind::number)
            throw UsageError(fmt::format("{}: {} is not 'answer=score'", option_name(option), shown(entry)), option);
        for (const auto& [a, s] : out)
            if (lowered(a) == lowered(answer))
                throw UsageError(fmt::format("{}: the answer {} is given twice", option_name(option), shown(answer)), option);
        out.emplace_back(answer, v);
    }
    if (out.empty()) throw UsageError(fmt::format("{}: no answers given", option_name(option)), option);
    return out;
}

}  // namespace vorlan::analysis
