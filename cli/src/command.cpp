#include "command.h"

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

#include "analysis.h"
#include "errors.h"
#include "groups.h"
#include "heatmap.h"
#include "input.h"
#include "outfile.h"
#include "report.h"
#include "text.h"

namespace vorlan::cli {

using namespace vorlan::analysis;

namespace {

// The default number of communality iterations, with the reason shown in --help.
constexpr int default_niter = 10;
constexpr int max_niter = 10000;

const char* const niter_help =
    "Communality iterations of the multiple-group method, 0 to 10000 (default 10). Each pass replaces "
    "every item's diagonal by its communality from the previous pass; on the bundled 24 ability tests the "
    "omegas settle to four decimals within ten passes (5 and 10 differ by up to 4e-4, 10 and 25 by less "
    "than 1e-4). 0 keeps the unit diagonal and gives no omega (shown as a dash, or null in JSON).";

struct Common {
    std::string file;
    std::string input = "auto";
    std::string format = "text";
    std::string output = "-";
    std::string svg;
};

void add_common(CLI::App* sub, Common& c, const char* default_format = "text")
{
    c.format = default_format;
    sub->add_option("FILE", c.file,
                    "CSV with a header row of item names: a correlation or covariance matrix (with or without a "
                    "first column of row names) or item scores, one row per respondent")
        ->required();
    sub->add_option("--input", c.input,
                    "What FILE holds: cor (a correlation or covariance matrix), scores (item scores) or auto "
                    "(decide from the file and say why on standard error)")
        ->check(CLI::IsMember({"auto", "cor", "scores"}))
        ->capture_default_str();
    sub->add_option("--format", c.format, "Output: text (an aligned, labelled report), json (one object) or csv")
        ->check(CLI::IsMember({"text", "json", "csv"}))
        ->capture_default_str();
    sub->add_option("-o,--output", c.output, "Write the report to this file instead of standard output");
    sub->add_option("--svg", c.svg, "Also write a heat map of the matrix to this SVG file");
}

Format format_of(const std::string& s)
{
    return s == "json" ? Format::json : s == "csv" ? Format::csv : Format::text;
}

InputKind kind_of(const std::string& s)
{
    return s == "cor" ? InputKind::cor : s == "scores" ? InputKind::scores : InputKind::automatic;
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

// The input, read and checked, with what auto decided said on stderr.
Matrix load(const Common& c)
{
    Matrix m;
    {
        ProgressLine progress(c.file);
        m = read_input(c.file, kind_of(c.input), progress.callback());
    }
    if (kind_of(c.input) == InputKind::automatic)
        fmt::print(stderr, "vorlan: {}: {}; {}-delimited\n", c.file,
                   m.why.empty() ? (m.kind == InputKind::scores ? "item scores" : "a matrix") : m.why,
                   delimiter_name(m.delimiter));
    check_matrix(m, c.file);
    return m;
}

// The output files, created (as temporaries) before any work so that an
// unwritable path fails at once.
struct Outputs {
    std::unique_ptr<OutputFile> report, svg;
    explicit Outputs(const Common& c)
    {
        if (!c.svg.empty() && c.svg == c.output) throw UsageError("--svg: the same file as --output");
        report = std::make_unique<OutputFile>(c.output);
        if (!c.svg.empty()) svg = std::make_unique<OutputFile>(c.svg);
    }
    // The heat map is written before the report, so that a reader of the
    // report that stops early (vorlan ... | head) leaves no temporary file.
    void commit_svg()
    {
        if (svg) svg->commit();
    }
};

std::string what_matrix(const Matrix& m)
{
    return m.covariance ? "Covariances" : "Correlations";
}

void heatmap_in_order(OutputFile& file, const Matrix& m, const std::vector<double>& r,
                      const std::vector<std::size_t>& order, std::string title, std::string subtitle)
{
    HeatMap map;
    map.title = std::move(title);
    map.subtitle = std::move(subtitle);
    for (std::size_t i : order) map.labels.push_back(m.names[i]);
    map.r = r.data();
    map.ld = m.names.size();
    write_heatmap(file.get(), map);
}

int run_model_command(const Common& c, const std::string& groups_arg, int niter, std::size_t top, bool full)
{
    Outputs out(c);
    const Matrix m = load(c);
    const ItemNames names(m.names);
    const std::vector<Group> groups = parse_groups(groups_arg, names);
    const Model md = run_model(m, groups, niter, full, !c.svg.empty());
    std::vector<std::size_t> order;
    if (full) order = chained_order(m.r, m.names.size());
    if (out.svg) {
        HeatMap map;
        map.title = fmt::format("{} of {} grouped items of {}, in group order", what_matrix(m), md.ni(), c.file);
        map.subtitle = fmt::format("{} outlined{}; blue negative, red positive",
                                   count(static_cast<long long>(md.nf()), "group", "groups"),
                                   std::find(md.reversed.begin(), md.reversed.end(), true) != md.reversed.end()
                                       ? "; reverse-keyed items (-name) reflected"
                                       : "");
        for (std::size_t u = 0; u < md.ni(); ++u)
            map.labels.push_back((md.reversed[u] ? "-" : "") + m.names[md.item[u]]);
        map.r = md.analysed.data();
        map.ld = md.ni();
        for (std::size_t g = 0; g < md.nf(); ++g) map.outlines.emplace_back(md.first[g], md.first[g + 1]);
        write_heatmap(out.svg->get(), map);
    }
    out.commit_svg();
    write_model(out.report->get(), format_of(c.format), Source{c.file, &m}, groups, md, order, top,
                full ? "report" : "model");
    out.report->commit();
    return 0;
}

int run_order(const Common& c, const std::string& first, const std::string& reflect_list)
{
    Outputs out(c);
    const Matrix m = load(c);
    const ItemNames names(m.names);
    const std::size_t n = m.names.size();
    const std::size_t start = first.empty() ? std::string::npos : parse_item(first, names, "--first");
    const std::vector<std::size_t> flip =
        reflect_list.empty() ? std::vector<std::size_t>{} : parse_item_list(reflect_list, names, "--reflect");
    std::vector<double> r = m.r;
    reflect(r, n, flip);
    const std::vector<std::size_t> order = chained_order(r, n, start);
    const std::vector<double> mat = rearranged(r, n, order);
    if (out.svg)
        heatmap_in_order(*out.svg, m, mat, order,
                         fmt::format("{} of {}, in chained order", what_matrix(m), c.file),
                         fmt::format("{} from {}{}; blue negative, red positive", count(static_cast<long long>(n), "item", "items"),
                                     m.names[order[0]], flip.empty() ? "" : "; listed items reflected"));
    out.commit_svg();
    write_order(out.report->get(), format_of(c.format), Source{c.file, &m}, order, !first.empty(), flip, mat);
    out.report->commit();
    return 0;
}

int run_prop(const Common& c, bool whole, const std::string& power)
{
    const std::int32_t ipow = parse_power(power);
    Outputs out(c);
    const Matrix m = load(c);
    const std::size_t n = m.names.size();
    std::vector<double> p = m.r;
    {
        // The coefficients take about a second for 2,500 items and grow with
        // the cube of the count: say what is going on.
        const bool busy = n >= 2500 && ::isatty(2) == 1;
        if (busy) fmt::print(stderr, "vorlan: coefficients of proportionality of {} items...", n);
        std::fflush(stderr);
        proportionality(p, n, whole, ipow);
        if (busy) std::fputs("\r\033[K", stderr);
    }
    if (out.svg) {
        const std::vector<std::size_t> order = chained_order(p, n);
        heatmap_in_order(*out.svg, m, rearranged(p, n, order), order,
                         fmt::format("Proportionality coefficients of {}, in chained order", c.file),
                         fmt::format("{} profiles, power {}; blue negative, red positive",
                                     whole ? "whole" : "pair's own entries left out of the", power_text(ipow)));
    }
    out.commit_svg();
    write_prop(out.report->get(), format_of(c.format), Source{c.file, &m}, p, whole, ipow);
    out.report->commit();
    return 0;
}

int run_correlate(const Common& c)
{
    Outputs out(c);
    const Matrix m = load(c);
    if (m.kind != InputKind::scores)
        throw DataError(fmt::format("{}: holds a matrix, not item scores; correlate needs scores (--input scores)",
                                    c.file));
    if (out.svg) {
        const std::size_t n = m.names.size();
        const std::vector<std::size_t> order = chained_order(m.r, n);
        heatmap_in_order(*out.svg, m, rearranged(m.r, n, order), order,
                         fmt::format("Correlations of the item scores in {}, in chained order", c.file),
                         fmt::format("{}, {} respondents; blue negative, red positive",
                                     count(static_cast<long long>(n), "item", "items"), m.respondents));
    }
    out.commit_svg();
    write_correlations(out.report->get(), format_of(c.format), Source{c.file, &m});
    out.report->commit();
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
    app.set_help_all_flag("--help-all", "Show the help of every subcommand");

    Common rep, mod, ord, prp, cor;
    std::string rep_groups, mod_groups, first, reflect_list, power = "1";
    int rep_niter = default_niter, mod_niter = default_niter;
    std::size_t top = 10;
    bool whole = false;

    const char* const groups_help =
        "The groups of items: 'spatial=1-4,verbal=5-9' (1-based positions, ranges or lists), "
        "'verbal=GeneralInformation,WordMeaning' (names), or @FILE with one group per line, "
        "'name: item item ...'. Groups need not be consecutive; a leading '-' marks a reverse-keyed item, "
        "which is reflected before the model. Items in no group are left out of the model.";

    CLI::App* report = app.add_subcommand(
        "report", "The whole analysis: per group size, alpha and omega; composite correlations; loadings; the "
                  "largest residual correlations; the chained order of all items");
    add_common(report, rep);
    report->add_option("--groups", rep_groups, groups_help)->required();
    report->add_option("--niter", rep_niter, niter_help)->check(CLI::Range(0, max_niter));
    report->add_option("--top", top, "How many of the largest residuals the text report lists (default 10)")
        ->check(CLI::Range(std::size_t{0}, std::size_t{1000000}));

    CLI::App* model = app.add_subcommand(
        "model", "The multiple-group model alone: alpha, omega, composite correlations and loadings");
    add_common(model, mod);
    model->add_option("--groups", mod_groups, groups_help)->required();
    model->add_option("--niter", mod_niter, niter_help)->check(CLI::Range(0, max_niter));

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

    CLI::App* correlate = app.add_subcommand(
        "correlate", "The correlation matrix of item scores (pairwise complete), as CSV by default");
    add_common(correlate, cor, "csv");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        fmt::print(stderr, "vorlan: {} (see vorlan --help)\n", one_line(e.what()));
        return 2;
    }

    try {
        if (report->parsed()) return run_model_command(rep, rep_groups, rep_niter, top, true);
        if (model->parsed()) return run_model_command(mod, mod_groups, mod_niter, 0, false);
        if (order->parsed()) return run_order(ord, first, reflect_list);
        if (prop->parsed()) return run_prop(prp, whole, power);
        if (correlate->parsed()) return run_correlate(cor);
        return 2;
    } catch (const UsageError& e) {
        fmt::print(stderr, "vorlan: {}\n", one_line(e.what()));
        return 2;
    } catch (const DataError& e) {
        fmt::print(stderr, "vorlan: {}\n", one_line(e.what()));
        return 1;
    } catch (const std::length_error&) {  // a size beyond what a vector can hold
        std::fputs("vorlan: out of memory (the input is too large for the memory available)\n", stderr);
        return 1;
    } catch (const std::bad_alloc&) {
        std::fputs("vorlan: out of memory (the input is too large for the memory available)\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        fmt::print(stderr, "vorlan: {}\n", one_line(e.what()));
        return 1;
    }
}

}  // namespace vorlan::cli
