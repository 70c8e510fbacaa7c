/*
 * Writes the results of the commands to an open stream as JSON, CSV or text. Each public writer
 * tests for JSON, then CSV, and returns after either; what remains is the text report. They share
 * small helpers for names, numbers and square matrices, which take the matrix as a function of (i,
 * j), so that the storage order is settled once in each caller. The writers print piece by piece
 * straight to the stream, so the order of the calls is the layout of the output. The numbers come
 * ready made from the caller; only the list of largest residuals is worked out here.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <fmt/format.h>

#include "text.h"

namespace vorlan::analysis {

namespace {

// The cap applies both to the column width in name_width and to the text in label; the two must
// agree or long names would push the numbers out of line.
constexpr std::size_t name_width_max = 28;

std::string fixed(double x, int width = 7)
{
    if (std::isnan(x)) return fmt::format("{:>{}}", "NaN", width);
    if (std::isinf(x)) return fmt::format("{:>{}}", x > 0 ? "Inf" : "-Inf", width);
    return fmt::format("{:{}.3f}", x, width);
}

// The width of a name column: the longest name in bytes, but no less than AT_LEAST and no more
// than the cap. Names of 3 and 40 bytes give 28; a single one of 3 gives the default 4, which fits
// the heading "item".
std::size_t name_width(const std::vector<std::string>& names, std::size_t at_least = 4)
{
    std::size_t w = at_least;
    for (const std::string& s : names) w = std::max(w, std::min(s.size(), name_width_max));
    return w;
}

// Names are made valid UTF-8 before they are shortened, so that the shortening works on
// well-formed text.
std::string label(const std::string& s) { return short_label(valid_utf8(s), name_width_max); }

std::string kind_text(const Matrix& m)
{
    const std::size_t n = m.names.size();
    // Scores are tested first: the respondent and pairwise counts belong to them alone, and the
    // covariance flag is consulted only for an input that was already a matrix.
    if (m.kind == InputKind::scores)
        return fmt::format("item scores of {} respondents on {}, correlated pairwise complete "
                           "(smallest pairwise count {})",
                           m.respondents, count(static_cast<long long>(n), "item", "items"), m.min_pairwise);
    return fmt::format("{} matrix of {}", m.covariance ? "covariance" : "correlation",
                       count(static_cast<long long>(n), "item", "items"));
}

void text_heading(std::FILE* out, const std::string& command, const Source& src)
{
    const Matrix& m = *src.matrix;
    fmt::print(out, "vorlan {}: {}\n", command, src.file);
    fmt::print(out, "Input: {}, {}-delimited\n", kind_text(m), delimiter_name(m.delimiter));
}

// A square matrix with row labels and numbered columns.
void text_matrix(std::FILE* out, const std::vector<std::string>& rows, std::size_t n,
                 const std::function<double(std::size_t, std::size_t)>& at)
{
    // The heading line starts with blanks of the same widths as the number and name of a row, and
    // a column is one space plus 7 places, the default width of fixed. Changing one of these means
    // changing the others.
    const std::size_t w = name_width(rows);
    fmt::print(out, "  {:>4}  {:<{}}", "", "", w);
    for (std::size_t j = 0; j < n; ++j) fmt::print(out, " {:>7}", j + 1);
    fmt::print(out, "\n");
    for (std::size_t i = 0; i < n; ++i) {
        fmt::print(out, "  {:>4}  {:<{}}", i + 1, label(rows[i]), w);
        for (std::size_t j = 0; j < n; ++j) fmt::print(out, " {}", fixed(at(i, j)));
        fmt::print(out, "\n");
    }
}

// JSON helpers: arrays of names and numbers on one line each.
std::string json_names(const std::vector<std::string>& all, const std::vector<std::size_t>& which)
{
    // WHICH holds positions in ALL, and the names come out in the order of WHICH. An empty WHICH
    // gives "[]".
    std::string s = "[";
    for (std::size_t k = 0; k < which.size(); ++k) s += (k ? ", " : "") + json_string(all[which[k]]);
    return s + "]";
}

std::string json_names(const std::vector<std::string>& all)
{
    // The whole list in its own order; the notes at the end of the JSON output go through here
    // too, so they are quoted like names.
    std::string s = "[";
    for (std::size_t k = 0; k < all.size(); ++k) s += (k ? ", " : "") + json_string(all[k]);
    return s + "]";
}

template <class F>
std::string json_row(std::size_t n, F at)
{
    std::string s = "[";
    for (std::size_t j = 0; j < n; ++j) {
        if (j) s += ", ";
        s += json_number(at(j));
    }
    return s + "]";
}

// Prints one row at a time, so that the text of a large matrix is never held as a whole. INDENT is
// the indentation of the closing bracket; the rows stand two spaces further in.
template <class F>
void json_matrix(std::FILE* out, std::size_t n, F at, const char* indent)
{
    fmt::print(out, "[");
    for (std::size_t i = 0; i < n; ++i)
        fmt::print(out, "{}\n{}  {}", i ? "," : "", indent, json_row(n, [&](std::size_t j) { return at(i, j); }));
    fmt::print(out, "\n{}]", indent);
}

// Ends with a comma and a newline, so the caller must go on with another key.
void json_input(std::FILE* out, const Source& src)
{
    const Matrix& m = *src.matrix;
    const char* kind = m.kind == InputKind::scores ? "scores" : m.covariance ? "covariances" : "correlations";
    // The delimiter passes through json_string because it may be a character, such as a tab, that
    // JSON does not allow unescaped.
    fmt::print(out, "  \"input\": {{\"file\": {}, \"kind\": \"{}\", \"delimiter\": {}", json_string(src.file), kind,
               json_string(std::string(1, m.delimiter)));
    if (m.kind == InputKind::scores)
        fmt::print(out, ", \"respondents\": {}, \"smallest_pairwise_count\": {}", m.respondents, m.min_pairwise);
    fmt::print(out, "}},\n");
}

bool any_nonfinite(const std::vector<double>& v)
{
    return std::any_of(v.begin(), v.end(), [](double x) { return !std::isfinite(x); });
}

// A CSV matrix with a header of names and a leading column of row names.
void csv_matrix(std::FILE* out, const std::vector<std::string>& names, const std::vector<std::size_t>& which,
                const std::function<double(std::size_t, std::size_t)>& at)
{
    // WHICH selects the names only: AT is called with output positions, not with which[i]. A
    // caller that passes another order than the input's must therefore pass a matrix already
    // arranged in it.
    const std::size_t n = which.size();
    std::string line;
    line += "\"\"";
    for (std::size_t j = 0; j < n; ++j) {
        line += ',';
        line += csv_field(names[which[j]]);
    }
    fmt::print(out, "{}\n", line);
    for (std::size_t i = 0; i < n; ++i) {
        line = csv_field(names[which[i]]);
        for (std::size_t j = 0; j < n; ++j) {
            line += ',';
            line += csv_number(at(i, j));
        }
        fmt::print(out, "{}\n", line);
    }
}

// The input order, for matrices that csv_matrix is to label without rearranging.
std::vector<std::size_t> identity(std::size_t n)
{
    std::vector<std::size_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

// Positions in the model, not in the input, with u < v. The value keeps its sign; only the ranking
// uses its size.
struct Pair {
    std::size_t u, v;
    double value;
};

// The TOP residuals of model items u < v with the largest absolute values,
// largest first (NaN counts as smallest), kept in a heap of TOP pairs so
// that thousands of items need no list of every pair.
std::vector<Pair> largest_residuals(const Model& md, std::size_t top)
{
    // Ties are settled by v and then u, so no two different pairs rank equal and the list does not
    // depend on how the heap moved them. -0.30 ranks above 0.20, and both rank above NaN. The NaN
    // tests come first because comparing NaN with > would not give the consistent order that the
    // heap functions need.
    const auto before = [](const Pair& a, const Pair& b) {  // a ranks above b
        const double x = std::fabs(a.value), y = std::fabs(b.value);
        if (std::isnan(y)) return !std::isnan(x) || a.v < b.v || (a.v == b.v && a.u < b.u);
        if (std::isnan(x)) return false;
        if (x != y) return x > y;
        return a.v < b.v || (a.v == b.v && a.u < b.u);
    };
    // The heap functions put the greatest element in front, and under this comparison the greatest
    // is the one ranked last.
    std::vector<Pair> heap;  // the worst kept pair on top
    // With no room for any pair, the loop below would read the front of an empty heap.
    if (top == 0) return heap;
    for (std::size_t v = 1; v < md.ni(); ++v)
        for (std::size_t u = 0; u < v; ++u) {
            // With TOP 2 and values 0.1, -0.4, 0.3 in turn, the first two fill the heap with 0.1
            // in front; 0.3 ranks above it and takes its place. pop_heap moves the front to the
            // back, where it is overwritten before push_heap restores the order.
            const Pair p{u, v, md.residual(u, v)};
            if (heap.size() < top) {
                heap.push_back(p);
                std::push_heap(heap.begin(), heap.end(), before);
            } else if (before(p, heap.front())) {
                std::pop_heap(heap.begin(), heap.end(), before);
                heap.back() = p;
                std::push_heap(heap.begin(), heap.end(), before);
            }
        }
    // Sorting by the same comparison turns the heap into a list with the best ranked first. With
    // fewer than TOP pairs, it holds them all.
    std::sort_heap(heap.begin(), heap.end(), before);
    return heap;
}

std::string item_label(const Matrix& m, const Model& md, std::size_t u)
{
    return (md.reversed[u] ? "-" : "") + m.names[md.item[u]];
}

}  // namespace

// GROUPS must be in the order of the model's groups, as both are read with the same g. An empty
// ORDER means there is none to report. TOP limits the residuals of the text report only; JSON and
// CSV give them in full.
void write_model(std::FILE* out, Format f, const Source& src, const std::vector<Group>& groups, const Model& md,
                 const std::vector<std::size_t>& order, std::size_t top, const std::string& command)
{
    const Matrix& m = *src.matrix;
    const std::size_t ni = md.ni(), nf = md.nf();
    const bool cov = m.covariance;
    std::vector<std::string> group_names;
    for (const Group& g : groups) group_names.push_back(g.name);
    std::vector<std::string> model_names;
    for (std::size_t u = 0; u < ni; ++u) model_names.push_back(item_label(m, md, u));
    // Input positions of the reversed items, listed in the model's order, so that json_names can
    // look them up in the input's names.
    std::vector<std::size_t> reflected;
    for (std::size_t u = 0; u < ni; ++u)
        if (md.reversed[u]) reflected.push_back(md.item[u]);

    if (f == Format::json) {
        fmt::print(out, "{{\n  \"command\": \"{}\",\n", command);
        json_input(out, src);
        fmt::print(out, "  \"niter\": {},\n", md.niter);
        fmt::print(out, "  \"items\": {},\n", json_names(m.names));
        fmt::print(out, "  \"ungrouped\": {},\n", json_names(m.names, md.ungrouped));
        fmt::print(out, "  \"reflected\": {},\n", json_names(m.names, reflected));
        fmt::print(out, "  \"groups\": [");
        for (std::size_t g = 0; g < nf; ++g) {
            // groups[g].reversed runs parallel to groups[g].items; this picks out the items whose
            // flag is set.
            std::vector<std::size_t> rev;
            for (std::size_t k = 0; k < groups[g].items.size(); ++k)
                if (groups[g].reversed[k]) rev.push_back(groups[g].items[k]);
            fmt::print(out,
                       "{}\n    {{\"name\": {}, \"size\": {}, \"alpha\": {}, \"omega\": {}, \"items\": {}, "
                       "\"reversed\": {}}}",
                       g ? "," : "", json_string(groups[g].name), groups[g].items.size(), json_number(md.alpha[g]),
                       md.omega_defined() ? json_number(md.omega[g]) : "null", json_names(m.names, groups[g].items),
                       json_names(m.names, rev));
        }
        fmt::print(out, "\n  ],\n  \"loadings\": [");
        // Items carry their plain names here, with the reflection under a key of its own; the
        // minus sign is used in the text report alone.
        for (std::size_t u = 0; u < ni; ++u)
            fmt::print(out, "{}\n    {{\"item\": {}, \"group\": {}, \"reversed\": {}, \"communality\": {}, \"loadings\": {}}}",
                       u ? "," : "", json_string(m.names[md.item[u]]), json_string(groups[md.group_of[u]].name),
                       md.reversed[u] ? "true" : "false", json_number(md.communality[u]),
                       json_row(nf, [&](std::size_t g) { return md.loading(u, g); }));
        fmt::print(out, "\n  ],\n  \"composites\": ");
        json_matrix(out, nf, [&](std::size_t g, std::size_t h) { return md.composite(g, h); }, "  ");
        fmt::print(out, ",\n  \"residuals\": ");
        // The residual matrix follows the model's item order, so that order is written beside it.
        // Without residuals the key is still present, as null.
        if (md.has_residuals) {
            fmt::print(out, "{{\n    \"items\": {},\n    \"matrix\": ", json_names(m.names, md.item));
            json_matrix(out, ni, [&](std::size_t u, std::size_t v) { return md.residual(u, v); }, "    ");
            fmt::print(out, "\n  }}");
        } else
            fmt::print(out, "null");
        fmt::print(out, ",\n  \"order\": {}", order.empty() ? std::string("null") : json_names(m.names, order));
        // The notes explain to the reader of the JSON why a null stands where a number is
        // expected; with nothing to explain, the list is empty.
        std::vector<std::string> notes;
        if (!md.omega_defined()) notes.push_back("no communality iterations (niter 0): omega is not defined and is null");
        if (any_nonfinite(md.r) || any_nonfinite(md.alpha) || any_nonfinite(md.omega))
            notes.push_back("values that are not finite numbers (NaN, infinities) are written as null");
        fmt::print(out, ",\n  \"notes\": {}\n}}\n", json_names(notes));
        return;
    }

    if (f == Format::csv) {
        // One long table: what, row, column, value.
        fmt::print(out, "table,row,column,value\n");
        for (std::size_t g = 0; g < nf; ++g) {
            const std::string name = csv_field(groups[g].name);
            fmt::print(out, "group,{},size,{}\n", name, groups[g].items.size());
            fmt::print(out, "group,{},alpha,{}\n", name, csv_number(md.alpha[g]));
            // The row is written even when omega is not defined, with NA in place of the number.
            fmt::print(out, "group,{},omega,{}\n", name, md.omega_defined() ? csv_number(md.omega[g]) : "NA");
        }
        for (std::size_t u = 0; u < ni; ++u) {
            const std::string item = csv_field(m.names[md.item[u]]);
            fmt::print(out, "item,{},group,{}\n", item, csv_field(groups[md.group_of[u]].name));
            fmt::print(out, "item,{},reversed,{}\n", item, md.reversed[u] ? 1 : 0);
            fmt::print(out, "item,{},communality,{}\n", item, csv_number(md.communality[u]));
            for (std::size_t g = 0; g < nf; ++g)
                fmt::print(out, "loading,{},{},{}\n", item, csv_field(groups[g].name), csv_number(md.loading(u, g)));
        }
        // Items outside the model have no communality or loadings; this row alone keeps them in
        // the table.
        for (std::size_t i : md.ungrouped) fmt::print(out, "item,{},group,NA\n", csv_field(m.names[i]));
        for (std::size_t g = 0; g < nf; ++g)
            for (std::size_t h = 0; h < nf; ++h)
                fmt::print(out, "composite,{},{},{}\n", csv_field(groups[g].name), csv_field(groups[h].name),
                           csv_number(md.composite(g, h)));
        // Each pair appears once, with u before v, and the diagonal is left out: 4 items give 6
        // rows.
        if (md.has_residuals)
            for (std::size_t v = 1; v < ni; ++v)
                for (std::size_t u = 0; u < v; ++u)
                    fmt::print(out, "residual,{},{},{}\n", csv_field(m.names[md.item[u]]),
                               csv_field(m.names[md.item[v]]), csv_number(md.residual(u, v)));
        // The place in the chain is counted from 1 and stands in the row column.
        for (std::size_t p = 0; p < order.size(); ++p)
            fmt::print(out, "order,{},item,{}\n", p + 1, csv_field(m.names[order[p]]));
        return;
    }

    // Text.
    text_heading(out, command, src);
    fmt::print(out, "Model: multiple-group method, {} of {} ({} reflected), {} communality iteration{}\n",
               count(static_cast<long long>(nf), "group", "groups"), count(static_cast<long long>(ni), "item", "items"),
               reflected.size(), md.niter, md.niter == 1 ? "" : "s");
    if (!md.ungrouped.empty()) {
        std::string list;
        // Names in running text are not shortened, as no column depends on their length.
        for (std::size_t k = 0; k < md.ungrouped.size(); ++k) list += (k ? ", " : "") + valid_utf8(m.names[md.ungrouped[k]]);
        fmt::print(out, "Items in no group (left out of the model): {}\n", list);
    }
    // At least 5, the width of the heading "group". The same width serves the table of loadings
    // further down.
    const std::size_t gw = name_width(group_names, 5);
    fmt::print(out, "\nGroups\n  {:>4}  {:<{}}  {:>5}  {:>7}  {:>7}\n", "", "group", gw, "items", "alpha", "omega");
    // "-(a)" points to the footnote printed below under the same condition, omega_defined; the two
    // must stay together.
    for (std::size_t g = 0; g < nf; ++g)
        fmt::print(out, "  {:>4}  {:<{}}  {:>5}  {}  {}\n", g + 1, label(groups[g].name), gw, groups[g].items.size(),
                   fixed(md.alpha[g]), md.omega_defined() ? fixed(md.omega[g]) : fmt::format("{:>7}", "-(a)"));
    fmt::print(out, "  alpha: {}, from the mean inter-item {} of the group (1 for a single item)\n",
               cov ? "raw alpha" : "standardised alpha", cov ? "covariance" : "correlation");
    fmt::print(out, "  omega: from the items' loadings on their own group's composite, after {} communality "
                    "iteration{}\n",
               md.niter, md.niter == 1 ? "" : "s");
    if (!md.omega_defined())
        fmt::print(out, "  (a) no communality iterations (--niter 0): the model gives no omega\n");

    fmt::print(out, "\nComposite correlations (unit-weighted sums of each group's items)\n");
    text_matrix(out, group_names, nf, [&](std::size_t g, std::size_t h) { return md.composite(g, h); });

    fmt::print(out, "\nLoadings: each item's {}; [ ] marks its own group's\n",
               cov ? "covariance with every composite over that composite's standard deviation"
                   : "correlation with every composite");
    // Measured on the names with their minus signs, since those are the ones printed.
    const std::size_t iw = name_width(model_names);
    fmt::print(out, "  {:<{}}  {:<{}}  {:>7}", "item", iw, "group", gw, "h2");
    // A cell is a space, a bracket or blank, 6 places and a bracket or blank, 9 in all. The
    // heading matches this with a space, 7 places and a space, so the numbers line up at their
    // last digit. The last column drops its closing space.
    for (std::size_t g = 0; g < nf; ++g) fmt::print(out, " {:>7}{}", g + 1, g + 1 < nf ? " " : "");
    fmt::print(out, "\n");
    for (std::size_t u = 0; u < ni; ++u) {
        std::string line = fmt::format("  {:<{}}  {:<{}}  {}", label(model_names[u]), iw,
                                       label(groups[md.group_of[u]].name), gw, fixed(md.communality[u]));
        for (std::size_t g = 0; g < nf; ++g) {
            // Blanks stand in for the brackets of the other groups, which keeps the columns
            // aligned; the blank this leaves at the end of a line is stripped afterwards.
            const bool own = g == md.group_of[u];
            line += fmt::format(" {}{}{}", own ? "[" : " ", fixed(md.loading(u, g), 6), own ? "]" : " ");
        }
        while (line.back() == ' ') line.pop_back();
        fmt::print(out, "{}\n", line);
    }
    fmt::print(out, "  h2: the item's communality (its diagonal after the iterations{})\n",
               md.niter == 0 ? "; with none, its input diagonal" : "");
    if (!reflected.empty()) fmt::print(out, "  -name: a reverse-keyed item, reflected before the model\n");

    if (md.has_residuals) {
        const std::vector<Pair> pairs = largest_residuals(md, top);
        // The number of pairs u < v: 5 items give 10. SHOWN can be smaller than TOP when there are
        // not that many pairs.
        const std::size_t shown = pairs.size(), all = md.ni() * (md.ni() - 1) / 2;
        fmt::print(out, "\nLargest residual {}s after the multiple-group model ({} of {} pairs of grouped items)\n",
                   cov ? "covariance" : "correlation", shown, all);
        fmt::print(out, "  residual = observed minus the model's (own loading x composite correlation x own loading)\n");
        for (std::size_t k = 0; k < shown; ++k)
            fmt::print(out, "  {:<{}}  {:<{}}  {}\n", label(model_names[pairs[k].u]), iw, label(model_names[pairs[k].v]),
                       iw, fixed(pairs[k].value));
    }
    if (!order.empty()) {
        fmt::print(out, "\nChained order: each next item the one most correlated (in absolute value) with the last\n");
        // The chain runs over the input's items, so it is read from the input matrix and not from
        // the model's.
        const std::size_t n = m.names.size();
        for (std::size_t p = 0; p < order.size(); ++p) {
            // m.r is in input order, so both neighbours go through ORDER: with n = 4 and a chain
            // starting 2, 0, the second line reads m.r[0 * 4 + 2]. The absolute value is shown
            // because the chain is chosen by it. The first item has no predecessor and so no
            // value.
            if (p == 0)
                fmt::print(out, "  {:>4}  {}\n", 1, label(m.names[order[0]]));
            else
                fmt::print(out, "  {:>4}  {:<{}}  {} {}\n", p + 1, label(m.names[order[p]]), name_width(m.names),
                           cov ? "|cov|" : "|r|", fixed(std::fabs(m.r[order[p] * n + order[p - 1]]), 5));
        }
    }
}

// MAT must already be arranged in ORDER, while ORDER and REFLECTED hold input positions. ORDER
// needs an entry for each item and may not be empty, as its first is read in the JSON and the text
// forms.
void write_order(std::FILE* out, Format f, const Source& src, const std::vector<std::size_t>& order,
                 bool first_given, const std::vector<std::size_t>& reflected, const std::vector<double>& mat)
{
    const Matrix& m = *src.matrix;
    const std::size_t n = m.names.size();
    // Stored by columns; i and j are places in the chain, not input positions.
    const auto at = [&](std::size_t i, std::size_t j) { return mat[j * n + i]; };
    if (f == Format::json) {
        fmt::print(out, "{{\n  \"command\": \"order\",\n");
        json_input(out, src);
        // "first_chosen" is true when the starting item was not given by the user, the reverse of
        // FIRST_GIVEN.
        fmt::print(out, "  \"items\": {},\n  \"first\": {},\n  \"first_chosen\": {},\n  \"reflected\": {},\n",
                   json_names(m.names), json_string(m.names[order[0]]), first_given ? "false" : "true",
                   json_names(m.names, reflected));
        // "items" above is in input order, but the matrix follows "order"; a reader has to label
        // its rows from the latter.
        fmt::print(out, "  \"order\": {},\n  \"matrix\": ", json_names(m.names, order));
        json_matrix(out, n, at, "  ");
        fmt::print(out, "\n}}\n");
        return;
    }
    if (f == Format::csv) {
        // ORDER supplies the names and AT is already in chain order, which is the pairing
        // csv_matrix expects.
        csv_matrix(out, m.names, order, at);
        return;
    }
    text_heading(out, "order", src);
    fmt::print(out, "Chained order from {} ({}): each next item the one most correlated (in absolute value) with "
                    "the last\n",
               valid_utf8(m.names[order[0]]), first_given ? "given by --first" : "the largest sum of squared correlations");
    if (!reflected.empty()) {
        std::string list;
        for (std::size_t k = 0; k < reflected.size(); ++k) list += (k ? ", " : "") + valid_utf8(m.names[reflected[k]]);
        fmt::print(out, "Reflected (signs reversed): {}\n", list);
    }
    const std::size_t w = name_width(m.names);
    fmt::print(out, "\n  {:>4}  {:<{}}  {}\n", "", "item", w, "r with the previous item");
    // Neighbours in the chain are neighbours in MAT, so the value is simply entry (p, p - 1).
    // Unlike the chain in write_model, it is printed with its sign.
    for (std::size_t p = 0; p < n; ++p) {
        if (p == 0) fmt::print(out, "  {:>4}  {}\n", 1, label(m.names[order[0]]));
        else fmt::print(out, "  {:>4}  {:<{}}  {}\n", p + 1, label(m.names[order[p]]), w, fixed(at(p, p - 1)));
    }
}

// P is an n by n matrix held by columns in input order. WHOLE and IPOW change nothing in it here;
// they only describe how it was made.
void write_prop(std::FILE* out, Format f, const Source& src, const std::vector<double>& p, bool whole,
                std::int32_t ipow)
{
    const Matrix& m = *src.matrix;
    const std::size_t n = m.names.size();
    const auto at = [&](std::size_t i, std::size_t j) { return p[j * n + i]; };
    const std::string power = power_text(ipow);
    if (f == Format::json) {
        fmt::print(out, "{{\n  \"command\": \"prop\",\n");
        json_input(out, src);
        // IPOW is in hundredths: 250 is written as 2.5. Dividing by 100.0 and not by 100 keeps the
        // fraction.
        fmt::print(out, "  \"items\": {},\n  \"profiles\": \"{}\",\n  \"power\": {},\n  \"matrix\": ",
                   json_names(m.names), whole ? "whole" : "without the pair's own entries", json_number(ipow / 100.0));
        json_matrix(out, n, at, "  ");
        // One fixed note, present only if some coefficient is not finite and so was written as
        // null.
        fmt::print(out, ",\n  \"notes\": {}\n}}\n",
                   any_nonfinite(p) ? "[\"values that are not finite numbers (NaN, infinities) are written as null\"]"
                                    : "[]");
        return;
    }
    if (f == Format::csv) {
        csv_matrix(out, m.names, identity(n), at);
        return;
    }
    text_heading(out, "prop", src);
    fmt::print(out, "Coefficients of proportionality: the cosine of the angle between two items' rows of "
                    "correlations ({}), to the power {}\n\n",
               whole ? "whole rows" : "each pair's own two entries left out", power);
    text_matrix(out, m.names, n, at);
}

// The matrix is the input's own m.r, computed when the scores were read, so nothing else has to be
// passed in.
void write_correlations(std::FILE* out, Format f, const Source& src)
{
    const Matrix& m = *src.matrix;
    const std::size_t n = m.names.size();
    const auto at = [&](std::size_t i, std::size_t j) { return m.r[j * n + i]; };
    if (f == Format::json) {
        fmt::print(out, "{{\n  \"command\": \"correlate\",\n");
        json_input(out, src);
        fmt::print(out, "  \"items\": {},\n  \"matrix\": ", json_names(m.names));
        json_matrix(out, n, at, "  ");
        fmt::print(out, "\n}}\n");
        return;
    }
    if (f == Format::csv) {
        // Rows and columns stay in input order here; only the heat map rearranges them.
        csv_matrix(out, m.names, identity(n), at);
        return;
    }
    text_heading(out, "correlate", src);
    fmt::print(out, "Pearson correlations, each pair over the respondents with both scores\n\n");
    text_matrix(out, m.names, n, at);
}

}  // namespace vorlan::analysis
