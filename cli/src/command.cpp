#include "command.h"

#include <optional>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <cstdlib>

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "read/checks.h"
#include "run/core.h"
#include "stats/correlate.h"
#include "util/errors.h"
#include "outfile.h"
#include "write/sink.h"
#include "write/text.h"

namespace vorlan::cli {

using namespace vorlan::analysis;

namespace {

const std::string niter_help = fmt::format(
    "Communality iterations of the multiple-group method, 0 to {} (default {}). Each pass replaces "
    "every item's diagonal by its communality from the previous pass; on the bundled 24 ability tests the "
    "omegas settle to four decimals within ten passes (5 and 10 differ by up to 4e-4, 10 and 25 by less "
    "than 1e-4). 0 keeps the diagonal as given; omega is then computed from it.",
    max_niter, default_niter);

struct Common {
    std::vector<std::string> files;
    std::string file;  // the files as named in messages
    std::string input = "auto";
    std::string format = "text";
    std::string output = "-";
    std::string svg;
    std::string html;  // report and model only
    unsigned threads = 0;
    // What to read and how (the intake options); empty: the default.
    std::string missing, na, items, exclude, recode, long_form;
    std::int64_t skip_rows = 0, n = 0;
    // How item scores are correlated.
    std::string correlation = "pearson";
    double correct = -1;  // -1: not given
    bool smooth = false;
};

void add_common(CLI::App* sub, Common& c, const char* default_format = "text")
{
    c.format = default_format;
    sub->add_option("FILE", c.files,
                    "CSV with a header row of item names: a correlation or covariance matrix (with or without a "
                    "first column of row names) or item scores, one row per respondent. Several files of item "
                    "scores with the same header are read in parallel as one data set; a summary written by "
                    "`vorlan summarize` (.vsum) is read as the rows it summarises")
        ->required();
    sub->add_option("--input", c.input,
                    "What FILE holds: cor (a correlation or covariance matrix), scores (item scores) or auto "
                    "(decide from the file and say why on standard error)")
        ->capture_default_str();
    sub->add_option("--format", c.format,
                    "Output: text (an aligned, labelled report), json (one object), csv, html (one self-contained page), or "
                    "svg (the heat map)")
        ->capture_default_str();
    sub->add_option("-o,--output", c.output, "Write the report to this file instead of standard output");
    sub->add_option("--svg", c.svg, "Also write a heat map of the matrix to this SVG file");
    sub->add_option("--threads", c.threads,
                    "Threads for the correlations of item scores: 0 (the default) uses one for a small input "
                    "and more, up to every core, as the work grows; the results are the same to the last bit for "
                    "any number")
        ->check(CLI::Range(0u, 1024u));
    sub->add_option("--missing", c.missing,
                    "Values that mean no answer in every item, comma-separated (such as -99,999)");
    sub->add_option("--na", c.na,
                    "The texts read as missing, comma-separated, replacing the default list NA,N/A,#N/A,NaN,null,"
                    "NULL,.,- (an empty field is always missing)");
    sub->add_option("--items", c.items,
                    "Read only these columns as items: names, 1-based column positions of the file, or ranges "
                    "of either (q1-q12,15-20)");
    sub->add_option("--exclude", c.exclude, "Leave these columns out (names, positions or ranges, as for --items)");
    sub->add_option("--skip-rows", c.skip_rows, "Lines to pass over before the header row (a preamble)")
        ->check(CLI::NonNegativeNumber);
    sub->add_option("--recode", c.recode,
                    "Scores for text answers: 'Strongly disagree=1,Disagree=2,...' (case and surrounding blanks "
                    "ignored); any other text in an item is an error");
    sub->add_option("--long", c.long_form,
                    "Long form: FILE has one row per answer, in any order, and these are the columns of the "
                    "person, the item and the score (PERSON,ITEM,SCORE); an absent row is a missing answer");
    sub->add_option("--n", c.n, "Respondents behind a correlation or covariance matrix input")
        ->check(CLI::PositiveNumber);
    sub->add_option("--correlation", c.correlation,
                    "How item scores are correlated: pearson, polychoric (ordinal items of up to 10 categories) or "
                    "tetrachoric (items of two); every figure then comes from that matrix")
        ->capture_default_str();
    sub->add_option("--correct", c.correct,
                    "With polychoric or tetrachoric correlations: added to each empty cell of a pair's table, 0 to 1 "
                    "(default 0, none)");
    sub->add_flag("--smooth", c.smooth,
                  "With polychoric or tetrachoric correlations: a matrix that is not positive definite is replaced "
                  "by the nearest one by the eigenvalue fix");
}

// The intake flags as the core's options, in the command's text forms.
void add_intake(nlohmann::json& options, const Common& c)
{
    if (!c.missing.empty()) options["missing"] = c.missing;
    if (!c.na.empty()) options["na"] = c.na;
    if (!c.items.empty()) options["items"] = c.items;
    if (!c.exclude.empty()) options["exclude"] = c.exclude;
    if (!c.recode.empty()) options["recode"] = c.recode;
    if (!c.long_form.empty()) options["long"] = c.long_form;
    if (c.skip_rows > 0) options["skip_rows"] = c.skip_rows;
    if (c.n > 0) options["n"] = c.n;
    if (c.correlation != "pearson") options["correlation"] = c.correlation;
    if (c.correct >= 0) options["correct"] = c.correct;
    if (c.smooth) options["smooth"] = true;
}


// A progress line on standard error while a read takes more than a second,
// when standard error is a terminal.
class ProgressLine {
public:
    explicit ProgressLine(std::string what) : what_(std::move(what)), tty_(::isatty(2) == 1) {}
    ~ProgressLine() { clear(); }
    Progress callback()
    {
        if (!tty_) return {};
        return [this](std::uint64_t done, std::uint64_t total) { update(done, total); };
    }
    void clear()
    {
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

private:
    void update(std::uint64_t done, std::uint64_t total)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        shown_ = true;
        if (total > 0)
            fmt::print(stderr, "\rvorlan: reading {}: {:3}% ({} of {} MB)\033[K", what_, done * 100 / total,
                       done >> 20, total >> 20);
        else
            fmt::print(stderr, "\rvorlan: reading {}: {} MB\033[K", what_, done >> 20);
        std::fflush(stderr);
    }
    std::string what_;
    bool tty_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_{};
};

// The input, read and checked by the core, with what auto decided said on
// stderr. GROUPS (when not empty) go with it, so that the scale scores of a
// file too large to keep are formed as it is read; IDS keeps the
// respondents' identifiers and KEEP_ALL every score.
Input load(const Common& c, const std::string& groups = {}, bool ids = false, bool keep_all = false)
{
    nlohmann::json options;
    options["front_end"] = "command";
    options["input"] = c.input;
    options["threads"] = c.threads;
    add_intake(options, c);
    if (!groups.empty()) options["groups"] = groups;
    Input in;
    {
        ProgressLine progress(c.file);
        in = read_files(c.files, parse_input_options(options.dump()), progress.callback(), ids, keep_all);
    }
    const Matrix& m = in.m;
    if (c.input == "auto")
        fmt::print(stderr, "vorlan: {}: {}; {}-delimited\n", c.file,
                   m.why.empty() ? (m.kind == InputKind::scores ? "item scores" : "a matrix") : m.why,
                   delimiter_name(m.delimiter));
    return in;
}

// The warnings on standard error, unless the text report on standard
// output shows them: the first few, then how many more and in which files,
// or every one when no file holds them. A report written to a file says
// how many warnings it holds and where.
// REPORT_LISTS: the report itself (text, JSON, HTML, the long CSV) lists them.
void tell_warnings(const Common& c, const Result& result, bool report_lists)
{
    const std::size_t all = result.warnings.size();
    const bool to_stdout = c.output == "-";
    if (all == 0 || (to_stdout && c.format == "text")) return;
    std::vector<std::string> where;
    if (report_lists) where.push_back(to_stdout ? "the report on standard output" : c.output);
    if (!c.html.empty()) where.push_back(c.html);
    std::string files;
    for (std::size_t k = 0; k < where.size(); ++k)
        files += (k == 0 ? "" : k + 1 == where.size() ? " and " : ", ") + where[k];
    constexpr std::size_t shown = 10;
    const std::size_t listed = where.empty() ? all : std::min(all, shown);
    for (std::size_t k = 0; k < listed; ++k)
        fmt::print(stderr, "vorlan: warning: {}\n", valid_utf8(result.warnings[k].message));
    if (listed < all)
        fmt::print(stderr, "vorlan: and {} more {} in {}\n", all - listed, all - listed == 1 ? "warning" : "warnings",
                   files);
    else if (!where.empty() && !to_stdout)
        fmt::print(stderr, "vorlan: {} written to {}\n", count(static_cast<long long>(all), "warning", "warnings"), files);
}

// Reads the input, runs the analysis with OPTIONS (the core's keys) and
// writes the heat map, then the report; the output files are created
// first, so that an unwritable path fails before any work.
int analyse(const Common& c, Analysis analysis, const nlohmann::json& options)
{
    if (!c.svg.empty() && c.svg == c.output) throw UsageError("--svg: the same file as --output");
    if (!c.html.empty() && c.html == c.output) throw UsageError("--html: the same file as --output");
    if (!c.html.empty() && c.html == c.svg) throw UsageError("--html: the same file as --svg");
    check_format(c.format);
    nlohmann::json named = options;
    named["front_end"] = "command";
    const RunOptions o = parse_run_options(named.dump(), analysis);
    OutputFile report(c.output);
    std::unique_ptr<OutputFile> svg, html;
    if (!c.svg.empty()) svg = std::make_unique<OutputFile>(c.svg);
    if (!c.html.empty()) html = std::make_unique<OutputFile>(c.html);
    // The bootstrap resamples the respondents: every score is kept.
    Input in = load(c, options.contains("groups") ? options["groups"].get<std::string>() : std::string(), false,
                    options.contains("bootstrap"));
    Result result;
    {
        // The coefficients take about a second for 2,500 items and grow
        // with the cube of the count: say what is going on.
        const bool busy = analysis == Analysis::prop && in.m.names.size() >= 2500 && ::isatty(2) == 1;
        if (busy) fmt::print(stderr, "vorlan: coefficients of proportionality of {} items...", in.m.names.size());
        std::fflush(stderr);
        // The heat map (in the SVG and in the HTML page) needs the item block kept.
        result = run(std::move(in), analysis, o,
                     svg != nullptr || html != nullptr || c.format == "svg" || c.format == "html");
        if (busy) std::fputs("\r\033[K", stderr);
    }
    result.source.name = c.file;
    // The heat map is written before the report, so that a reader of the
    // report that stops early (vorlan ... | head) leaves no temporary file.
    if (svg) {
        const std::string text = render_svg(result);
        std::fwrite(text.data(), 1, text.size(), svg->get());
        svg->commit();
    }
    if (html) {
        Sink page(html->get());
        write_html(result, page);
        page.flush();
        html->commit();
    }
    Sink sink(report.get());
    write(result, c.format, sink);
    sink.flush();
    report.commit();
    const bool matrix = analysis == Analysis::order || analysis == Analysis::prop || analysis == Analysis::correlate;
    tell_warnings(c, result, c.format == "text" || c.format == "json" || c.format == "html" || (c.format == "csv" && !matrix));
    return 0;
}

// The respondents' scale scores, as CSV (or the model's JSON with them).
int scores_command(const Common& c, const nlohmann::json& options)
{
    if (c.format != "csv" && c.format != "json")
        throw UsageError(fmt::format("--format: {} is not csv or json (the scale scores are a table)", c.format));
    if (!c.svg.empty()) throw UsageError("--svg: the scale scores have no heat map");
    nlohmann::json named = options;
    named["front_end"] = "command";
    const RunOptions o = parse_run_options(named.dump(), Analysis::model);
    OutputFile out(c.output);
    Result result = run(load(c, {}, true, true), Analysis::model, o, false);
    result.source.name = c.file;
    // Several files read as one carry their rows only up to a limit.
    if (!result.has_person_scores)
        throw DataError(fmt::format("{}: more than {} scores (respondents x items) in {} files read as one: their "
                                    "scale scores are not kept; give the files one at a time",
                                    c.file, kept_scores_limit, c.files.size()));
    Sink sink(out.get());
    if (c.format == "csv") write_scores_csv(result, sink);
    else write_json(result, sink);
    sink.flush();
    out.commit();
    tell_warnings(c, result, c.format == "json");
    return 0;
}

// The summary of the files, written whole or not at all.
int write_summary(const Common& c, const std::string& groups)
{
    if (!c.svg.empty()) throw UsageError("--svg: a summary has no heat map");
    nlohmann::json options;
    options["front_end"] = "command";
    options["input"] = c.input;
    options["threads"] = c.threads;
    add_intake(options, c);
    if (!groups.empty()) options["groups"] = groups;
    OutputFile out(c.output);
    const ScoresSummary s = summarize_files(c.files, parse_input_options(options.dump()));
    const std::string bytes = save_summary(s);
    std::fwrite(bytes.data(), 1, bytes.size(), out.get());
    out.commit();
    fmt::print(stderr, "vorlan: {}: {} respondents, {} items, {} {}: {} bytes\n", c.output, s.sums->rows(),
               s.names.size(), s.parts, s.parts == 1 ? "part" : "parts", bytes.size());
    return 0;
}

// CLI11's messages, made one line.
std::string one_line(std::string s)
{
    for (char& ch : s)
        if (ch == '\n' || ch == '\r') ch = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

int run(int argc, char** argv)
{
    CLI::App app{"vorlan: reliability, composites, residuals, order and heat maps of test items, from a CSV of "
                 "item scores or of their correlations.",
                 "vorlan"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("vorlan ") + VORLAN_VERSION, "Show the version and exit");
    app.set_help_all_flag("--help-all", "Show the help of every subcommand");

    Common rep, mod, ord, prp, cor, sco;
    std::string rep_groups, mod_groups, sco_groups, impute = "none", first, reflect_list, power = "1";
    bool total = false;
    std::int64_t min_answers = -1;
    std::int64_t rep_niter = default_niter, mod_niter = default_niter;
    std::int64_t top = 10;
    bool whole = false;
    // The bootstrap intervals, as given (empty: not given), passed to the core.
    struct Resampling {
        std::int64_t resamples = 0;
        std::optional<std::uint64_t> seed;
        std::optional<double> level;
    } rep_boot, mod_boot;
    const auto add_bootstrap = [](CLI::App* sub, Resampling& b) {
        sub->add_option("--bootstrap", b.resamples,
                        "Intervals of alpha, raw alpha, omega_total, omega, G6, lambda 2 and the average correlation "
                        "from this many "
                        "resamples of the respondents (item scores only; 1000 or more for BCa), BCa with the "
                        "percentile interval beside it; the same bits for any number of threads");
        sub->add_option("--seed", b.seed,
                        "Seed of the resamples (a whole number, 0 to 2^64 - 1; default 1): another seed gives other "
                        "resamples");
        sub->add_option("--level", b.level, "Level of the bootstrap intervals, between 0 and 1 (default 0.95)");
    };
    const auto put_bootstrap = [](nlohmann::json& o, const Resampling& b) {
        if (b.resamples != 0) o["bootstrap"] = b.resamples;
        if (b.seed) o["seed"] = *b.seed;
        if (b.level) o["level"] = *b.level;
    };

    const char* const groups_help =
        "The groups of items: 'spatial=1-4,verbal=5-9' (1-based positions, ranges or lists), "
        "'verbal=GeneralInformation,WordMeaning' (names), or @FILE with one group per line, "
        "'name: item item ...'. Groups need not be consecutive; a leading '-' marks a reverse-keyed item, "
        "which is reflected before the model (a token that is exactly an item's name is that item). Items in no "
        "group are left out of the model. Groups may share items: each then has its item analysis, and the "
        "model is left out.";

    CLI::App* report = app.add_subcommand(
        "report", "The whole analysis: per group size, alpha and omega; composite correlations; loadings; the "
                  "largest residual correlations; the chained order of all items");
    add_common(report, rep);
    report->add_option("--groups", rep_groups, groups_help)->required();
    report->add_option("--niter", rep_niter, niter_help);
    report->add_option("--html", rep.html,
                       "Also write the whole report as one self-contained HTML page (tables, warnings, heat map; "
                       "no script, nothing fetched; prints as it shows) to this file");
    report->add_option("--top", top, "How many of the largest residuals the text report lists (default 10)");
    add_bootstrap(report, rep_boot);

    CLI::App* model = app.add_subcommand(
        "model", "The multiple-group model alone: alpha, omega, composite correlations and loadings");
    add_common(model, mod);
    model->add_option("--groups", mod_groups, groups_help)->required();
    model->add_option("--niter", mod_niter, niter_help);
    model->add_option("--html", mod.html,
                      "Also write the model's report as one self-contained HTML page to this file");
    add_bootstrap(model, mod_boot);

    CLI::App* order = app.add_subcommand(
        "order", "The chained order of the items (each next one the most correlated with the last) and the "
                 "matrix rearranged to it");
    add_common(order, ord, "text");
    order->add_option("--first", first,
                      "Start the order at this item (a name or a 1-based position); by default the item with "
                      "the largest sum of squared correlations");
    order->add_option("--reflect", reflect_list,
                      "Reverse the signs of these items (comma-separated names or positions) in the "
                      "rearranged matrix; the order itself depends only on absolute values");

    CLI::App* prop = app.add_subcommand(
        "prop", "Coefficients of proportionality: cosines between the items' rows of correlations, raised "
                "to a power");
    add_common(prop, prp, "text");
    prop->add_flag("--whole", whole,
                   "Use whole rows; by default each pair's own two entries are left out, so that the "
                   "coefficient shows only how the two relate to the other items");
    prop->add_option("--power", power,
                     "The power, a decimal on the 0.01 grid such as 2, 0.5 or -1 (default 1; 0 is refused)");

    CLI::App* scores = app.add_subcommand(
        "scores", "Each respondent's scale scores, one CSV row per respondent (their row name or identifier, or "
                  "their row number, first) and one column per group");
    add_common(scores, sco, "csv");
    scores->add_option("--groups", sco_groups, groups_help)->required();
    scores->add_flag("--total", total, "Sum the scores of the answered items instead of taking their mean");
    scores->add_option("--impute", impute,
                       "A missing answer counts as none (the default: the mean is over the items answered), "
                       "or as the item's mean or median over its answers (the mean is then over all the "
                       "group's items)");
    scores->add_option("--min-answers", min_answers,
                       "A respondent with fewer answers to a group's items has an empty cell for it (default 1 "
                       "with --impute none, 0 otherwise)")
        ->check(CLI::NonNegativeNumber);

    CLI::App* correlate = app.add_subcommand(
        "correlate", "The correlation matrix of item scores (pairwise complete), as CSV by default");
    add_common(correlate, cor, "csv");

    Common sum;
    CLI::App* summarize = app.add_subcommand(
        "summarize", "Summarise item scores into a file of their sums (a .vsum), which every subcommand reads as "
                     "the rows themselves: summaries of parts of a data set, made anywhere, give the whole set's "
                     "figures");
    add_common(summarize, sum);
    summarize->get_option("--format")->description("Unused: a summary has one format");
    summarize->get_option("-o")->required()->description("The summary file to write (.vsum)");
    std::string sum_groups;
    summarize->add_option("--groups", sum_groups,
                          "The groups whose scale scores the summary carries (as report's --groups): a report "
                          "with the same groups then has their mean, sd and raw_r for data of any size");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        fmt::print(stderr, "vorlan: {} (see vorlan --help)\n", one_line(e.what()));
        return 2;
    }

    for (Common* c : {&rep, &mod, &ord, &prp, &cor, &sco, &sum}) {
        if (c->files.empty()) continue;
        c->file = c->files[0];
        for (std::size_t k = 1; k < c->files.size(); ++k) c->file += " " + c->files[k];
    }
    try {
        if (summarize->parsed()) return write_summary(sum, sum_groups);
        nlohmann::json o = nlohmann::json::object();
        if (report->parsed() || model->parsed()) {
            o["groups"] = report->parsed() ? rep_groups : mod_groups;
            o["niter"] = report->parsed() ? rep_niter : mod_niter;
            if (report->parsed()) o["top"] = top;
            put_bootstrap(o, report->parsed() ? rep_boot : mod_boot);
            return analyse(report->parsed() ? rep : mod, report->parsed() ? Analysis::report : Analysis::model, o);
        }
        if (order->parsed()) {
            if (!first.empty()) o["first"] = first;
            if (!reflect_list.empty()) o["reflect"] = reflect_list;
            return analyse(ord, Analysis::order, o);
        }
        if (prop->parsed()) {
            o["power"] = power;
            o["whole"] = whole;
            return analyse(prp, Analysis::prop, o);
        }
        if (scores->parsed()) {
            o["groups"] = sco_groups;
            o["scores"] = true;
            o["total"] = total;
            o["impute"] = impute;
            if (min_answers >= 0) o["min_answers"] = min_answers;
            return scores_command(sco, o);
        }
        if (correlate->parsed()) return analyse(cor, Analysis::correlate, o);
        return 2;
    } catch (...) {
        const Error e = current_error();
        Naming command;
        command.front_end = FrontEnd::command;
        fmt::print(stderr, "vorlan: {}\n", one_line(named(e.what(), command)));
        return e.status == Status::usage ? 2 : 1;
    }
}

}  // namespace vorlan::cli
