// The heat map of a result, the choice of a rendering by name, and the
// result's named numeric arrays for the front ends.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <limits>

#include "read/checks.h"
#include "run/core.h"
#include "util/errors.h"
#include "write/heatmap.h"
#include "write/sink.h"
#include "write/text.h"

namespace vorlan::analysis {

namespace {

// The kind of correlation is tested first, so the covariance wording applies only to a source that
// is neither polychoric nor tetrachoric.
std::string what(const Source& s)
{
    if (s.correlation == CorrelationKind::polychoric) return "Polychoric correlations";
    if (s.correlation == CorrelationKind::tetrachoric) return "Tetrachoric correlations";
    return s.covariance ? "Correlations (from covariances)" : "Correlations";
}

// M of order n drawn with its items in ORDER.
HeatMap in_order(const Result& r, const std::vector<double>& m, const std::vector<std::size_t>& order,
                 std::string title, std::string subtitle)
{
    HeatMap map;
    map.title = std::move(title);
    map.subtitle = std::move(subtitle);
    // Only the labels are permuted here. M must already have its rows and columns in ORDER, or
    // names and cells would disagree.
    for (std::size_t i : order) map.labels.push_back(r.source.names[i]);
    // The map borrows M's storage without copying it, so M has to stay alive and unresized until
    // the drawing is done.
    map.r = m.data();
    map.ld = r.n();
    return map;
}

}  // namespace

std::string render_svg(const Result& r)
{
    const std::size_t n = r.n();
    const std::string& file = r.source.name;
    switch (r.analysis) {
    case Analysis::report:
    case Analysis::model: {
        const Model& md = r.model;
        // The model's matrix is ni x ni when it was kept. Any other size is refused here, since
        // the drawing would otherwise read past the end of the array.
        if (md.analysed.size() != md.ni() * md.ni())
            throw UsageError("format: the heat map of this result was not kept", "format");
        HeatMap map;
        map.title = fmt::format("{} of {} grouped items of {}, in group order", what(r.source), md.ni(), file);
        const bool reflected = std::find(md.reversed.begin(), md.reversed.end(), true) != md.reversed.end();
        map.subtitle = fmt::format("{} outlined{}{}; blue negative, red positive",
                                   count(static_cast<long long>(md.nf()), "group", "groups"),
                                   r.shared.empty() ? "" : ", a shared item in each of its groups",
                                   reflected ? "; reverse-keyed items (-name) reflected" : "");
        // Position u counts grouped items, and md.item maps it to the input item whose name is
        // shown. An item shared by two groups thus appears twice, once in each run.
        for (std::size_t u = 0; u < md.ni(); ++u)
            map.labels.push_back((md.reversed[u] ? "-" : "") + r.source.names[md.item[u]]);
        map.r = md.analysed.data();
        map.ld = md.ni();
        for (std::size_t g = 0; g < md.nf(); ++g) {
            // md.first holds one entry more than there are groups, so that group g is the run from
            // first[g] up to, but not including, first[g + 1].
            map.outlines.emplace_back(md.first[g], md.first[g + 1]);
            map.outline_names.push_back(r.groups[g].name);
        }
        return heatmap_svg(map);
    }
    case Analysis::order:
        // This analysis holds its matrix already in chained order, so it is passed on as it is and
        // only the names go through r.order. The subtitle reads r.order[0], so at least one item
        // is required.
        return heatmap_svg(in_order(r, r.matrix, r.order, fmt::format("{} of {}, in chained order", what(r.source), file),
                                    fmt::format("{} from {}{}; blue negative, red positive",
                                                count(static_cast<long long>(n), "item", "items"),
                                                r.source.names[r.order[0]],
                                                r.reflected.empty() ? "" : "; listed items reflected")));
    case Analysis::prop:
    case Analysis::correlate: {
        // Correlations with gaps have no chained order: they are drawn as read.
        const bool whole = std::all_of(r.matrix.begin(), r.matrix.end(), [](double x) { return !std::isnan(x); });
        std::vector<std::size_t> order(n);
        // The identity order stands when a NaN is present. Otherwise chained_order replaces it,
        // and the title of the correlations names whichever order was used.
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        if (whole) order = chained_order(r.matrix, n);
        // Here r.matrix is in input order, unlike in the case above, so a rearranged copy is made.
        // The copy lives until the SVG text has been returned, which the borrowed pointer in the
        // map relies on.
        const std::vector<double> m = rearranged(r.matrix, n, order);
        if (r.analysis == Analysis::prop)
            return heatmap_svg(in_order(r, m, order,
                                        fmt::format("Proportionality coefficients of {}, in chained order", file),
                                        fmt::format("{} profiles, power {}; blue negative, red positive",
                                                    r.whole ? "whole" : "pair's own entries left out of the",
                                                    power_text(r.ipow))));
        return heatmap_svg(in_order(r, m, order,
                                    fmt::format("Correlations of the item scores in {}, in {} order", file,
                                                whole ? "chained" : "file"),
                                    fmt::format("{}, {} respondents; blue negative, red positive",
                                                count(static_cast<long long>(n), "item", "items"),
                                                r.source.respondents)));
    }
    }
    // Reached only by an analysis that no case above names; the result is then an empty string.
    return {};
}

// Throws for a name outside the five listed. "scores" is not among them, so write and render must
// handle it before they call this.
void check_format(std::string_view format)
{
    if (format != "json" && format != "text" && format != "csv" && format != "html" && format != "svg")
        throw UsageError(fmt::format("{}: {} is not json, text, csv, html or svg", option_name("format"), in_quotes(format)), "format");
}

void write(const Result& r, std::string_view format, Sink& out)
{
    if (format == "scores") return write_scores_csv(r, out);
    if (format == "json") return write_json(r, out);
    if (format == "text") return write_text(r, out);
    if (format == "csv") return write_csv(r, out);
    if (format == "html") return write_html(r, out);
    // The formats handled above have returned by now, so a name that passes this check can only be
    // "svg". A new format needs its own branch above as well as a place in check_format, or it
    // would be drawn as a heat map.
    check_format(format);
    out.append(render_svg(r));
}

std::string render(const Result& r, std::string_view format)
{
    if (format == "scores") {
        // The scores go through a local sink, so that this function and write share one writer for
        // them.
        Sink out;
        write_scores_csv(r, out);
        return out.str();
    }
    if (format == "json") return render_json(r);
    if (format == "text") return render_text(r);
    if (format == "csv") return render_csv(r);
    if (format == "html") return render_html(r);
    check_format(format);
    return render_svg(r);
}

namespace {

// Fills an array's shape and, unless OUT is null, its entries.
struct Filler {
    // A null pointer asks for the shape alone. Otherwise it must have room for rows * cols
    // numbers, which a caller learns from a first call with null.
    double* out;
    bool by_columns;
    // References to the caller's variables: filling an array sets its shape there directly. They
    // are left untouched when no name matches.
    std::int64_t& rows;
    std::int64_t& cols;

