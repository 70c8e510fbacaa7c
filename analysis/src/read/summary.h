// Summaries of item scores: everything the analyses need from a block of
// rows (the pairwise sums and counts, each item's range, tallies and
// frequencies, the columns read and what was noted of them), formed from
// any block of rows, merged with the summaries of other blocks, written to
// bytes and read back, and finished into the matrix that every analysis
// takes. A file read in one pass is summarised and finished the same way,
// so a data set split into parts gives the one file's figures: to the last
// bit for whole-number scores, whatever the split and the order of the
// merges (see PairwiseCorrelation); for other scores up to the rounding of
// the merges, which follow the parts' order.
//
// The respondents' rows themselves are carried only while the merged data
// have at most kept_scores_limit scores (as a file's are kept), in the
// order of the parts, for what needs the rows (each respondent's scale
// score, the bootstrap). A summary made with groups ("groups" and
// "reverse" among its options) also carries their scale scores' sums
// (GroupScores), for data of any size: parts merge them when made with
// the same groups.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "read/input.h"

namespace vorlan::analysis {

class PairwiseCorrelation;
class GroupScores;
struct Table;

struct ScoresSummary {
    ScoresSummary();
    ~ScoresSummary();
    ScoresSummary(ScoresSummary&&) noexcept;
    ScoresSummary& operator=(ScoresSummary&&) noexcept;

    std::string name;                  // the data, in messages: the first part's name
    std::int64_t parts = 1;            // the parts merged into it
    bool from_table = false;           // its first part was a data frame
    std::vector<std::string> header;   // every column's header, in file order
    char delimiter = ',';
    bool row_names = false;
    InputKind input = InputKind::automatic;  // as asked for
    std::string why;                   // what the reader took the data for
    std::vector<std::size_t> columns;  // the items' columns, 0-based
    std::vector<std::string> names, labels;
    std::vector<LeftOut> left_out;
    std::vector<Note> notes;
    // Per item: the range of the scores that are not usual missing-value
    // codes, and each usual code's count (items x codes).
    std::vector<double> lo, hi;
    std::vector<std::int64_t> codes;
    std::unique_ptr<PairwiseCorrelation> sums;
    // The rows (items() values each, NaN missing) while they are kept.
    bool keeping = true;
    std::int64_t kept_rows = 0;
    std::vector<double> kept;
    // The rows went to the intake's sink rather than being kept (see
    // IntakeOptions::sink); and, with IntakeOptions::ids, the respondents'
    // identifiers and their column's header. Neither is written to bytes
    // nor merged: a merged summary has neither.
    bool streamed = false;
    std::vector<std::string> ids;
    std::string id_name;
    // The intake options the rows were read with, as text: parts merge only
    // when they were read alike.
    std::string intake;
    // The groups given with the intake (their options' JSON, empty when
    // none) and, when they resolved against NAMES, the sums of their scale
    // scores over every row.
    std::string groups;
    std::unique_ptr<GroupScores> scale;
};

// The intake options that shape what is read, as the text a summary keeps.
std::string intake_key(const IntakeOptions& options);

// A summary of the rows of a CSV file ("-": the standard input), of a
// buffer in memory, or of a data frame, by the rules of read_input; the
// data must be item scores (a matrix is a UsageError).
ScoresSummary summarize_input(const std::string& path, const IntakeOptions& options, const Progress& progress = {});
ScoresSummary summarize_input_data(std::string_view data, const std::string& name, const IntakeOptions& options);
ScoresSummary summarize_input_table(const Table& table, const std::string& name, const IntakeOptions& options,
                                    int base);

// PART's rows added to INTO's. Parts must have the same header (else a
// DataError naming the first difference), read into the same columns with
// the same intake options. PART is left spent.
void merge_summary(ScoresSummary& into, ScoresSummary&& part);

// The summary as bytes: versioned, with its length and a checksum, the
// same bytes on every platform. Reading back checks them: a damaged or
// foreign summary is a DataError naming NAME. THREADS: for the finish.
std::string save_summary(const ScoresSummary& summary);
ScoresSummary load_summary(std::string_view bytes, const std::string& name, unsigned threads = 0);
// Whether BYTES (at least the first 8 of a file) begin a summary.
bool looks_like_summary(std::string_view bytes);

// The matrix of the summary's items, with what read_input would say of
// the same rows read in one pass: constant and empty columns left out,
// missing-code warnings, the pairwise problems as errors.
Matrix finish_summary(ScoresSummary&& summary);

}  // namespace vorlan::analysis
