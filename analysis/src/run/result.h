// What an analysis found, as plain data: the writers (text, CSV, JSON, SVG)
// and the C API's accessors read it, and nothing in them computes a statistic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/model.h"
#include "options/groups.h"
#include "options/options.h"
#include "read/input.h"
#include "items/items.h"
#include "items/bootstrap.h"
#include "items/warnings.h"

namespace vorlan::analysis {

// What was analysed.
struct Source {
    std::string name;              // the file, or what the front end called its data
    InputKind kind = InputKind::cor;
    bool covariance = false;       // a covariance matrix (turned into correlations)
    char delimiter = ',';          // CSV only
    bool from_csv = false;
    std::int64_t respondents = 0;  // scores read, or "n" given for a matrix (0: unknown)
    std::int64_t min_pairwise = 0; // scores: the smallest pairwise count
    CorrelationKind correlation = CorrelationKind::pearson;  // scores: how they were correlated
    std::vector<std::string> names;
    std::vector<std::string> labels;  // the items' question texts, when the file had them
    std::vector<LeftOut> left_out;    // the file's columns that are not items, and why
};

// Per-group statistics beside the model's alpha and omega. The item
// analysis adds its figures here.
struct GroupStats {
    double raw_alpha = std::numeric_limits<double>::quiet_NaN();  // NaN: none (correlations in, or one item)
    GroupStatistics analysis;   // the item analysis: the group's figures and one row per item
    // The response frequencies as proportions (item scores only): the
    // scores counted, ascending (empty: none for the group); per item of the
    // group the share of each among its answers (empty: the item is not
    // counted) and the share of the group's respondents without an answer.
    std::vector<double> response_values;
    std::vector<std::vector<double>> response_share;
    std::vector<double> response_missing;
    bool has_score = false;     // scores kept: the respondents' mean scores below
    GroupScores::Score score;
    // Per coefficient (Coefficient's order): its interval, by the bootstrap
    // when one was asked for, else Feldt's of raw alpha (of alpha for a
    // correlation matrix) where the respondents are known.
    GroupIntervals intervals{};
};

// The bootstrap asked for: RESAMPLES 0 when none.
struct BootstrapRun {
    std::int64_t resamples = 0;
    std::uint64_t seed = default_seed;
    double level = default_level;
};

// The words before "correlated" in a description of scores: "" for the
// Pearson correlations, "polychoric-" or "tetrachoric-" for the others.
inline std::string ordinal_words(const Source& s)
{
    return s.correlation == CorrelationKind::pearson ? std::string() : std::string(correlation_name(s.correlation)) + "-";
}

// "Pearson", "Polychoric" or "Tetrachoric", for a title.
inline std::string correlation_title(const Source& s)
{
    switch (s.correlation) {
    case CorrelationKind::polychoric: return "Polychoric";
    case CorrelationKind::tetrachoric: return "Tetrachoric";
    default: return "Pearson";
    }
}

struct Result {
    Analysis analysis = Analysis::report;
    Source source;
    int index_base = 1;
    Naming naming;  // whose words the messages name options in

    // report and model
    std::vector<Group> groups;
    std::vector<std::size_t> shared;  // items in more than one group: then no model (model.fitted false)
    Model model;                      // after the iterations asked for; model.analysed is kept
    std::vector<GroupStats> group_stats;      // one per group
    std::vector<ItemDescriptives> descriptives;  // per item of the input (scores only; else empty)
    std::int64_t top = 10;                    // residuals listed in text
    // The respondents' scale scores, when asked for: respondents x groups,
    // row by row, NaN for no score; their identifiers (empty: none, they
    // are numbered) and the name of the identifiers' column.
    bool has_person_scores = false;
    std::vector<double> person_scores;
    std::vector<std::string> person_ids;
    std::string id_name;
    bool person_totals = false;  // sums, not means
    BootstrapRun bootstrap;

    // report and order: the chained order of all items (input positions)
    std::vector<std::size_t> order;
    std::vector<double> order_link;  // |r| of each item in ORDER with the one before (first: NaN)
    bool first_given = false;
    std::vector<std::size_t> reflected;  // order: the items whose signs were reversed

    // order: the matrix rearranged to ORDER; prop: the coefficients in input
    // order; correlate: the correlations. Order n, column-major.
    std::vector<double> matrix;
    std::int32_t ipow = 100;
    bool whole = false;

    std::vector<Warning> warnings;
    std::vector<std::string> notes;

    // Threads for writing a large matrix: 0 uses every core (the text is
    // the same for any number).
    int threads = 0;

    std::size_t n() const { return source.names.size(); }
};

}  // namespace vorlan::analysis