    template <class F>
    bool vector(std::size_t len, F at)
    {
        // One column is laid out alike by rows and by columns, so by_columns plays no part here.
        // The function returns true so that a lookup can end with "return vector(...)", meaning
        // that the name was found.
        rows = static_cast<std::int64_t>(len);
        cols = 1;
        if (out != nullptr)
            for (std::size_t k = 0; k < len; ++k) out[k] = at(k);
        return true;
    }
    // Entry (i, j) at out[i * nc + j] by rows, out[j * nr + i] by columns.
    // Filled in tiles, as most of the result's matrices are held by
    // columns: entry by entry, the reads or the writes of a 3,000-item
    // matrix each went to another page.
    template <class F>
    bool table(std::size_t nr, std::size_t nc, F at)
    {
        rows = static_cast<std::int64_t>(nr);
        cols = static_cast<std::int64_t>(nc);
        if (out == nullptr) return true;
        // The steps in OUT from one row to the next and from one column to the next. For a 2 x 3
        // table, entry (1, 0) goes to out[3] by rows and to out[1] by columns.
        const std::size_t down = by_columns ? 1 : nc, across = by_columns ? nr : 1;
        constexpr std::size_t tile = 32;
        // The tiles change the order of the writes, not where they land. The inner bounds cut the
        // last tiles short: 70 rows are taken as 32, 32 and 6.
        for (std::size_t i0 = 0; i0 < nr; i0 += tile)
            for (std::size_t j0 = 0; j0 < nc; j0 += tile)
                for (std::size_t i = i0; i < std::min(nr, i0 + tile); ++i)
                    for (std::size_t j = j0; j < std::min(nc, j0 + tile); ++j) out[i * down + j * across] = at(i, j);
        return true;
    }
};

// The item analysis's arrays: per group, per grouped item in group order,
// and per input item (item scores only).
bool item_array(const Result& r, std::string_view name, Filler& f)
{
    const Model& md = r.model;
    const std::size_t ni = md.ni(), nf = md.nf(), n = r.n();
    const auto vector = [&](std::size_t len, auto at) { return f.vector(len, at); };
    const auto table = [&](std::size_t nr, std::size_t nc, auto at) { return f.table(nr, nc, at); };
    // The item analysis: per group, then per grouped item in group order.
    const auto per_group = [&](auto at) {
        // Wraps a getter for one group's statistics into a vector with one entry per group;
        // r.group_stats must therefore have an entry for each group of the model.
        return vector(nf, [&](std::size_t g) { return at(r.group_stats[g].analysis); });
    };
    if (name == "g6") return per_group([](const GroupStatistics& a) { return a.g6; });
    if (name == "average_r") return per_group([](const GroupStatistics& a) { return a.average_r; });
    if (name == "median_r") return per_group([](const GroupStatistics& a) { return a.median_r; });
    if (name == "signal_noise") return per_group([](const GroupStatistics& a) { return a.signal_noise; });
    if (name == "alpha_se") return per_group([](const GroupStatistics& a) { return a.alpha_se; });
    if (name == "alpha_ci")
        return table(nf, 2, [&](std::size_t g, std::size_t j) {
            // Two columns per group, the lower bound first.
            const GroupStatistics& a = r.group_stats[g].analysis;
            return j == 0 ? a.ci_lower : a.ci_upper;
        });
    if (name == "lambda2") return per_group([](const GroupStatistics& a) { return a.lambda2; });
    if (name == "var_r") return per_group([](const GroupStatistics& a) { return a.var_r; });
    if (name == "omega_total") return per_group([](const GroupStatistics& a) { return a.omega_total; });
    if (name == "coefficient_h") return per_group([](const GroupStatistics& a) { return a.coefficient_h; });
    // The one-factor model's fit, one row per group: chisq, df, cfi, rmsea, srmr.
    if (name == "fit")
        return table(nf, std::size(fit_figures), [&](std::size_t g, std::size_t j) {
            // The second member of each fit_figures entry points to a field of the fit, so the
            // columns follow that table's order and their number grows with it.
            return r.group_stats[g].analysis.fit.*fit_figures[j].second;
        });
    // NaN stands for a figure that a group or item lacks, so that the array keeps its full length
    // and its positions still match the groups or items.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // Each coefficient's interval, two columns each in Coefficient's order
    // (alpha, raw_alpha, omega_total, omega, g6, lambda2, average_r); NaN
    // where it has none.
    if (name == "intervals" || name == "intervals_percentile")
        return table(nf, 2 * coefficients, [&](std::size_t g, std::size_t j) {
            // The column splits into a coefficient, j / 2, and a side, j % 2: column 5 is the
            // upper bound of coefficient 2. Both names share this layout and differ only in the
            // pair of bounds they read.
            const Interval& it = r.group_stats[g].intervals[j / 2];
            if (name == "intervals") return j % 2 == 0 ? it.lower : it.upper;
            return j % 2 == 0 ? it.percentile_lower : it.percentile_upper;
        });
    if (name == "interval_methods")
        return table(nf, coefficients, [&](std::size_t g, std::size_t c) {
            // The method is passed as its enumerator's number, since these arrays hold nothing but
            // doubles. Reordering that enumeration would change what the front ends receive.
            return static_cast<double>(r.group_stats[g].intervals[c].method);
        });
    // A count of zero is given as NaN rather than as a group of no respondents.
    if (name == "group_n")
        return per_group([&](const GroupStatistics& a) { return a.n > 0 ? static_cast<double>(a.n) : none; });
    if (name == "group_mean" || name == "group_sd")
        return vector(nf, [&](std::size_t g) {
            const GroupStats& st = r.group_stats[g];
            // Without a group score both names give NaN; the name is looked at only after that.
            return !st.has_score ? none : name == "group_mean" ? st.score.mean : st.score.sd;
        });
    const auto per_item = [&](auto at) {
        return vector(ni, [&](std::size_t u) {
            const std::size_t g = md.group_of[u];
            const GroupStatistics& a = r.group_stats[g].analysis;
            // Turns a position among all grouped items into one within its group: with first[g] =
            // 5, u = 7 is the group's item 2. A group whose item statistics are missing or shorter
            // gives NaN there.
            const std::size_t k = u - md.first[g];
            return k < a.items.size() ? at(a.items[k]) : none;
        });
    };
    if (name == "raw_r") return per_item([](const ItemStatistics& i) { return i.raw_r; });
    if (name == "std_r") return per_item([](const ItemStatistics& i) { return i.std_r; });
    if (name == "r_drop") return per_item([](const ItemStatistics& i) { return i.r_drop; });
    if (name == "alpha_if_deleted") return per_item([](const ItemStatistics& i) { return i.alpha_if_deleted; });
    if (name == "std_alpha_if_deleted")
        return per_item([](const ItemStatistics& i) { return i.std_alpha_if_deleted; });
    // The remaining item figures are found by name in a table, so a figure added to item_figures
    // can be fetched without a branch here. To be listed as well, it must also be named in
    // array_names.
    for (const NamedItemFigure& fig : item_figures)
        if (name == fig.name) return per_item([&](const ItemStatistics& i) { return i.*fig.field; });
    // Each input item's descriptives (item scores only).
    if (r.descriptives.size() == n) {
        const auto described = [&](auto at) {
            return vector(n, [&](std::size_t i) { return at(r.descriptives[i]); });
        };
        if (name == "item_n") return described([](const ItemDescriptives& d) { return static_cast<double>(d.n); });
        if (name == "item_missing")
            return described([](const ItemDescriptives& d) { return static_cast<double>(d.missing); });
        if (name == "item_mean") return described([](const ItemDescriptives& d) { return d.mean; });
        if (name == "item_sd") return described([](const ItemDescriptives& d) { return d.sd; });
        if (name == "item_min") return described([](const ItemDescriptives& d) { return d.min; });
        if (name == "item_max") return described([](const ItemDescriptives& d) { return d.max; });
    }
    // False means that the result has no such array, whether the name is unknown or its data are
    // absent. The callers then try their other names.
    return false;
}

// The arrays of report and model.
bool model_array(const Result& r, std::string_view name, Filler& f)
{
    const Model& md = r.model;
    const std::size_t ni = md.ni(), nf = md.nf();
    const auto vector = [&](std::size_t len, auto at) { return f.vector(len, at); };
    const auto table = [&](std::size_t nr, std::size_t nc, auto at) { return f.table(nr, nc, at); };
    // Added to the positions handed out, so that they match the caller's way of counting: with a
    // base of 1, the item at index 4 is given as 5. Positions used as indices in this code stay
    // zero-based.
    const double base = r.index_base;
    const auto position = [&](std::size_t i) { return static_cast<double>(i) + base; };
    if (name == "alpha") return vector(nf, [&](std::size_t g) { return md.alpha[g]; });
    if (name == "omega") return vector(nf, [&](std::size_t g) { return md.omega[g]; });
    if (name == "raw_alpha") return vector(nf, [&](std::size_t g) { return r.group_stats[g].raw_alpha; });
    if (name == "size")
        return vector(nf, [&](std::size_t g) { return static_cast<double>(r.groups[g].items.size()); });
    // Without a fitted model the names that depend on it do not match; they fall through to
    // item_array and are reported as absent instead of being filled with numbers that mean
    // nothing.
    const bool fitted = md.fitted;
    if (name == "composites" && fitted) return table(nf, nf, [&](std::size_t g, std::size_t h) { return md.composite(g, h); });
    if (name == "composites_observed" && fitted)
        return table(nf, nf, [&](std::size_t g, std::size_t h) { return md.composite_observed(g, h); });
    if (name == "loadings" && fitted) return table(ni, nf, [&](std::size_t u, std::size_t g) { return md.loading(u, g); });
    if (name == "communality" && fitted) return vector(ni, [&](std::size_t u) { return md.communality[u]; });
    if (name == "model_items") return vector(ni, [&](std::size_t u) { return position(md.item[u]); });
    if (name == "model_groups") return vector(ni, [&](std::size_t u) { return position(md.group_of[u]); });
    if (name == "reversed") return vector(ni, [&](std::size_t u) { return md.reversed[u] ? 1.0 : 0.0; });
    // The list may be empty. The array is then still present, with no rows.
    if (name == "ungrouped")
        return vector(md.ungrouped.size(), [&](std::size_t k) { return position(md.ungrouped[k]); });
    // The grouped items' correlations as the model was given them, in group
    // order, reverse-keyed items reflected.
    if (name == "matrix" && md.analysed.size() == ni * ni)
        return table(ni, ni, [&](std::size_t u, std::size_t v) { return md.analysed[v * ni + u]; });
    // Unlike a fit figure, which becomes NaN when a group lacks it, the whole residual matrix is
    // absent when it was not kept.
    if (name == "residuals" && md.has_residuals)
        return table(ni, ni, [&](std::size_t u, std::size_t v) { return md.residual(u, v); });
    return item_array(r, name, f);
}

}  // namespace

bool result_array(const Result& r, std::string_view name, double* out, bool by_columns, std::int64_t& rows,
                  std::int64_t& cols)
{
    // The shape is passed on by reference, so whichever lookup matches sets ROWS and COLS, with or
    // without OUT.
    Filler f{out, by_columns, rows, cols};
    const std::size_t n = r.n();
    const auto vector = [&](std::size_t len, auto at) { return f.vector(len, at); };
    const auto table = [&](std::size_t nr, std::size_t nc, auto at) { return f.table(nr, nc, at); };
    const double base = r.index_base;
    const auto position = [&](std::size_t i) { return static_cast<double>(i) + base; };
    // The model's names come first. A false answer is not final, because "scores" and, for a
    // report, "order" are looked up further down.
    if ((r.analysis == Analysis::report || r.analysis == Analysis::model) && model_array(r, name, f)) return true;
    if (r.has_person_scores && name == "scores") {
        const std::size_t ng = r.groups.size();
        // Scores are held by rows, one row per person and one column per group, so the number of
        // rows is the size divided by the groups. The test for zero groups avoids a division by
        // zero.
        return table(ng == 0 ? 0 : r.person_scores.size() / ng, ng,
                     [&](std::size_t i, std::size_t g) { return r.person_scores[i * ng + g]; });
    }
    // A model is left out here, so asking it for "order" gives false.
    if ((r.analysis == Analysis::report || r.analysis == Analysis::order) && name == "order")
        return vector(r.order.size(), [&](std::size_t p) { return position(r.order[p]); });
    if ((r.analysis == Analysis::order || r.analysis == Analysis::prop || r.analysis == Analysis::correlate) &&
        name == "matrix")
        return table(n, n, [&](std::size_t i, std::size_t j) { return r.matrix[j * n + i]; });
    return false;
}

bool result_array(const Result& r, std::string_view name, Array& out)
{
    out = Array{};
    // The first pass has no buffer and only learns the shape; the second fills the entries once
    // there is room. For three groups "alpha_ci" is 3 x 2, so six numbers are reserved. Both
    // passes must see the same result, or the size would no longer fit.
    if (!result_array(r, name, nullptr, false, out.rows, out.cols)) return false;
    out.data.resize(static_cast<std::size_t>(out.rows * out.cols));
    // Filled by rows: entry (i, j) is at data[i * cols + j].
    return result_array(r, name, out.data.data(), false, out.rows, out.cols);
}

std::vector<std::string> array_names(const Result& r)
{
    // Every name result_array knows, in the JSON's order; a result lists
    // those it has.
    static const char* const all[] = {
        "alpha", "omega", "raw_alpha", "size", "composites", "composites_observed", "loadings", "communality",
        "model_items", "model_groups", "reversed", "ungrouped", "g6", "average_r", "median_r", "signal_noise",
        "alpha_se", "alpha_ci", "intervals", "intervals_percentile", "interval_methods", "group_n", "group_mean", "group_sd", "lambda2", "var_r", "omega_total",
        "coefficient_h", "fit", "raw_r", "std_r", "r_drop", "alpha_if_deleted", "std_alpha_if_deleted", "r_cor",
        "g6_if_deleted", "average_r_if_deleted", "signal_noise_if_deleted", "alpha_se_if_deleted",
        "var_r_if_deleted", "median_r_if_deleted", "lambda2_if_deleted", "omega_total_if_deleted", "loading_1f",
        "unique_1f", "item_n", "item_missing", "item_mean", "item_sd",
        "item_min", "item_max", "scores", "residuals", "order", "matrix"};
    std::vector<std::string> out;
    std::int64_t rows = 0, cols = 0;
    // Probing with a null buffer reads no entries, so listing stays cheap even for large matrices.
    // An array of length zero is still listed, as the lookup returns true for it. A name added to
    // the lookups has to be added to the list above too, or it could be fetched but would not be
    // shown.
    for (const char* name : all)
        if (result_array(r, name, nullptr, false, rows, cols)) out.emplace_back(name);
    return out;
}

}  // namespace vorlan::analysis
