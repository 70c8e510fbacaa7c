/*
 * Turns what a front end holds (CSV text, a file, a data frame, a block of scores, a matrix or
 * saved summaries) into the one Input the analyses start from. Text, files and tables are read
 * into a Matrix, which finish_csv takes apart into the Input, turning covariances into
 * correlations and, when asked, scores into polychoric ones. Rows the reader does not keep pass
 * through sinks that are set up before the read and asked for their results only after it.
 * Summaries are read part by part, merged in the order of the paths and then finished through the
 * same finish_csv. Errors pick up the argument they came in by on the way out, and messages are
 * put in the front end's words last.
 */
#include "run/core.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <thread>
#include <type_traits>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "util/linalg.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "read/checks.h"
#include "stats/correlate.h"
#include "stats/polychoric.h"
#include "items/warnings.h"
#include "util/errors.h"
#include "util/pool.h"
#include "util/quote.h"
#include "options/intake.h"

namespace vorlan::analysis {

namespace {

// Items without names are named by their positions, counted as the front
// end counts them.
std::vector<std::string> names_or_positions(const std::vector<std::string>& names, std::size_t n, int base,
                                            const char* argument)
{
    if (!names.empty()) {
        if (names.size() != n)
            throw TypeError(fmt::format("{}: {} for {}", argument, counted(static_cast<long long>(names.size()), "name", "names"), counted(static_cast<long long>(n), "item", "items")), argument);
        // Maps each name to the place it was first seen, so that a repeat can name both places: a,
        // b, a counted from 1 reports items 1 and 3.
        std::unordered_map<std::string, std::size_t> seen;
        for (std::size_t i = 0; i < n; ++i) {
            if (names[i].empty())
                throw DataError(fmt::format("{}: item {} has an empty name", argument, i + base), argument);
            if (const auto [at, fresh] = seen.emplace(names[i], i); !fresh)
                throw DataError(fmt::format("{}: repeated item name {} (items {} and {})", argument, in_quotes(names[i]),
                                            at->second + base, i + base),
                                argument);
        }
        return names;
    }
    std::vector<std::string> out(n);
    // Three unnamed items become 1, 2, 3 when the front end counts from 1, and 0, 1, 2 when it
    // counts from 0.
    for (std::size_t i = 0; i < n; ++i) out[i] = std::to_string(i + static_cast<std::size_t>(base));
    return out;
}

// A covariance matrix becomes its correlations; the covariances are kept
// for raw alpha.
void standardise(Input& in)
{
    if (!in.m.covariance) return;
    // The copy has to be taken before r is overwritten, or the variances would be lost. The
    // covariance flag stays set afterwards, so input_json still calls the input covariances
    // although r now holds correlations.
    in.cov = in.m.r;
    in.m.r = standardised(in.cov, in.m.names.size());
    in.notes.push_back(
        "a covariance matrix: it is turned into correlations before the model, so alpha, omega, the composites, "
        "the loadings and the residuals are those of the correlations; raw_alpha comes from the covariances");
}

// The options of the polychoric and tetrachoric correlations, given with
// the Pearson correlations: an error naming the option.
void check_pearson(const InputOptions& options)
{
    // Both options act only in the later part of ordinal(), which Pearson correlations do not
    // reach, so giving them there is an error and not a setting without effect.
    if (options.correction_given())
        throw UsageError(option_name("correct") + ": for polychoric or tetrachoric correlations (give correlation too)", "correct");
    if (options.smooth)
        throw UsageError(option_name("smooth") + ": for polychoric or tetrachoric correlations (give correlation too)", "smooth");
}

// A list of pairs for a warning: the first few, then how many more.
std::string pair_list(const std::vector<std::pair<std::size_t, std::size_t>>& pairs,
                      const std::vector<std::string>& names, std::vector<std::string>& items)
{
    // ITEMS is filled along the way with each name once, in the order first met, and only from the
    // pairs listed. The pairs (a, b) and (a, c), when both are within the limit, give the items a,
    // b, c.
    std::string list;
    for (std::size_t k = 0; k < pairs.size() && k < pairs_named; ++k) {
        const auto [i, j] = pairs[k];
        list += fmt::format("{}{} and {}", k ? "; " : "", in_quotes(names[i]), in_quotes(names[j]));
        for (const std::size_t x : {i, j})
            if (std::find(items.begin(), items.end(), names[x]) == items.end()) items.push_back(names[x]);
    }
    if (pairs.size() > pairs_named) list += fmt::format(" and {} more pairs", pairs.size() - pairs_named);
    return list;
}

// The smallest eigenvalue of the correlations R of order N.
double smallest_eigenvalue(const std::vector<double>& r, std::size_t n)
{
    const auto order = static_cast<Eigen::Index>(n);
    // A view of R without a copy: R must hold n x n values and outlive the call.
    const Eigen::Map<const Eigen::MatrixXd> m(r.data(), order, order);
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(m, Eigen::EigenvaluesOnly);
    // Eigen sorts the eigenvalues in increasing order, so the first is the smallest. A failed
    // solve gives NaN, which the caller's negated comparison treats as not positive definite.
    return eigen.info() == Eigen::Success ? eigen.eigenvalues()[0] : std::numeric_limits<double>::quiet_NaN();
}

// The rows the reader does not keep, into the contingency tables of the
// polychoric correlations (memory of the items and their categories
// alone), and on to the next sink, when there is one.
class OrdinalSink : public RowSink {
public:
    OrdinalSink(unsigned threads, std::shared_ptr<RowSink> next) : threads_(threads), next_(std::move(next)) {}
    void start(const std::vector<std::string>& names) override
    {
        // The names are those of every column read, while the finished matrix may have fewer;
        // items() needs them to find the right tables later. The tables get their number of items
        // here, so start() has to come before any rows().
        names_ = names;
        tables_ = OrdinalTables(names.size());
        if (next_) next_->start(names);
    }
    void rows(const double* x, std::size_t count) override
    {
        tables_.add(x, count, threads_);
        if (next_) next_->rows(x, count);
    }
    // The tables of the items NAMES (among the columns read); none when
    // one is not among them.
    OrdinalTables items(const std::vector<std::string>& names) const
    {
        // Positions count the columns as they streamed past. With q1, q2, q3 read and q2 left out
        // at the end, asking for q1 and q3 gives the subset 0, 2.
        std::unordered_map<std::string, std::size_t> at;
        for (std::size_t i = 0; i < names_.size(); ++i) at.emplace(names_[i], i);
        std::vector<std::size_t> keep;
        for (const std::string& name : names) {
            const auto found = at.find(name);
            // One unknown name gives up the whole set: a shorter one would no longer line up with
            // the caller's names.
            if (found == at.end()) return OrdinalTables();
            keep.push_back(found->second);
        }
        return tables_.subset(keep);
    }

private:
    unsigned threads_;
    std::shared_ptr<RowSink> next_;
    std::vector<std::string> names_;
    OrdinalTables tables_;
};

// Item scores turned into their polychoric or tetrachoric correlations:
// the matrix every analysis starts from, with no covariances (nor raw
// figures) beside it, as for a correlation matrix.
void ordinal(Input& in, const std::string& name, const OrdinalSink* streamed)
{
    const InputOptions& o = in.options;
    // For Pearson correlations the matrix stays as the reader made it, and only the options that
    // do not belong to it are checked.
    if (o.correlation == CorrelationKind::pearson) return check_pearson(o);
    const char* kind = correlation_name(o.correlation);
    if (in.m.kind != InputKind::scores)
        throw UsageError(fmt::format("{}: {} correlations are of item scores; {} holds a matrix", option_name("correlation"), kind, name),
                         "correlation");
    const std::size_t n = in.m.names.size();
    const auto rows = static_cast<std::size_t>(in.m.respondents);
    const auto threads = static_cast<unsigned>(o.threads);
    // The tables of the kept scores, or those formed of the rows as they
    // streamed past (the items that stay among the columns read).
    OrdinalTables tables;
    // The kept scores serve only when they are complete: 200 respondents on 10 items must be 2000
    // values. An empty vector fails this test and leaves the tables formed while streaming, if
    // there were any.
    if (in.scores.size() == rows * n) {
        tables = OrdinalTables(n);
        tables.add(in.scores.data(), rows, threads);
    } else if (streamed != nullptr && in.m.streamed) {
        tables = streamed->items(in.m.names);
    }
    // Tables that do not cover exactly these items and all the respondents are refused here, so
    // that no correlation is estimated from part of the data. A summary whose rows were not kept
    // ends up here too.
    if (tables.items() != n || tables.rows() != in.m.respondents)
        throw DataError(fmt::format("{}: {} correlations are estimated from the scores themselves, which this input "
                                    "does not carry (a summary of scores holds their sums alone)",
                                    name, kind),
                        "correlation");
    OrdinalResult result;
    // Trouble with an item comes back as a value, not an exception, so that the messages below can
    // name the item. Its index counts the items of in.m.names, whose order the tables follow.
    const OrdinalProblem problem = ordinal_correlations(tables, o.correlation, o.correct, threads, result);
    // Nothing below reads the tables, so their contents are dropped before the eigenvalue work.
    tables = OrdinalTables();
    const auto item = static_cast<std::int64_t>(problem.item);
    switch (problem.kind) {
    case OrdinalProblem::none: break;
    case OrdinalProblem::too_many:
        throw at(DataError(fmt::format("{}: item {} has {} distinct scores; polychoric correlations take items of "
                                       "at most {} categories",
                                       name, in_quotes(in.m.names[problem.item]), problem.categories, max_categories),
                           "correlation"),
                 item);
    case OrdinalProblem::not_binary:
        throw at(DataError(fmt::format("{}: item {} has {} distinct scores; tetrachoric correlations take items of "
                                       "two (polychoric ones take up to {})",
                                       name, in_quotes(in.m.names[problem.item]), problem.categories, max_categories),
                           "correlation"),
                 item);
    }
    // The Pearson correlations are replaced as a whole. A gap is then marked in both triangles of
    // the column-major matrix: with 4 items, the pair 1 and 3 sets r[13] (1 + 3 * 4) and r[7] (3 +
    // 1 * 4).
    in.m.r = std::move(result.r);
    // The pairs the Pearson path found too few respondents for have no
    // correlation here either.
    for (const PairGap& g : in.m.gaps)
        in.m.r[g.item + g.other * n] = in.m.r[g.other + g.item * n] = std::numeric_limits<double>::quiet_NaN();
    // These covariances belong to the Pearson figures that were just replaced; left in place, they
    // would give raw figures that do not go with r.
    in.cov.clear();
    in.notes.push_back(fmt::format(
        "{} correlations: each item's thresholds from its own answers, each pair's correlation by maximum "
        "likelihood over the respondents who answered both{}; every figure comes from them, so there is no raw "
        "alpha and no figure of the raw scores",
        kind, o.correct > 0 ? fmt::format(", {} added to each empty cell of its table", o.correct) : std::string()));
    if (!result.empty.empty()) {
        Warning w{"empty_category", "", {}, {}};
        // The call also fills w.items, so it comes before the warning is moved into the input. The
        // message suggests the correct option only when no correction was in use.
        const std::string list = pair_list(result.empty, in.m.names, w.items);
        w.message = fmt::format("{} {} a table with an empty row or column (a category of one item that no "
                                "respondent of the other chose): the {} correlation rests on fewer categories{}: {}",
                                result.empty.size() == 1 ? "a pair has" : fmt::format("{} pairs have", result.empty.size()),
                                result.empty.size() == 1 ? "" : "each", kind,
                                o.correct > 0 ? "" : " (correct adds to empty cells)", list);
        in.warnings.push_back(std::move(w));
    }
    // An estimate at +1 or -1 stays in the matrix as it is; the warning only says which pairs it
    // concerns.
    if (!result.bounded.empty()) {
        Warning w{"boundary_estimate", "", {}, {}};
        const std::string list = pair_list(result.bounded, in.m.names, w.items);
        w.message = fmt::format("{} {} correlation whose likelihood rises up to +1 or -1, taken as that bound (a "
                                "table with empty cells off the diagonal{}): {}",
                                result.bounded.size() == 1 ? "a pair has a" : fmt::format("{} pairs have a", result.bounded.size()),
                                kind, o.correct > 0 ? "" : "; correct adds to empty cells", list);
        in.warnings.push_back(std::move(w));
    }
    // A gap leaves NaN in r, and such a matrix has no usable eigenvalues, so 1.0 stands in and the
    // check below is passed over.
    const double smallest = in.m.gaps.empty() ? smallest_eigenvalue(in.m.r, n) : 1.0;
    // The comparison is negated so that NaN also enters the branch. A smallest eigenvalue of
    // exactly 0 enters as well, being below epsilon (about 2.2e-16), while one of 1e-10 does not.
    if (!(smallest >= std::numeric_limits<double>::epsilon())) {
        // Smoothing is tried only when it was asked for. The warning is given either way, and its
        // text says whether the matrix was smoothed; a smoothing that did not succeed gets the
        // same wording as none.
        const bool smoothed = o.smooth && smooth_correlations(in.m.r, n);
        in.warnings.push_back(
            {"not_psd",
             fmt::format("the {} correlations are not positive definite (smallest eigenvalue {:.6g}), as correlations "
                         "estimated pair by pair can be: {}",
                         kind, smallest,
                         smoothed ? "smoothed into the nearest positive definite correlation matrix by the eigenvalue "
                                    "fix (eigenvalues below 1e-12 set to 1e-10, rescaled to sum to the number of items, "
                                    "and the rebuilt matrix scaled to a unit diagonal)"
                                  : "alpha, omega and the figures built on them are approximate (smooth makes the "
                                    "matrix positive definite)"),
             {},
             {}});
    }
}

// STREAMED is the sink that saw the rows go by during the read. Tables and summaries come without
// one, so their polychoric correlations need the scores kept in the matrix. The vectors are moved
// into the Input first, because ordinal() reads in.scores and clears in.cov there and not in the
// matrix.
Input finish_csv(Matrix m, const std::string& name, const InputOptions& options,
                 const OrdinalSink* streamed = nullptr)
{
    Input in;
    in.m = std::move(m);
    in.source = name;
    in.from_csv = true;
    in.options = options;
    // From here on the covariances, counts, descriptives, scores and identifiers belong to the
    // Input; the matrix's own vectors have been moved from and must not be read again.
    in.cov = std::move(in.m.cov);
    in.pair_counts = std::move(in.m.counts);
    in.descriptives = std::move(in.m.item_stats);
    in.scores = std::move(in.m.scores);
    in.ids = std::move(in.m.ids);
    in.id_name = std::move(in.m.id_name);
    // The check sees r as it was read, before it is standardised or replaced. The last argument
    // says whether some pairs have no correlation, which stand in r as NaN.
    check_matrix(in.m.names, in.m.r, name, !in.m.gaps.empty());
    if (!in.m.why.empty()) in.notes.push_back(in.m.why);
    // What the reader noticed: its warnings among the input's warnings.
    for (const Note& note : in.m.notes) {
        // A warning keeps its kind and the columns concerned; a plain note keeps its text alone.
        if (note.warning) in.warnings.push_back({note.kind, note.message, note.items, {}});
        else in.notes.push_back(note.message);
    }
    standardise(in);
    // Covariances exist only for a matrix input and polychoric correlations only for scores, so at
    // most one of the two steps changes r; a matrix asked for polychoric correlations fails in
    // ordinal().
    ordinal(in, name, streamed);
    // n is the respondents behind a matrix; item scores count their own.
    if (in.m.kind == InputKind::scores && options.n > 0)
        in.warnings.push_back({"n_ignored",
                               fmt::format("n: {} respondents given for item scores, which count their own ({}): "
                                           "n is used only for a correlation or covariance matrix",
                                           options.n, in.m.respondents),
                               {},
                               {}});
    return in;
}

}  // namespace

namespace {

// F(), its errors naming ARGUMENT when they name no option of their own;
// an Input it makes names ARGUMENT as the one its data came in by.
template <class F>
auto naming(const char* argument, F&& f)
{
    try {
        // Decided at compile time, so the same wrapper also serves functions that return a
        // ScoresSummary, which takes the other branch.
        if constexpr (std::is_same_v<decltype(f()), Input>) {
            Input in = f();
            in.argument = argument;
            return in;
        } else {
            return f();
        }
    } catch (Error& e) {
        // The first name given stays: an error about correlation keeps that name, and one without
        // a name gets, say, path. The bare throw sends on the same object with its full type,
        // which throwing e anew would cut down to Error.
        if (e.argument.empty()) e.argument = argument;
        throw;
    }
}

}  // namespace

namespace {

// The rows not kept, into the scale scores of the groups given with the input.
class ScoreSink : public RowSink {
public:
    // The options' text is parsed once, before any row is read; the groups themselves can be
    // resolved only in start(), when the names of the columns are known.
    explicit ScoreSink(const std::string& groups) : options_(parse_run_options(groups, Analysis::model)) {}
    void start(const std::vector<std::string>& names) override
    {
        formed_->names = names;
        // Groups that do not resolve do not stop the reading: scores stays unset, and rows() then
        // passes over every block.
        try {
            const ItemNames items(formed_->names);
            formed_->groups = run_groups(options_, items);
        } catch (const Error&) {
            // The run says what is wrong with them.
            return;
        }
        std::vector<std::vector<std::size_t>> members;
        std::vector<std::vector<bool>> reversed;
        // The two lists run in parallel: entry k of each belongs to group k.
        for (const Group& g : formed_->groups) members.push_back(g.items), reversed.push_back(g.reversed);
        formed_->scores.emplace(std::move(members), std::move(reversed));
        // The number of values per row, by which rows() steps through a block; all columns read
        // count, including any that are left out later.
        n_ = names.size();
    }
    void rows(const double* x, std::size_t count) override
    {
        if (!formed_->scores) return;
        // The rows lie end to end: with 3 items, row 2 starts at x + 6.
        for (std::size_t r = 0; r < count; ++r) formed_->scores->add(x + r * n_);
    }
    // The result is shared, not copied, so it outlives the sink, and a change made through the
    // returned pointer is seen by all who hold it.
    std::shared_ptr<FormedScores> formed() const { return formed_; }

private:
    RunOptions options_;
    std::shared_ptr<FormedScores> formed_ = std::make_shared<FormedScores>();
    std::size_t n_ = 0;
};

// The reader's options, with a sink for the scale scores when the input
// has groups, and one for the tables of polychoric correlations: their
// scores are kept only as far as any input's are, and past that only the
// tables grow.
IntakeOptions intake_with(const InputOptions& options, std::shared_ptr<ScoreSink>& sink,
                          std::shared_ptr<OrdinalSink>& tables)
{
    IntakeOptions o = intake_options(options);
    if (!options.groups.empty()) {
        // Groups are passed on only through this sink; without groups SINK stays null, which
        // callers take to mean that there are no scale scores.
        sink = std::make_shared<ScoreSink>(options.groups);
        o.sink = sink;
    }
    if (options.correlation != CorrelationKind::pearson) {
        o.keep_all = false;
        // The reader knows a single sink, so the two are chained: the tables take each block first
        // and hand it on to the scale scores. Setting o.sink without passing on the earlier one
        // would cut the groups off from the rows.
        tables = std::make_shared<OrdinalSink>(o.threads, o.sink);
        o.sink = tables;
    }
    return o;
}

Input with_formed(Input in, const std::shared_ptr<ScoreSink>& sink)
{
    // Only a streamed input takes its scale scores from the sink. Otherwise the rows were kept,
    // and the scores in the input serve instead.
    if (sink && in.m.streamed) in.formed = sink->formed();
    return in;
}


Input read_csv_unnamed(std::string_view data, const std::string& name, const InputOptions& options, const Progress& progress)
{
    return naming("data", [&] {
        std::shared_ptr<ScoreSink> sink;
        std::shared_ptr<OrdinalSink> tables;
        const IntakeOptions intake = intake_with(options, sink, tables);
        // tables.get() is only an address, so it does not matter whether it is taken before or
        // after the read: the read is complete when finish_csv starts. The shared pointers above
        // keep both sinks alive until the input is finished.
        return with_formed(finish_csv(read_input_data(data, name, intake, progress), name, options, tables.get()), sink);
    });
}

Input read_file_unnamed(const std::string& path, const InputOptions& options, const Progress& progress, bool ids,
                bool keep_all)
{
    return naming("path", [&] {
        std::shared_ptr<ScoreSink> sink;
        std::shared_ptr<OrdinalSink> tables;
        IntakeOptions intake = intake_with(options, sink, tables);
        intake.ids = ids;
        // Applied after intake_with(), so a caller that needs every score overrides the false set
        // there for polychoric correlations; ordinal() then finds the kept scores complete and
        // works from them.
        intake.keep_all = intake.keep_all || keep_all;
        return with_formed(finish_csv(read_input(path, intake, progress), path, options, tables.get()), sink);
    });
}


// TABLE read by the rules of a CSV file; errors of the data name ARGUMENT.
Input table_input(const Table& table, const std::string& name, const InputOptions& options, const char* argument)
{
    // The data are the host's, in memory: every score is kept.
    IntakeOptions intake = intake_options(options);
    // With every score in memory no streamed tables are needed, which is why finish_csv is called
    // without a sink below.
    intake.keep_all = true;
    // A table without rows is said to be one: it has no header line
    // to count from, as a CSV text has.
    if (table.rows == 0)
        throw DataError(fmt::format("{}: {}", name, table.columns.empty() ? "no columns and no rows" : "no rows"),
                        argument);
    Input in = naming(argument, [&] {
        return finish_csv(read_input_table(table, name, intake, options.index_base), name, options);
    });
    // finish_csv has set this to true. A table has no delimiter of its own, and input_json reports
    // one only when the flag is set.
    in.from_csv = false;
    return in;
}


// X is column-major: the score of respondent i on item j is x[i + j * rows].
Input from_scores_unnamed(const double* x, std::int64_t rows, std::int64_t cols, const std::vector<std::string>& names,
                  const InputOptions& options)
{
    if (cols < 1) throw TypeError(fmt::format("scores: {} items; at least one is needed", cols), "scores");
    if (rows < 0) throw TypeError(fmt::format("scores: {} respondents", rows), "scores");
    // Dividing tests the product without forming it: rows * cols fits just when rows is at most
    // the maximum divided by cols. The check on cols above rules out a division by zero.
    if (cols > std::numeric_limits<std::int32_t>::max() || rows > std::numeric_limits<std::int64_t>::max() / cols)
        throw TypeError(fmt::format("scores: {} respondents by {} items is more than can be held", rows, cols),
                        "scores");
    // With no rows a null pointer is let through; table_input() then refuses the table for having
    // no rows.
    if (rows > 0 && x == nullptr) throw TypeError("scores: no data (a null pointer)", "scores");
    if (options.kind == InputKind::cor)
        throw UsageError(option_name("input") + ": 'cor' for item scores (give them as a matrix instead)", "input");
    const std::size_t n = static_cast<std::size_t>(cols), m = static_cast<std::size_t>(rows);
    // A table of numbers, read by the rules of every input: constant and
    // empty items left out with a note, missing codes, the warnings.
    Table table;
    table.rows = rows;
    table.columns.resize(n);
    const std::vector<std::string> item_names = names_or_positions(names, n, options.index_base, "scores");
    for (std::size_t j = 0; j < n; ++j) {
        Column& c = table.columns[j];
        c.name = item_names[j];
        c.named = true;
        // Item j is the run of m values from x + j * m: with 200 respondents, item 2 takes the
        // values 400 to 599. The table owns its copy, so X is not needed once the loop ends.
        c.numbers.assign(x + j * m, x + (j + 1) * m);
        c.missing.resize(m);
        for (std::size_t row = 0; row < m; ++row) {
            const double v = c.numbers[row];
            // Infinities are refused here, where item and respondent are at hand. The message
            // counts respondents from the front end's base, while the position attached to the
            // error counts from 0.
            if (std::isinf(v))
                throw at(TypeError(fmt::format("scores: the score of respondent {} on item {} is {}, not a finite "
                                               "number (NaN marks a missing score)",
                                               row + static_cast<std::size_t>(options.index_base),
                                               in_quotes(item_names[j]), v),
                                   "scores"),
                         static_cast<std::int64_t>(j), static_cast<std::int64_t>(row));
            c.missing[row] = std::isnan(v);
        }
    }
    InputOptions scores = options;
    // The kind is settled before the reader sees the table, so it cannot take the numbers for a
    // correlation matrix. The caller's own options are put back once the read is done.
    scores.kind = InputKind::scores;
    Input in = table_input(table, "scores", scores, "scores");
    in.options = options;
    in.host_positions = true;
    return in;
}

Input read_table_unnamed(const Table& table, const std::string& name, const InputOptions& options)
{
    Input in = table_input(table, name, options, "data");
    in.host_positions = true;
    // Row names are column 0 of the table's CSV text, so with them every item's column there is
    // one higher than in the caller's table: the first data column is column 1.
    in.position_shift = table.row_names.empty() ? 0 : 1;
    return in;
}

Input from_matrix_unnamed(const double* r, std::int64_t n, const std::vector<std::string>& names,
                  const InputOptions& options)
{
    if (n < 1) throw TypeError(fmt::format("r: order {}; at least one item is needed", n), "r");
    // This bound also keeps order * order below 2^62, so the size of the copy below cannot
    // overflow 64 bits.
    if (n > std::numeric_limits<std::int32_t>::max())
        throw TypeError(fmt::format("r: order {} is more than can be held", n), "r");
    if (r == nullptr) throw TypeError("r: no data (a null pointer)", "r");
    if (options.kind == InputKind::scores)
        throw UsageError(option_name("input") + ": 'scores' for a matrix (give item scores with their own function)", "input");
    if (options.correlation != CorrelationKind::pearson)
        throw UsageError(fmt::format("{}: {} correlations are of item scores, not of a matrix",
                                     option_name("correlation"), correlation_name(options.correlation)),
                         "correlation");
    // This route does not pass through ordinal(), so the options meant for polychoric correlations
    // are refused here.
    check_pearson(options);
    const std::size_t order = static_cast<std::size_t>(n);
    Input in;
    in.source = "matrix";
    in.argument = "r";
    in.options = options;
    in.m.names = names_or_positions(names, order, options.index_base, "r");
    in.m.kind = InputKind::cor;
    in.m.r.assign(r, r + order * order);
    // A matrix cannot tell how many respondents are behind it, so the count is the n option, 0
    // when it is not known.
    in.m.respondents = options.n;
    // Bad entries are reported through the callback, which throws with the row and column, counted
    // from 0. The result says whether this is a covariance matrix, and it must be stored before
    // standardise(), which does nothing without it.
    in.m.covariance = check_square(in.m.r, order, in.m.names, [&](std::size_t i, std::size_t j, const std::string& why) {
        throw at(DataError("r: " + why, "r"),
                 static_cast<std::int64_t>(i), static_cast<std::int64_t>(j));
    });
    standardise(in);
    return in;
}

// INPUT with its messages naming options in the words of the front end
// that reads it.
template <class F>
Input named_input(const InputOptions& options, F&& read)
{
    Input in = in_words(options.naming, read);
    // Warnings and notes are reworded only once the read has succeeded, so the code beneath can
    // name options without knowing which front end asked.
    for (Warning& w : in.warnings) w.message = named(w.message, options.naming);
    for (std::string& note : in.notes) note = named(note, options.naming);
    return in;
}

}  // namespace

Input read_csv(std::string_view data, const std::string& name, const InputOptions& options, const Progress& progress)
{
    return named_input(options, [&] { return read_csv_unnamed(data, name, options, progress); });
}

Input read_file(const std::string& path, const InputOptions& options, const Progress& progress, bool ids,
                bool keep_all)
{
    return named_input(options, [&] { return read_file_unnamed(path, options, progress, ids, keep_all); });
}

Input from_scores(const double* x, std::int64_t rows, std::int64_t cols, const std::vector<std::string>& names,
                  const InputOptions& options)
{
    return named_input(options, [&] { return from_scores_unnamed(x, rows, cols, names, options); });
}

Input read_table(const Table& table, const std::string& name, const InputOptions& options)
{
    return named_input(options, [&] { return read_table_unnamed(table, name, options); });
}

Input from_matrix(const double* r, std::int64_t n, const std::vector<std::string>& names,
                  const InputOptions& options)
{
    return named_input(options, [&] { return from_matrix_unnamed(r, n, names, options); });
}

bool is_summary_file(const std::string& path)
{
    // Bytes taken from the standard input to look at them would be missing for the reader, so it
    // counts as data.
    if (path == "-") return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    // A file that cannot be opened counts as no summary, which leaves the error to the reader that
    // tries it next. A file shorter than 8 bytes is no summary either.
    if (!file) return false;
    char head[8];
    return std::fread(head, 1, sizeof head, file.get()) == sizeof head && looks_like_summary({head, sizeof head});
}

namespace {

// The summary that SUMMARIZE makes with INTAKE, carrying the sums of the
// scale scores of the groups given with OPTIONS over every row: the rows
// past those kept go to the groups as they are read, the kept ones at the
// end (the sums do not depend on the order).
template <class F>
ScoresSummary with_groups(const InputOptions& options, IntakeOptions intake, F summarize)
{
    std::shared_ptr<ScoreSink> sink;
    if (!options.groups.empty()) {
        sink = std::make_shared<ScoreSink>(options.groups);
        intake.sink = sink;
    }
    ScoresSummary s = summarize(intake);
    if (!sink) return s;
    // The text of the groups is kept even when they do not resolve, so a summary can have groups
    // without scale scores.
    s.groups = options.groups;
    const std::shared_ptr<FormedScores> formed = sink->formed();
    // Sums are carried only when they cover every row, which takes either rows that all went
    // through the sink or rows that are all still kept.
    if (!formed->scores || !(s.streamed || s.keeping)) return s;
    if (!s.streamed) {
        const std::size_t n = s.names.size();
        // Streamed rows were added as they were read, so only kept ones are added here; doing both
        // would count respondents twice.
        for (std::int64_t r = 0; r < s.kept_rows; ++r) formed->scores->add(s.kept.data() + static_cast<std::size_t>(r) * n);
    }
    s.scale = std::make_unique<GroupScores>(std::move(*formed->scores));
    // The scores have been moved out of an object the sink still shares, so the emptied remainder
    // is removed and nothing can take it for a result.
    formed->scores.reset();
    return s;
}

// The scale scores a summary carries, for the input it is finished into
// (null when it carries none, or its groups no longer resolve).
std::shared_ptr<const FormedScores> summary_scores(ScoresSummary& s)
{
    if (!s.scale) return nullptr;
    auto formed = std::make_shared<FormedScores>();
    formed->names = s.names;
    try {
        const ItemNames items(formed->names);
        // The groups are resolved again from their text, against the names of all the columns the
        // summary has, including any that finishing will leave out.
        formed->groups = run_groups(parse_run_options(s.groups, Analysis::model), items);
    } catch (const Error&) {
        return nullptr;
    }
    // The sums are moved, not copied: after this the summary carries none.
    formed->scores.emplace(std::move(*s.scale));
    s.scale.reset();
    return formed;
}

// A summary finished into an input, with its scale scores.
Input finished(ScoresSummary&& s, const std::string& name, const InputOptions& options)
{
    // This has to come first, because finish_summary() uses the summary up, names and groups
    // included.
    std::shared_ptr<const FormedScores> formed = summary_scores(s);
    Input in = finish_csv(finish_summary(std::move(s)), name, options);
    in.formed = std::move(formed);
    return in;
}

}  // namespace

ScoresSummary summarize_csv(std::string_view data, const std::string& name, const InputOptions& options)
{
    return naming("data", [&] {
        return with_groups(options, intake_options(options),
                           [&](const IntakeOptions& intake) { return summarize_input_data(data, name, intake); });
    });
}

ScoresSummary summarize_table(const Table& table, const std::string& name, const InputOptions& options)
{
    return naming("data", [&] {
        return with_groups(options, intake_options(options), [&](const IntakeOptions& intake) {
            return summarize_input_table(table, name, intake, options.index_base);
        });
    });
}

namespace {

void check_intake(const ScoresSummary& s, const IntakeOptions& intake, const std::string& label)
{
    const std::string asked = intake_key(intake);
    // Options left at their defaults go with any summary; others must match exactly what it was
    // read with. For a summary read with the missing code -99, giving no codes or -99 passes, and
    // giving -9 is an error.
    if (asked != intake_key(IntakeOptions{}) && asked != s.intake)
        throw UsageError(label + ": a summary read with other intake options than those given (missing, na, items, "
                                  "exclude, skip_rows, recode or input): give none, or the same",
                         "input");
}

ScoresSummary summary_file(const std::string& path, const IntakeOptions& intake)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) throw IoError(path + ": cannot open", "path");
    // The parentheses around the first iterator are needed: without them the line would declare a
    // function instead of a string.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw IoError(path + ": cannot read", "path");
    ScoresSummary s = load_summary(bytes, path, intake.threads);
    // Checked as each file is loaded, so an error names that file and not the merged data.
    check_intake(s, intake, path);
    return s;
}

}  // namespace

