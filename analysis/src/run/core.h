// The analysis core's C++ interface: make an input, run an analysis on it,
// render the result. The C API (vorlan_analysis.h) is a thin layer over
// these functions; the command uses them directly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "read/input.h"
#include "read/summary.h"
#include "read/table.h"
#include "items/items.h"
#include "options/options.h"
#include "run/result.h"

namespace vorlan::analysis {

// The scale scores of groups given with the input, formed while reading
// the rows that are not kept: the groups as resolved against the columns
// read as items (NAMES), and their scores (none when they did not resolve).
struct FormedScores {
    std::vector<std::string> names;
    std::vector<Group> groups;
    std::optional<GroupScores> scores;
};

// An input, read and checked: the correlations every analysis starts from,
// the covariances when the input had them, and what the reading noted.
struct Input {
    Matrix m;                 // m.r: correlations (a covariance matrix is standardised)
    std::vector<double> cov;  // covariances of a covariance matrix, else empty
    // Item scores, for the item analysis (each empty when not had): the
    // respondents with both scores of each pair (column-major, the
    // diagonal each item's count), each item's descriptives, and the
    // scores themselves when they are kept (row by row, NaN missing).
    std::vector<std::int64_t> pair_counts;
    std::vector<ItemDescriptives> descriptives;
    std::vector<double> scores;
    // The respondents' identifiers and their column's name (empty: none).
    std::vector<std::string> ids;
    std::string id_name;
    // Scores not kept: the scale scores formed while reading, when the
    // input was given groups (null otherwise).
    std::shared_ptr<const FormedScores> formed;
    std::string source;       // the file, or "matrix" / "scores"
    // The argument the data came in by ("data", "path", "scores", "r"):
    // what an error of the data as a whole names.
    std::string argument;
    bool from_csv = false;
    // Scores from memory and data frames: positions in options count the
    // host's columns, the items left out among them (and a data frame's
    // row names, the export's first column, not among them).
    bool host_positions = false;
    std::int64_t position_shift = 0;
    InputOptions options;
    std::vector<Warning> warnings;
    std::vector<std::string> notes;
};

// IDS keeps the respondents' identifiers (the command's scale scores);
// KEEP_ALL keeps every score, however many.
Input read_csv(std::string_view data, const std::string& name, const InputOptions& options,
               const Progress& progress = {});
Input read_file(const std::string& path, const InputOptions& options, const Progress& progress = {},
                bool ids = false, bool keep_all = false);
// Scores: ROWS x COLS, column-major, NaN missing; NAMES: COLS names or
// empty for positions.
Input from_scores(const double* x, std::int64_t rows, std::int64_t cols, const std::vector<std::string>& names,
                  const InputOptions& options);
// A data frame, read by the rules of a CSV file; NAME stands for it in messages.
Input read_table(const Table& table, const std::string& name, const InputOptions& options);
// A correlation or covariance matrix of order N, column-major.
Input from_matrix(const double* r, std::int64_t n, const std::vector<std::string>& names,
                  const InputOptions& options);

// The groups of O resolved against NAMES, the reverse-keyed items marked.
std::vector<Group> run_groups(const RunOptions& o, const ItemNames& names);
// Summaries of item scores (read/summary.h): of a CSV's bytes, of a data
// frame, and of files, each a CSV file or a summary written by
// save_summary, read in parallel and merged in the order given (their
// errors name the file). A summary's own intake options stand: options
// given beside it must be the defaults or the same.
ScoresSummary summarize_csv(std::string_view data, const std::string& name, const InputOptions& options);
ScoresSummary summarize_table(const Table& table, const std::string& name, const InputOptions& options);
ScoresSummary summarize_files(const std::vector<std::string>& paths, const InputOptions& options);
// A summary finished into the input of every analysis, as the one pass
// over the same rows makes it.
Input from_summary(ScoresSummary&& summary, const InputOptions& options);
// PATHS as one data set: a single CSV file as read_file reads it, several
// files (or summaries) as their merged summary (without identifiers, and
// with the rows while they are few: see ScoresSummary).
Input read_files(const std::vector<std::string>& paths, const InputOptions& options, const Progress& progress = {},
                 bool ids = false, bool keep_all = false);
// The respondents a summary holds.
std::int64_t summary_rows(const ScoresSummary& summary);
// UsageError unless OPTIONS' intake options are the defaults or those
// SUMMARY was made with.
void check_summary_options(const ScoresSummary& summary, const InputOptions& options);
// Whether the file at PATH begins as a summary.
bool is_summary_file(const std::string& path);

// KEEP_HEATMAP keeps the model's item block for render_svg (the command
// drops it when no heat map is asked for: ni x ni doubles).
Result run(const Input& input, Analysis analysis, const RunOptions& options, bool keep_heatmap = true);
// The same, taking from INPUT the matrix that the result starts from (that
// of `prop` and `correlate`) rather than copying it.
Result run(Input&& input, Analysis analysis, const RunOptions& options, bool keep_heatmap = true);

// What was read, as one JSON object.
std::string input_json(const Input& input);

class Sink;

// Renderings of a result, each its own writer, into a string or a sink.
std::string render_json(const Result& r);
std::string render_text(const Result& r);
std::string render_csv(const Result& r);
std::string render_svg(const Result& r);
// One self-contained HTML document: the tables, the warnings and the heat map.
std::string render_html(const Result& r);
void write_json(const Result& r, Sink& out);
void write_text(const Result& r, Sink& out);
void write_csv(const Result& r, Sink& out);
void write_html(const Result& r, Sink& out);
// The respondents' scale scores as CSV: their identifiers (or row
// numbers) first, then one column per group, an empty cell for no score.
void write_scores_csv(const Result& r, Sink& out);
// FORMAT: "json", "text", "csv", "html", "svg"; UsageError for any other.
void check_format(std::string_view format);
std::string render(const Result& r, std::string_view format);
void write(const Result& r, std::string_view format, Sink& out);

// A named numeric array of the result (docs/rules.md lists them), row-major.
struct Array {
    std::vector<double> data;
    std::int64_t rows = 0, cols = 0;
};
// The names of the arrays R has, in the JSON's order.
std::vector<std::string> array_names(const Result& r);
// False when the result has no array of that name.
bool result_array(const Result& r, std::string_view name, Array& out);
// The same array's shape into ROWS and COLS and, unless OUT is null, its
// entries into OUT (ROWS x COLS of them), by rows or BY_COLUMNS.
bool result_array(const Result& r, std::string_view name, double* out, bool by_columns, std::int64_t& rows,
                  std::int64_t& cols);

}  // namespace vorlan::analysis
