// The result as an aligned text report, labelled for a reader.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

#include <fmt/format.h>

#include "util/quote.h"
#include "run/core.h"
#include "write/sink.h"
#include "write/text.h"

namespace vorlan::analysis {

namespace {

using Out = Sink;

// Forwards to the sink's own put. Since the format is an fmt::format_string, it has to be a
// literal known at compile time; text built at run time is passed as an argument to "{}".
template <class... T>
void put(Out& out, fmt::format_string<T...> f, T&&... args)
{
    out.put(f, std::forward<T>(args)...);
}

// Caps both the column width in name_width and the text in label. The two must use the same limit,
// or a long name would push its row out of line.
constexpr std::size_t name_width_max = 28;

// NaN and infinities are spelled out here because fmt would print them in lower case. 0.5 at the
// default width gives "  0.500"; a number too long for the width is not cut but widens its line.
std::string fixed(double x, int width = 7)
{
    if (std::isnan(x)) return fmt::format("{:>{}}", "NaN", width);
    if (std::isinf(x)) return fmt::format("{:>{}}", x > 0 ? "Inf" : "-Inf", width);
    return fmt::format("{:{}.3f}", x, width);
}

// The floor keeps the column at least as wide as its heading: 4 for "item", while model_text
// passes 5 for "group". Names of 1 and 9 bytes give 9, and one of 40 bytes gives 28. Lengths are
// counted in bytes.
std::size_t name_width(const std::vector<std::string>& names, std::size_t at_least = 4)
{
    std::size_t w = at_least;
    for (const std::string& s : names) w = std::max(w, std::min(s.size(), name_width_max));
    return w;
}

// The bad bytes are replaced before the name is shortened, so shortening works on valid UTF-8.
std::string label(const std::string& s) { return short_label(valid_utf8(s), name_width_max); }

// Gives "a, b, c" from positions in names, and an empty string for none. Unlike label it does not
// shorten, since it is used in running text and not in columns.
std::string list(const std::vector<std::string>& names, const std::vector<std::size_t>& which)
{
    std::string s;
    for (std::size_t k = 0; k < which.size(); ++k) s += (k ? ", " : "") + valid_utf8(names[which[k]]);
    return s;
}

// Opens the report for each kind of analysis: the title, one sentence on the input, then the
// warnings, so that these are read before any figure. The notes come at the end, in write_text.
void heading(Out& out, const Result& r)
{
    const Source& s = r.source;
    const long long n = static_cast<long long>(s.names.size());
    put(out, "vorlan {}: {}\n", analysis_name(r.analysis), valid_utf8(s.name));
    std::string what;
    if (s.kind == InputKind::scores)
        what = fmt::format("item scores of {} respondents on {}, {}correlated pairwise complete (smallest pairwise "
                           "count {})",
                           s.respondents, count(n, "item", "items"), ordinal_words(s), s.min_pairwise);
    else
        what = fmt::format("{} matrix of {}{}", s.covariance ? "covariance" : "correlation", count(n, "item", "items"),
                           s.covariance ? ", turned into correlations" : "");
    if (s.from_csv) what += fmt::format(", {}-delimited", delimiter_name(s.delimiter));
    put(out, "Input: {}\n", what);
    for (const Warning& w : r.warnings) put(out, "Warning: {}\n", valid_utf8(w.message));
}

// A square matrix with row labels and numbered columns.
void matrix(Out& out, const std::vector<std::string>& rows, std::size_t n,
            const std::function<double(std::size_t, std::size_t)>& at)
{
    // Both the heading and the rows start with 2 + 4 + 2 + w characters, and each column takes a
    // space and 7 more. A change to one of the widths has to be made in both places.
    const std::size_t w = name_width(rows);
    put(out, "  {:>4}  {:<{}}", "", "", w);
    for (std::size_t j = 0; j < n; ++j) put(out, " {:>7}", j + 1);
    put(out, "\n");
    for (std::size_t i = 0; i < n; ++i) {
        put(out, "  {:>4}  {:<{}}", i + 1, label(rows[i]), w);
        for (std::size_t j = 0; j < n; ++j) put(out, " {}", fixed(at(i, j)));
        put(out, "\n");
    }
}

// u and v are places in the model, with u < v, not item numbers of the source; their names come
// from model_names.
struct Pair {
    std::size_t u, v;
    double value;
};

// The TOP residuals of model items u < v with the largest absolute values,
// largest first (NaN counts as smallest), kept in a heap of TOP pairs so
// that thousands of items need no list of every pair.
std::vector<Pair> largest_residuals(const Model& md, std::size_t top)
{
    // Comparisons with NaN are false, which would break the strict ordering the heap functions
    // require, so NaN is ranked last by hand. Equal sizes go by v and then u, which makes the
    // result the same on each run: 0.4 ranks above -0.3, and that above NaN.
    const auto before = [](const Pair& a, const Pair& b) {  // a ranks above b
        const double x = std::fabs(a.value), y = std::fabs(b.value);
        if (std::isnan(y)) return !std::isnan(x) || a.v < b.v || (a.v == b.v && a.u < b.u);
        if (std::isnan(x)) return false;
        if (x != y) return x > y;
        return a.v < b.v || (a.v == b.v && a.u < b.u);
    };
    // With before used as the heap's "less", the front is the pair that ranks last. It is thus the
    // one a better newcomer replaces, found without a search.
    std::vector<Pair> heap;  // the worst kept pair on top
    if (top == 0) return heap;
    for (std::size_t v = 1; v < md.ni(); ++v)
        for (std::size_t u = 0; u < v; ++u) {
            // With top = 2 and residuals 0.1, -0.5, 0.3 in turn, the first two fill the heap with
            // 0.1 in front. 0.3 ranks above 0.1 and takes its place, leaving -0.5 and 0.3.
            const Pair p{u, v, md.residual(u, v)};
            if (heap.size() < top) {
                heap.push_back(p);
                std::push_heap(heap.begin(), heap.end(), before);
            } else if (before(p, heap.front())) {
                // pop_heap only moves the worst pair to the back. The new pair overwrites it
                // there, and push_heap then restores the heap; the size stays at top throughout.
                std::pop_heap(heap.begin(), heap.end(), before);
                heap.back() = p;
                std::push_heap(heap.begin(), heap.end(), before);
            }
        }
    // Sorting by before puts the pair that ranks first at the front, which turns the heap into the
    // list in the order it is printed.
    std::sort_heap(heap.begin(), heap.end(), before);
    return heap;
}

// The caller names the last column through link, as the report and the order analysis describe the
// value differently.
void order_list(Out& out, const Result& r, const char* link)
{
    const auto& names = r.source.names;
    const std::size_t w = name_width(names);
    put(out, "  {:>4}  {:<{}}  {}\n", "", "item", w, link);
    for (std::size_t p = 0; p < r.order.size(); ++p) {
        // The first item has no predecessor, so its order_link is not printed.
        if (p == 0) put(out, "  {:>4}  {}\n", 1, label(names[r.order[0]]));
        else put(out, "  {:>4}  {:<{}}  {}\n", p + 1, label(names[r.order[p]]), w, fixed(r.order_link[p], 5));
    }
}

// A figure in a fixed column, or "-" where there is none.
std::string cell(double x, int width, int decimals = 3)
{
    // A width of 0 means no padding, which is how the running text uses it; the tables pass their
    // column's width.
    if (!std::isfinite(x)) return fmt::format("{:>{}}", "-", width);
    // The limit is half a unit of the last decimal: with 3 decimals it is 0.0005, so -0.0004
    // prints as 0.000 while -0.0006 prints as -0.001.
    if (std::fabs(x) < 0.5 * std::pow(10.0, -decimals)) x = 0;  // no "-0.000"
    return fmt::format("{:{}.{}f}", x, width, decimals);
}

// A coefficient with its interval beside it, "0.615 [0.562, 0.662]", or
// alone where it has none.
std::string with_interval(double x, const Interval& it, int width = 0)
{
    std::string s = cell(x, width);
    // The width applies to the coefficient alone, so the brackets follow at whatever length they
    // have. Columns that must line up pad them separately, as model_text does.
    if (it.method != Interval::none) s += " [" + cell(it.lower, 0) + ", " + cell(it.upper, 0) + "]";
    return s;
}

// The enumerator's value is the index into intervals, the same index item_analysis_json counts
// through, so the order of the enumerators and of that array must agree.
const Interval& interval_of(const GroupStats& st, Coefficient c) { return st.intervals[static_cast<std::size_t>(c)]; }

// What the brackets hold, on a line of its own; empty without intervals.
std::string intervals_legend(const Result& r)
{
    // The bootstrap is tested first and returns, so one legend at most is printed. A level of 0.95
    // is written as 95. Feldt's line appears as soon as one interval of any group uses that
    // method.
    if (r.bootstrap.resamples > 0)
        return fmt::format("  [ ]: bootstrap {:g}% intervals (BCa; percentile where a warning says so) from {} "
                           "resamples of the respondents, seed {}\n",
                           100 * r.bootstrap.level, r.bootstrap.resamples, r.bootstrap.seed);
    for (const GroupStats& st : r.group_stats)
        for (const Interval& it : st.intervals)
            if (it.method == Interval::feldt) return "  [ ]: Feldt's 95% interval\n";
    return "";
}

// A score as written (whole numbers without decimals).
std::string score(double x)
{
    // This has to come first, because converting a value that is not finite to long long is
    // undefined.
    if (!std::isfinite(x)) return "-";
    // The limit of 1e15 keeps the cast within the range of long long. 3.0 gives "3" and 2.5 gives
    // "2.5"; larger whole numbers fall through to the general format.
    if (x == std::floor(x) && std::fabs(x) < 1e15) return fmt::format("{}", static_cast<long long>(x));
    return fmt::format("{:g}", x);
}

// Each group's item analysis: its figures on two lines, then one row per
// item, then the response frequencies of items with few distinct scores.
void item_tables(Out& out, const Result& r)
{
    const auto& names = r.source.names;
    // The descriptives are indexed by source item, so they are used only when there is one for
    // each name. The flag controls both the headings and the cells of six columns.
    const bool described = r.descriptives.size() == names.size();
    for (std::size_t g = 0; g < r.groups.size(); ++g) {
        const Group& grp = r.groups[g];
        const GroupStats& st = r.group_stats[g];
        const GroupStatistics& a = st.analysis;
        // The tables below index a.items by the item's place in the group, so a group whose
        // analysis does not match its items is passed over.
        if (a.items.size() != grp.items.size()) continue;
        // raw_r from the scores or the covariances; the raw alphas from the covariances only.
        const bool raw_r = std::any_of(a.items.begin(), a.items.end(),
                                       [](const ItemStatistics& i) { return std::isfinite(i.raw_r); });
        // Decides the alpha-i column and whether the standard error and Feldt's interval are
        // labelled as those of raw alpha. The raw alpha printed below is a different field,
        // st.raw_alpha.
        const bool raw = std::isfinite(a.raw_alpha);
        put(out, "\nItem analysis: {} ({}{})\n", label(grp.name), count(static_cast<long long>(grp.items.size()), "item", "items"),
            a.n > 0 ? ", " + counted(a.n, "respondent", "respondents") : "");
        // The figures are gathered in one string because raw alpha and omega are optional. Omega
        // is added only if it has an interval; its value alone is already in the Groups table.
        std::string figures = "  alpha " + with_interval(r.model.alpha[g], interval_of(st, Coefficient::alpha));
        if (std::isfinite(st.raw_alpha))
            figures += "  raw alpha " + with_interval(st.raw_alpha, interval_of(st, Coefficient::raw_alpha));
        if (interval_of(st, Coefficient::omega).method != Interval::none)
            figures += "  omega " + with_interval(r.model.omega[g], interval_of(st, Coefficient::omega));
        figures += "  G6 " + with_interval(a.g6, interval_of(st, Coefficient::g6)) + "  average r " +
                   with_interval(a.average_r, interval_of(st, Coefficient::average_r)) + "  median r " +
                   cell(a.median_r, 0) + "  S/N " + cell(a.signal_noise, 0, 2);
        put(out, "{}\n", figures);
        // A finite standard error means there is an interval to print. Without one, the branches
        // tell a single item, which has no alpha, from an unknown number of respondents, which the
        // user can supply.
        if (std::isfinite(a.alpha_se))
            put(out, "  {}alpha's standard error {}; Feldt's 95% interval of {}alpha {} to {}\n", raw ? "raw " : "",
                cell(a.alpha_se, 0), raw ? "raw " : "", cell(a.ci_lower, 0), cell(a.ci_upper, 0));
        else if (grp.items.size() < 2)
            put(out, "  no standard error or interval of alpha: a single item has no alpha\n");
        else
            put(out, "  no standard error or interval of alpha: the number of respondents is not known (give n)\n");
        if (st.has_score)
            put(out, "  respondents' mean item score: mean {}, sd {}\n", cell(st.score.mean, 0), cell(st.score.sd, 0));
        put(out, "  lambda 2 {}  var r {}  omega total {}  H {}\n",
            with_interval(a.lambda2, interval_of(st, Coefficient::lambda2)), cell(a.var_r, 0, 4),
            with_interval(a.omega_total, interval_of(st, Coefficient::omega_total)), cell(a.coefficient_h, 0));
        // Three outcomes: a finite df prints the fit; no df but a finite omega total means that
        // the model exists without a count to test it with; otherwise nothing is said.
        if (std::isfinite(a.fit.df))
            put(out, "  one-factor model: chisq {}, df {}, CFI {}, RMSEA {}, SRMR {}\n", cell(a.fit.chisq, 0, 2),
                score(a.fit.df), cell(a.fit.cfi, 0), cell(a.fit.rmsea, 0), cell(a.fit.srmr, 0));
        else if (std::isfinite(a.omega_total))
            put(out, "  one-factor model: no fit without the number of respondents (give n)\n");

        std::vector<std::string> item_names;
        // The minus sign is added before the width is measured, so that it counts: "mood" reversed
        // becomes "-mood" and needs 5 characters, not 4.
        for (std::size_t k = 0; k < grp.items.size(); ++k)
            item_names.push_back((grp.reversed[k] ? "-" : "") + names[grp.items[k]]);
        const std::size_t w = name_width(item_names);
        // The heading and the rows below are built by the same tests in the same order (described,
        // raw_r, raw). A column added to one has to be added to the other, with the same width.
        std::string head = fmt::format("  {:<{}}", "item", w);
        if (described)
            head += fmt::format(" {:>7} {:>7} {:>9} {:>9} {:>7} {:>7}", "n", "missing", "mean", "sd", "min", "max");
        if (raw_r) head += fmt::format(" {:>7}", "raw_r");
        head += fmt::format(" {:>7} {:>7}", "std_r", "r_drop");
        if (raw) head += fmt::format(" {:>9}", "alpha-i");
        head += fmt::format(" {:>9}", "std.a-i");
        put(out, "{}\n", head);
        // Set while the rows are printed, and only where descriptives exist. The frequency table
        // further down can thus index r.descriptives without testing described again.
        bool frequencies = false;
        for (std::size_t k = 0; k < grp.items.size(); ++k) {
            const ItemStatistics& it = a.items[k];
            std::string line = fmt::format("  {:<{}}", label(item_names[k]), w);
            if (described) {
                const ItemDescriptives& d = r.descriptives[grp.items[k]];
                line += fmt::format(" {:>7} {:>7} {} {} {:>7} {:>7}", d.n, d.missing, cell(d.mean, 9), cell(d.sd, 9),
                                    score(d.min), score(d.max));
                frequencies = frequencies || !d.frequencies.empty();
            }
            if (raw_r) line += " " + cell(it.raw_r, 7);
            line += " " + cell(it.std_r, 7) + " " + cell(it.r_drop, 7);
            if (raw) line += " " + cell(it.alpha_if_deleted, 9);
            line += " " + cell(it.std_alpha_if_deleted, 9);
            put(out, "{}\n", line);
        }
        put(out, "  {}std_r: with the total of the standardised items; r_drop: with the rest of the group; "
                 "{}std.a-i: alpha without the item\n",
            raw_r ? "raw_r: with the total score; " : "", raw ? "alpha-i, " : "");
        // The group's other figures without each item, and the one-factor
        // model's loadings.
        if (grp.items.size() >= 3) {
            // 12 is the length of the heading "without item". The test for three items above means
            // that at least two remain when one is dropped.
            const std::size_t w2 = std::max<std::size_t>(w, 12);
            put(out, "  {:<{}} {:>7} {:>7} {:>9} {:>7} {:>7} {:>7} {:>7} {:>7} {:>7} {:>9} {:>9}\n", "without item", w2,
                "r_cor", "G6", "average r", "S/N", "se", "var r", "med r", "lambda2", "omega", "loading", "unique");
            for (std::size_t k = 0; k < grp.items.size(); ++k) {
                const ItemStatistics& it = a.items[k];
                // The widths repeat those of the heading in the same order. S/N has 2 decimals,
                // and the standard error and variance of r have 4 because they tend to be small.
                put(out, "  {:<{}} {} {} {} {} {} {} {} {} {} {} {}\n", label(item_names[k]), w2, cell(it.r_cor, 7),
                    cell(it.g6_if_deleted, 7), cell(it.average_r_if_deleted, 9), cell(it.signal_noise_if_deleted, 7, 2),
                    cell(it.alpha_se_if_deleted, 7, 4), cell(it.var_r_if_deleted, 7, 4), cell(it.median_r_if_deleted, 7),
                    cell(it.lambda2_if_deleted, 7), cell(it.omega_total_if_deleted, 7), cell(it.loading_1f, 9),
                    cell(it.unique_1f, 9));
            }
            put(out, "  r_cor: with the total, the item's variance replaced by its squared multiple correlation; "
                     "the others: the group's figure without the item; loading, unique: the one-factor model's\n");
        }
        if (frequencies) {
            put(out, "  Response frequencies (items with at most ten distinct scores), score: count\n");
            for (std::size_t k = 0; k < grp.items.size(); ++k) {
                const ItemDescriptives& d = r.descriptives[grp.items[k]];
                // The flag speaks for the group as a whole, so an item without frequencies of its
                // own still has to be skipped here.
                if (d.frequencies.empty()) continue;
                std::string line = fmt::format("  {:<{}}", label(item_names[k]), w);
                for (const auto& [value, n] : d.frequencies) line += fmt::format("  {}: {}", score(value), n);
                put(out, "{}\n", line);
            }
        }
        if (!st.response_values.empty()) {
            put(out, "  Response proportions among each item's answers, and the share of the group's respondents "
                     "without an answer (miss)\n");
            // The columns are the score values shared by the whole group. Each item's shares must
            // follow the same order and number, as the rows print them without their values.
            std::string head = fmt::format("  {:<{}}", "item", w);
            for (double v : st.response_values) head += fmt::format(" {:>6}", score(v));
            put(out, "{} {:>6}\n", head, "miss");
            for (std::size_t k = 0; k < grp.items.size(); ++k) {
                // An item with no shares gets no row; the first test keeps k inside a list that
                // may be shorter than the group.
                if (k >= st.response_share.size() || st.response_share[k].empty()) continue;
                std::string line = fmt::format("  {:<{}}", label(item_names[k]), w);
                for (double p : st.response_share[k]) line += " " + cell(p, 6, 2);
                put(out, "{} {}\n", line, cell(st.response_missing[k], 6, 2));
            }
        }
    }
}

// The chained order of all items, in a report.
void chained_order_text(Out& out, const Result& r)
{
    if (r.order.empty()) return;
    put(out, "\nChained order: each next item the one most correlated (in absolute value) with the last\n");
    order_list(out, r, "|r|");
}

// full adds the largest residuals and the chained order, and is true for a report. Whether the
// model was fitted decides more: if not, the function prints the groups and their item analysis
// and returns early.
void model_text(Out& out, const Result& r, bool full)
{
    const Model& md = r.model;
    const auto& names = r.source.names;
    const std::size_t ni = md.ni(), nf = md.nf();
    std::vector<std::string> group_names, model_names;
    for (const Group& g : r.groups) group_names.push_back(g.name);
    std::size_t reflected = 0;
    for (std::size_t u = 0; u < ni; ++u) {
        // Names by place in the model, with "-" for a reversed item, for the loadings and
        // residuals, which are indexed by place and not by source item.
        model_names.push_back((md.reversed[u] ? "-" : "") + names[md.item[u]]);
        reflected += md.reversed[u] ? 1 : 0;
    }
    // One group with a raw alpha is enough to give the whole table the column, and covariance
    // input gives it even when no group has a value.
    const bool raw = std::any_of(r.group_stats.begin(), r.group_stats.end(),
                                 [](const GroupStats& s) { return !std::isnan(s.raw_alpha); }) ||
                     r.source.covariance;
    if (md.fitted)
        put(out, "Model: multiple-group method, {} of {} ({} reflected), {} communality iteration{}\n",
            count(static_cast<long long>(nf), "group", "groups"), count(static_cast<long long>(ni), "item", "items"),
            reflected, md.niter, md.niter == 1 ? "" : "s");
    else
        put(out, "No model: {} sharing {} ({}); the multiple-group model needs groups that share none\n",
            count(static_cast<long long>(nf), "group", "groups"),
            count(static_cast<long long>(r.shared.size()), "item", "items"), list(names, r.shared));
    if (!md.ungrouped.empty())
        put(out, "Items in no group (left out of {}): {}\n",
            md.fitted ? "the model and of the residuals" : "the item analysis", list(names, md.ungrouped));

    const std::size_t gw = name_width(group_names, 5);
    // A coefficient's column holds its interval too where any group has one.
    const auto bracketed = [&](Coefficient c) {
        // Asked of all groups at once, since one interval widens the column for each of them.
        return std::any_of(r.group_stats.begin(), r.group_stats.end(),
                           [&](const GroupStats& st) { return interval_of(st, c).method != Interval::none; });
    };
    const bool alpha_iv = bracketed(Coefficient::alpha), omega_iv = bracketed(Coefficient::omega),
               raw_iv = bracketed(Coefficient::raw_alpha);
    // The longest usual case: a space, two brackets, a comma with its space, and two figures of 6
    // characters make 1 + 2 + 2 + 12 = 17.
    constexpr int bracket = 17;  // " [-0.123, -0.045]"
    const auto head = [&](const char* name, int width, bool iv) {
        // The empty second field pads the heading by the width of the brackets: "alpha" takes 7
        // characters alone and 7 + 17 = 24 with intervals.
        return fmt::format("{:>{}}{:{}}", name, width, "", iv ? bracket : 0);
    };
    const auto in_column = [&](const std::string& figure, const GroupStats& st, Coefficient c, bool iv) {
        if (!iv) return figure;
        const Interval& it = interval_of(st, c);
        const std::string b =
            it.method == Interval::none ? "" : " [" + cell(it.lower, 0) + ", " + cell(it.upper, 0) + "]";
        // A group without an interval still fills the 17 characters with spaces, so that the next
        // column starts at the same place in each row.
        return fmt::format("{}{:<{}}", figure, b, bracket);
    };
    std::string heads = fmt::format("  {:>4}  {:<{}}  {:>5}  {}  {}{}", "", "group", gw, "items",
                                    head("alpha", 7, alpha_iv), head("omega", 7, omega_iv),
                                    raw ? "  " + head("raw alpha", 9, raw_iv) : "");
    while (!heads.empty() && heads.back() == ' ') heads.pop_back();
    put(out, "\nGroups\n{}\n", heads);
    bool single = false;
    for (std::size_t g = 0; g < nf; ++g) {
        // A group of one item has none of these: a dash, not a NaN.
        const bool one = r.groups[g].items.size() < 2;
        // none is set for omega when no model was fitted, so that it too shows a dash. A NaN from
        // a group of two or more items is still printed as NaN.
        const auto figure = [&](double x, int width, bool none = false) {
            return one || none ? fmt::format("{:>{}}", "-", width) : fixed(x, width);
        };
        // Remembers across the loop that some group has one item, so the footnote explaining the
        // dash appears only when it is needed.
        single = single || one;
        const GroupStats& st = r.group_stats[g];
        std::string line = fmt::format(
            "  {:>4}  {:<{}}  {:>5}  {}  {}{}", g + 1, label(r.groups[g].name), gw, r.groups[g].items.size(),
            in_column(figure(md.alpha[g], 7), st, Coefficient::alpha, alpha_iv),
            in_column(figure(md.omega[g], 7, !md.fitted), st, Coefficient::omega, omega_iv),
            raw ? "  " + in_column(fmt::format("{:>9}", figure(st.raw_alpha, 7)), st, Coefficient::raw_alpha, raw_iv)
                : "");
        while (!line.empty() && line.back() == ' ') line.pop_back();
        put(out, "{}\n", line);
    }
    // The legend brings its own newline and may be empty, so nothing is added here; otherwise a
    // report without intervals would get a blank line.
    put(out, "{}", intervals_legend(r));
    put(out, "  alpha: standardised alpha, from the mean inter-item correlation of the group\n");
    if (raw)
        put(out, "  raw alpha: from the covariances, k/(k-1) (1 - sum of item variances / variance of the sum)\n");
    if (md.fitted)
        put(out, "  omega: from the items' loadings on their own group's composite, after {} communality iteration{}\n",
            md.niter, md.niter == 1 ? "" : "s");
    else
        put(out, "  omega: none, as the groups share items (it is the model's)\n");
    if (single) put(out, "  -: a group of one item has no alpha, raw alpha or omega\n");
    // Comes before the test of md.fitted, so groups that share items get their item analysis too.
    item_tables(out, r);
    if (!md.fitted) {
        put(out, "\nNo composites, loadings, communalities or residuals: the groups share {}\n",
            list(names, r.shared));
        if (full) chained_order_text(out, r);
        // What follows reads composites, loadings and communalities, which a model that was not
        // fitted does not supply. The chained order does not depend on it and is printed before
        // leaving.
        return;
    }

    put(out, "\nObserved composite correlations (of the unit-weighted sums of each group's items)\n");
    matrix(out, group_names, nf, [&](std::size_t g, std::size_t h) { return md.composite_observed(g, h); });
    // Without iterations this second matrix is left out of the text, while the JSON gives both
    // matrices for any fitted model.
    if (md.niter > 0) {
        put(out, "\nModel composite correlations (the communalities in place of the items' 1s, after {} iteration{})\n",
            md.niter, md.niter == 1 ? "" : "s");
        matrix(out, group_names, nf, [&](std::size_t g, std::size_t h) { return md.composite(g, h); });
    }

    put(out, "\nLoadings: each item's correlation with every composite; [ ] marks its own group's\n");
    const std::size_t iw = name_width(model_names);
    put(out, "  {:<{}}  {:<{}}  {:>7}", "item", iw, "group", gw, "h2");
    // A loading takes 9 characters, a space and then 6 digits between two marks, so the heading is
    // a space, 7 characters and a space. The last column drops its final space.
    for (std::size_t g = 0; g < nf; ++g) put(out, " {:>7}{}", g + 1, g + 1 < nf ? " " : "");
    put(out, "\n");
    for (std::size_t u = 0; u < ni; ++u) {
        std::string line = fmt::format("  {:<{}}  {:<{}}  {}", label(model_names[u]), iw,
                                       label(r.groups[md.group_of[u]].name), gw, fixed(md.communality[u]));
        for (std::size_t g = 0; g < nf; ++g) {
            // Brackets mark the item's own group and spaces take their place elsewhere, which
            // keeps the columns in line: "[ 0.512]" beside "  0.134 ".
            const bool own = g == md.group_of[u];
            line += fmt::format(" {}{}{}", own ? "[" : " ", fixed(md.loading(u, g), 6), own ? "]" : " ");
        }
        while (line.back() == ' ') line.pop_back();
        put(out, "{}\n", line);
    }
    put(out, "  h2: the item's communality (its diagonal after the iterations{})\n",
        md.niter == 0 ? "; with none, its input diagonal" : "");
    if (reflected > 0) put(out, "  -name: a reverse-keyed item, reflected before the model\n");

    if (full && md.has_residuals) {
        const std::vector<Pair> pairs = largest_residuals(md, static_cast<std::size_t>(r.top));
        // Each unordered pair counts once, so 5 places give 5 * 4 / 2 = 10. With fewer pairs than
        // r.top, the list simply holds them all.
        const std::size_t all = ni * (ni - 1) / 2;
        put(out, "\nLargest residual correlations after the multiple-group model ({} of {} pairs of grouped items)\n",
            pairs.size(), all);
        put(out, "  residual = observed minus the model's (own loading x composite correlation x own loading)\n");
        for (const Pair& p : pairs)
            put(out, "  {:<{}}  {:<{}}  {}\n", label(model_names[p.u]), iw, label(model_names[p.v]), iw, fixed(p.value));
    }
    if (full) chained_order_text(out, r);
}

}  // namespace

void write_text(const Result& r, Sink& out)
{
    heading(out, r);
    const auto& names = r.source.names;
    const std::size_t n = r.n();
    // Reads the same column-wise storage as write_json: row i, column j is at j * n + i.
    const auto at = [&](std::size_t i, std::size_t j) { return r.matrix[j * n + i]; };
    switch (r.analysis) {
    case Analysis::report: model_text(out, r, true); break;
    case Analysis::model: model_text(out, r, false); break;
    case Analysis::order:
        put(out, "Chained order from {} ({}): each next item the one most correlated (in absolute value) with the "
                 "last\n",
            valid_utf8(names[r.order[0]]), r.first_given ? "given" : "the largest sum of squared correlations");
        if (!r.reflected.empty()) put(out, "Reflected (signs reversed): {}\n", list(names, r.reflected));
        put(out, "\n");
        order_list(out, r, "r with the previous item");
        break;
    case Analysis::prop:
        put(out, "Coefficients of proportionality: the cosine of the angle between two items' rows of "
                 "correlations ({}), to the power {}\n\n",
            r.whole ? "whole rows" : "each pair's own two entries left out", power_text(r.ipow));
        matrix(out, names, n, at);
        break;
    case Analysis::correlate:
        put(out, "{} correlations, each pair over the respondents with both scores\n\n", correlation_title(r.source));
        matrix(out, names, n, at);
        break;
    }
    for (const std::string& note : r.notes) put(out, "Note: {}\n", valid_utf8(note));
    // The question texts of a second header row, beside the names they label.
    if (!r.source.labels.empty()) {
        put(out, "\nItem labels (the file's second header row)\n");
        const std::size_t w = name_width(r.source.names);
        // Stops at the shorter list, so names without a label are not printed and no index runs
        // past the labels.
        for (std::size_t i = 0; i < r.source.names.size() && i < r.source.labels.size(); ++i)
            put(out, "  {:<{}}  {}\n", label(r.source.names[i]), w, valid_utf8(r.source.labels[i]));
    }
}

// Collects the whole report in memory; write_text is the way to send it to a sink the caller
// already has.
std::string render_text(const Result& r)
{
    Sink out;
    write_text(r, out);
    return out.str();
}

}  // namespace vorlan::analysis