std::int64_t summary_rows(const ScoresSummary& summary) { return summary.sums ? summary.sums->rows() : 0; }

void check_summary_options(const ScoresSummary& summary, const InputOptions& options)
{
    check_intake(summary, intake_options(options), summary.name);
}

ScoresSummary summarize_files(const std::vector<std::string>& paths, const InputOptions& options)
{
    return naming("path", [&] {
        if (paths.empty()) throw UsageError("path: no files given", "path");
        const IntakeOptions intake = intake_options(options);
        const std::size_t parts = paths.size();
        // hardware_concurrency() may return 0 when the number is not known, and the division below
        // needs at least 1.
        const unsigned cores = intake.threads != 0 ? intake.threads : std::max(1u, std::thread::hardware_concurrency());
        const auto workers = static_cast<unsigned>(std::min<std::size_t>(parts, cores));
        IntakeOptions each = intake;
        // The cores are shared out over the files read at once: 8 cores give 3 files 2 threads
        // each, one file all 8, and 20 files 1 thread each with 8 files at a time.
        each.threads = std::max(1u, cores / workers);
        // Each part has a slot of its own for its summary and for its error, so the workers write
        // to different elements and need no lock.
        std::vector<std::optional<ScoresSummary>> read(parts);
        std::vector<std::exception_ptr> failed(parts);
        const auto one = [&](std::size_t t) {
            try {
                read[t] = is_summary_file(paths[t]) ? summary_file(paths[t], each)
                                                    : with_groups(options, each, [&](const IntakeOptions& intake) {
                                                          return summarize_input(paths[t], intake);
                                                      });
            } catch (...) {
                // The error is stored so that it can be thrown again on the calling thread; one
                // bad file does not keep the others from being read.
                failed[t] = std::current_exception();
            }
        };
        if (workers > 1) {
            Pool pool(workers - 1);
            pool.run(parts, one);
        } else {
            for (std::size_t t = 0; t < parts; ++t) one(t);
        }
        // The errors are looked through in the order of the paths, so with several bad files the
        // first one given is reported, whichever thread failed first.
        for (const std::exception_ptr& e : failed)
            if (e) std::rethrow_exception(e);
        ScoresSummary s = std::move(*read[0]);
        for (std::size_t t = 1; t < parts; ++t) {
            // The merge runs on one thread in the order of the paths, whatever order the reads
            // ended in, so the rows kept and the rounding of the sums are the same from run to
            // run.
            merge_summary(s, std::move(*read[t]));
            // Each part is freed as soon as it is merged, so the memory falls as the result grows.
            read[t].reset();
        }
        // Three files starting with a.csv are called "a.csv and 2 more" in messages.
        if (parts > 1) s.name = fmt::format("{} and {} more", paths[0], parts - 1);
        return s;
    });
}

