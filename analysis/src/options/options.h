// The options of reading and of running an analysis, from one JSON object
// (the C API's and every front end's way of passing them). Unknown keys
// and values of the wrong kind are errors naming the key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "read/checks.h"
#include "read/input.h"
#include "options/groups.h"
#include "stats/polychoric.h"
#include "util/quote.h"

namespace vorlan::analysis {

// How the input is read.
struct InputOptions {
    InputKind kind = InputKind::automatic;  // "input": "auto", "cor", "scores"
    std::int64_t n = 0;                     // "n": respondents behind a matrix (0: not given)
    int threads = 0;                        // "threads": 0 for every core
    int index_base = 1;                     // "index_base": how positions are counted in messages
    // "correlation": "pearson", "polychoric" or "tetrachoric", for item scores
    CorrelationKind correlation = CorrelationKind::pearson;
    double correct = 0;                     // "correct": added to each empty cell of a pair's table
    bool correct_given = false;
    bool correction_given() const { return correct_given; }
    bool smooth = false;                    // "smooth": a matrix not positive definite made so
    nlohmann::json intake = nlohmann::json::object();  // the reader's own keys, passed on as given
    // "groups" and "reverse" given with the input, as for a run: the scale
    // scores are then formed while reading, so that a file too large to keep
    // has its scales' mean and sd (the run with the same groups takes them).
    // Their JSON object (the keys in the order given), or empty.
    std::string groups;
    Naming naming;                          // "front_end": whose words messages name options in
};

// How missing answers count in the respondents' scale scores.
enum class Impute { none, mean, median };

// The analyses: "report", "model", "order", "prop", "correlate".
enum class Analysis { report, model, order, prop, correlate };
const char* analysis_name(Analysis a);
// NAME as an analysis; UsageError otherwise.
Analysis parse_analysis(std::string_view name);

// How an analysis is run.
struct RunOptions {
    bool groups_given = false;
    std::optional<std::string> groups_text;  // "groups": the command's syntax
    std::vector<GroupEntry> groups;           // "groups": [{"name", "items", "reversed"}, ...] or {"name": [items]}
    std::optional<std::string> reverse_text;  // "reverse": "a,b,3" as the command takes it
    std::vector<ItemRef> reverse;             //            or an array of ItemRefs
    int niter = default_niter;               // "niter": 0 to max_niter
    std::int64_t top = 10;                   // "top": residuals listed in the text report
    std::optional<std::string> first_text;   // "first": a name or 1-based position in text
    std::optional<ItemRef> first;            //          or an ItemRef
    std::optional<std::string> reflect_text; // "reflect": "a,b,3" as the command takes it
    std::vector<ItemRef> reflect;            //            or an array of ItemRefs
    std::int32_t ipow = 100;                 // "power", in hundredths
    bool whole = false;                      // "whole"
    int threads = 0;                         // "threads"
    int index_base = -1;                     // "index_base"; -1: the input's
    // The respondents' scale scores (report and model): "scores" asks for
    // them; "total" sums instead of means; "impute" fills a missing answer
    // with the item's mean or median; "min_answers": fewer answers than this
    // leave the score empty (-1: the default, 1).
    bool scores = false;
    bool total = false;
    Impute impute = Impute::none;
    std::int64_t min_answers = -1;
    std::int64_t bootstrap = 0;              // "bootstrap": resamples for the intervals (0: none)
    std::optional<std::uint64_t> seed;       // "seed": of the resamples (bootstrap only)
    std::optional<double> level;             // "level": of the bootstrap intervals, in (0, 1)
    std::optional<Naming> naming;            // "front_end"; left out: the input's
};

// Parse TEXT (NULL or empty for {}). Throw UsageError or TypeError naming
// the key: an unknown key, a key given twice, or, for a run, a key that
// ANALYSIS does not use. "front_end" is read first, so that every error,
// these included, names options in that front end's words: a name
// ("api", "command", "r", "python", "js"), or {"name": ..., "labels":
// {key: label, ...}} for a host that names some options its own way (a
// page, by its fields' labels).
InputOptions parse_input_options(std::string_view text);
RunOptions parse_run_options(std::string_view text, Analysis analysis);

}  // namespace vorlan::analysis
