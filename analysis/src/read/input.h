// Reading the input: a CSV of item scores or a correlation or covariance
// matrix, turned into one matrix of the items, with what was read and what
// was left out said in notes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/correlate.h"

namespace vorlan::analysis {

enum class InputKind { automatic, cor, scores };

// Where the rows of item scores go that the reader does not keep: each row
// once, in the order read, on the reading thread. START comes first, with
// the names of every column read as items (before the empty and constant
// ones are left out at the end), ROWS then with COUNT rows of that many
// scores each, end to end (NaN missing).
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void start(const std::vector<std::string>& names) = 0;
    virtual void rows(const double* x, std::size_t count) = 0;
};

// How to read a file: the intake keys of the options ("input", "missing",
// "na", "items", "exclude", "skip_rows", "recode", "n").
struct IntakeOptions {
    InputKind input = InputKind::automatic;
    // Values that mean "no answer" in every item (such as -99 and 999).
    std::vector<double> missing;
    // The texts read as missing; unset: default_na. The empty field is
    // always missing.
    std::optional<std::vector<std::string>> na;
    // The columns to read as items, or to leave out: names, 1-based column
    // positions of the file, ranges of either (q1-q12, 3-14), each entry
    // possibly a comma-separated list. Empty: every column that holds items.
    std::vector<std::string> items, exclude;
    // Long form: the columns (names) of the person, the item and the
    // score, one row per answer in any order; empty: one row per person.
    std::vector<std::string> long_form;
    // Lines before the header to pass over.
    std::size_t skip_rows = 0;
    // Text answers and their scores; matched ignoring case and surrounding blanks.
    std::vector<std::pair<std::string, double>> recode;
    // Respondents behind a matrix input (0: not known).
    std::int64_t n = 0;
    // Threads for the correlations of item scores: 0 uses every core (the
    // results are the same for any number).
    unsigned threads = 0;
    // Keep every score, however many (scores from memory, and the
    // respondents' scale scores); otherwise up to kept_scores_limit values.
    bool keep_all = false;
    // Past kept_scores_limit values, every row goes to SINK, when there is
    // one, and none is kept.
    std::shared_ptr<RowSink> sink;
    // Keep each respondent's identifier (the row names, or the first
    // identifier column), for the scale scores.
    bool ids = false;
};

// The texts missing by default: NA, N/A, #N/A, NaN, null, NULL, . and -.
const std::vector<std::string>& default_na();

// What the reader noticed, for the report. KIND is one of "read" (what the
// file was taken for), "row_names", "labels", "identifier", "left_out",
// "encoding", "missing_code", "import_ids"; WARNING marks what may make the results wrong.
struct Note {
    std::string kind;
    std::string message;
    std::vector<std::string> items;  // the columns concerned
    bool warning = false;
};

// A column of the file that is not an item.
struct LeftOut {
    std::string name;     // its header, or "column N" when it has none
    std::size_t column;   // 1-based position in the file
    std::string reason;   // "identifier", "metadata", "text", "constant", "empty", "excluded", "row_names"
    std::string why;      // in words, for messages
};

struct Matrix {
    std::vector<std::string> names;  // one per item, from the header row
    std::vector<std::string> labels; // one per item from a second header row, or none
    std::vector<double> r;           // order names.size(), column-major
    InputKind kind = InputKind::cor; // what the file was read as
    std::string why;                 // why `automatic` took that kind
    char delimiter = ',';            // the detected field delimiter
    bool covariance = false;         // a matrix input whose diagonal is not all 1
    // Item scores: respondents (data rows) read, and the smallest number of
    // respondents with both scores of a pair (pairwise complete). A matrix:
    // the "n" option, 0 when not given.
    std::int64_t respondents = 0;
    std::int64_t min_pairwise = 0;
    std::vector<LeftOut> left_out;   // in file order
    std::vector<Note> notes;
    // Item scores only, for the item analysis: the pairwise covariances and
    // counts (column-major, as r), each item's descriptives, and the scores
    // row by row (NaN missing; empty when too many to keep).
    std::vector<double> cov;
    std::vector<std::int64_t> counts;
    std::vector<ItemStats> item_stats;
    std::vector<double> scores;
    // Item scores: each item's 0-based column in the file, and the pairs
    // without a correlation (NaN in r and cov): an analysis that needs
    // one of them refuses the input, naming it.
    std::vector<std::int64_t> columns;
    std::vector<PairGap> gaps;
    // With IntakeOptions::ids: one text per respondent, and the header of
    // the column they came from; empty when the file has no such column.
    std::vector<std::string> ids;
    std::string id_name;
    // The rows went to IntakeOptions::sink (none was kept).
    bool streamed = false;
};

// Progress of a long read: called now and then with the bytes read so far
// and the file's size (0 when unknown).
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Reads FILE. Throws DataError with FILE:LINE:COLUMN (column 'NAME') for
// bad data (missing or empty file, ragged row, non-number, non-square or
// asymmetric matrix, repeated name, too few respondents), UsageError for a
// bad option, and std::bad_alloc when memory runs out.
// PATH "-" reads the standard input.
Matrix read_input(const std::string& path, const IntakeOptions& options, const Progress& progress = {});

// The same from a buffer in memory; NAME stands for the file in errors.
Matrix read_input_data(std::string_view data, const std::string& name, const IntakeOptions& options,
                       const Progress& progress = {});

// The same for a data frame, read as the text of its CSV twin (see
// TableText): the same rules, the same notes, and errors at the lines of
// the twin (the header is line 1, row R of the table line R + 1). BASE
// counts the positions that name unnamed columns.
struct Table;
Matrix read_input_table(const Table& table, const std::string& name, const IntakeOptions& options, int base);

// The same with the default options but for the kind.
inline Matrix read_input(const std::string& path, InputKind kind, const Progress& progress = {},
                         unsigned threads = 0)
{
    IntakeOptions options;
    options.input = kind;
    options.threads = threads;
    return read_input(path, options, progress);
}
inline Matrix read_input_data(std::string_view data, const std::string& name, InputKind kind,
                              const Progress& progress = {}, unsigned threads = 0)
{
    IntakeOptions options;
    options.input = kind;
    options.threads = threads;
    return read_input_data(data, name, options, progress);
}

// The command's text forms of the options: "-99,999"; "NA,-"; "q1-q4,q9";
// "Strongly disagree=1,Disagree=2". OPTION names the option in errors
// (UsageError).
std::vector<double> parse_missing_codes(const std::string& text, const std::string& option);
std::vector<std::string> parse_list(const std::string& text);
std::vector<std::pair<std::string, double>> parse_recode(const std::string& text, const std::string& option);

}  // namespace vorlan::analysis