Input from_summary(ScoresSummary&& summary, const InputOptions& options)
{
    // The name and the origin are copied out first, because the summary is moved from inside the
    // call below.
    const std::string name = summary.name;
    const bool table = summary.from_table;
    Input in = named_input(options, [&] {
        return naming("data", [&] { return finished(std::move(summary), name, options); });
    });
    // finish_csv marks its input as CSV whatever it came from, so the summary's own origin is put
    // back here.
    in.from_csv = !table;
    return in;
}

Input read_files(const std::vector<std::string>& paths, const InputOptions& options, const Progress& progress,
                 bool ids, bool keep_all)
{
    // read_file() rewords its messages itself, so it is called outside named_input() and they are
    // reworded once. Only this route uses PROGRESS, IDS and KEEP_ALL; the one through summaries
    // takes none of them.
    if (paths.size() == 1 && !is_summary_file(paths[0])) return read_file(paths[0], options, progress, ids, keep_all);
    return named_input(options, [&] {
        ScoresSummary s = summarize_files(paths, options);
        const std::string name = s.name;
        return naming("path", [&] { return finished(std::move(s), name, options); });
    });
}

std::string input_json(const Input& in)
{
    // The ordered type writes the keys in the order they are set here.
    nlohmann::ordered_json j;
    const Matrix& m = in.m;
    j["source"] = in.source;
    j["kind"] = m.kind == InputKind::scores ? "scores" : m.covariance ? "covariances" : "correlations";
    j["items"] = m.names;
    if (m.kind == InputKind::scores) {
        j["respondents"] = m.respondents;
        j["smallest_pairwise_count"] = m.min_pairwise;
        if (in.options.correlation != CorrelationKind::pearson) j["correlation"] = correlation_name(in.options.correlation);
        // The missing scores of each item, as the header promises.
        if (in.descriptives.size() == m.names.size()) {
            // One count per item, in the order of the items above.
            nlohmann::ordered_json missing = nlohmann::ordered_json::array();
            for (const ItemDescriptives& d : in.descriptives) missing.push_back(d.missing);
            j["missing"] = missing;
        }
    } else if (in.options.n > 0)
        j["respondents"] = in.options.n;
    // Made into a string of one character, since a bare char would be written as a number.
    if (in.from_csv) j["delimiter"] = std::string(1, m.delimiter);
    if (!m.labels.empty()) j["labels"] = m.labels;
    nlohmann::ordered_json left_out = nlohmann::ordered_json::array();
    for (const LeftOut& l : m.left_out)
        left_out.push_back({{"name", l.name}, {"column", l.column}, {"reason", l.reason}, {"why", l.why}});
    j["left_out"] = left_out;
    j["notes"] = in.notes;
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    for (const Warning& w : in.warnings)
        warnings.push_back({{"kind", w.kind}, {"message", w.message}, {"items", w.items}, {"groups", w.groups}});
    j["warnings"] = warnings;
    // Names and labels come from the user's data and may not be valid UTF-8; the replace handler
    // writes a substitute character for bad bytes where the default would throw. The -1 puts
    // everything on one line.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vorlan::analysis
