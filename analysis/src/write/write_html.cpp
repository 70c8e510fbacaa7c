// The result as one self-contained HTML document: every table, the warnings
// and the heat map inline, the style in the page itself, no script, no
// font, no image or link to anything outside it, so that it can be mailed,
// archived and printed as it is. Every text from the input is escaped.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "util/quote.h"
#include "run/core.h"
#include "util/errors.h"
#include "write/sink.h"
#include "write/text.h"

namespace vorlan::analysis {

namespace {

using Out = Sink;

// Stands for a figure that is not there: number() turns it into the dash, keyed() leaves out
// data-value, and a test for finiteness fails on it, so that a column's present() reports no
// figure.
constexpr double none = std::numeric_limits<double>::quiet_NaN();
// The entries of a matrix shown as a table; a larger one is in the heat map only.
constexpr std::size_t matrix_table_max = 60;

std::string esc(std::string_view s) { return xml_text(s); }

// The dash of a figure that is not there; its footnote says why.
constexpr const char* dash = "&#8211;";

std::string number(double x, int decimals = 3)
{
    if (!std::isfinite(x)) return dash;
    std::string s = fmt::format("{:.{}f}", x, decimals);
    // A tiny negative figure rounds to zero: no sign on it.
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// A score as written (whole numbers without decimals).
std::string score(double x)
{
    if (!std::isfinite(x)) return dash;
    // The bound keeps the cast inside the range of long long. 4.0 gives 4 and 2.5 stays 2.5; the g
    // format holds six significant digits, so 1234.5678 shows as 1234.57, and the full value is in
    // the cell's data attribute where it has one.
    if (x == std::floor(x) && std::fabs(x) < 1e15) return fmt::format("{}", static_cast<long long>(x));
    return fmt::format("{:g}", x);
}

// TEXT goes in as markup, unescaped, because it may be the dash's entity or hold an interval's
// span; the caller escapes names first. ATTRS must begin with a space, as keyed() makes it, since
// it directly follows the class or the bare tag name.
std::string td(const std::string& text, bool numeric = true, const std::string& attrs = "")
{
    return (numeric ? "<td class=\"num\"" : "<td") + attrs + ">" + text + "</td>";
}

// A figure's exact value for a data attribute: the shortest digits that
// read back as the same double, as the JSON report writes it.
std::string exact(double x) { return fmt::format("{}", x); }

// A figure's cell attributes: its JSON key, and its exact value where it has one.
std::string keyed(const std::string& key, double x)
{
    // A missing figure keeps its key but has no data-value, so a reader of the page can tell it
    // from a number without parsing the dash. KEY is not escaped; the callers here pass fixed
    // names.
    return std::isfinite(x) ? fmt::format(" data-key=\"{}\" data-value=\"{}\"", key, exact(x))
                            : fmt::format(" data-key=\"{}\"", key);
}

// The JSON keys of an item row's figures: these and item_figures.
constexpr NamedItemFigure item_keys[] = {
    {"raw_r", &ItemStatistics::raw_r},
    {"std_r", &ItemStatistics::std_r},
    {"r_drop", &ItemStatistics::r_drop},
    {"alpha_if_deleted", &ItemStatistics::alpha_if_deleted},
    {"std_alpha_if_deleted", &ItemStatistics::std_alpha_if_deleted},
};

// Handed to put() as an argument and not as part of its format string, where the braces would be
// read as replacement fields. The selectors name the classes and the heatmap id written by the
// functions below, so a class renamed there must be renamed here. Tables marked small are kept
// whole in print; others may break between rows, with their head repeated.
const char* const style = R"(
:root { color-scheme: light; }
body { font-family: system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
       color: #111; background: #fff; margin: 1.5rem auto; max-width: 72rem; padding: 0 1rem; line-height: 1.4; }
h1 { font-size: 1.5rem; margin: 0 0 .4rem; overflow-wrap: anywhere; }
h2 { font-size: 1.2rem; margin: 2rem 0 .5rem; border-bottom: 1px solid #999; }
h3 { font-size: 1.05rem; margin: 1.4rem 0 .3rem; overflow-wrap: anywhere; }
p, li { max-width: 60rem; }
.input { margin: 0; }
.warnings { border: 2px solid #b00020; background: #fff4f4; padding: .4rem 1rem; margin: 1rem 0; }
.warnings h2 { color: #b00020; border: 0; margin: .4rem 0; }
.warnings li { margin: .3rem 0; }
.kind { font-family: ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace; font-weight: bold; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; margin: .4rem 0 .2rem; }
caption { text-align: left; font-weight: bold; padding: .2rem 0; caption-side: top; }
table { min-width: 24rem; }
th, td { padding: .15rem .45rem; border-bottom: 1px solid #ddd; vertical-align: top; }
thead th { border-bottom: 2px solid #555; text-align: right; vertical-align: bottom; }
thead th.text, tbody th { text-align: left; font-weight: normal; overflow-wrap: break-word; }
tbody th { min-width: 6rem; max-width: 20rem; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.own { font-weight: bold; background: #eef; }
.ci { color: #333; }
caption .legend { display: block; font-weight: normal; font-size: .9rem; }
.scroll caption { position: sticky; left: 0; max-width: calc(100vw - 2rem); }
.notes { font-size: .85rem; color: #333; margin: .2rem 0 1rem; padding-left: 1.2rem; }
.notes li { margin: .1rem 0; }
figure { margin: 1rem 0; }
figure svg { max-width: 100%; height: auto; }
footer { margin-top: 2rem; font-size: .8rem; color: #555; }
@page { margin: 14mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9pt; color: #000; background: #fff; }
  .warnings { background: #fff; border-color: #000; }
  .warnings h2, footer, .notes { color: #000; }
  td.own { background: #fff; }
  .scroll { overflow: visible; }
  table { font-size: 8pt; min-width: 0; }
  th, td { padding: .1rem .3rem; }
  thead { display: table-header-group; }
  tr, caption, figure { break-inside: avoid; page-break-inside: avoid; }
  table.small { break-inside: avoid; page-break-inside: avoid; }
  h2, h3 { break-after: avoid; page-break-after: avoid; }
  #heatmap { break-before: page; page-break-before: always; }
}
)";

// A column of figures: its head, what the head means (a footnote), and one
// value per row; absent: why a dash stands in it, when it does, or, where
// rows differ, why_at(row).
struct Column {
    // Markup written as it is, both in the table's head and in the footnotes, so text from the
    // input has to be escaped before it gets here.
    std::string head;
    // Empty for a column that needs no footnote of its own: none is written then, not even the
    // reason for its dashes.
    std::string meaning;
    // Its text is what counts for the footnote: a cell that equals the dash exactly is marked as
    // missing, whatever present() says for that row.
    std::function<std::string(std::size_t)> cell;
    // Decides only whether the column is shown at all: table() drops a column for which this holds
    // in no row. The default keeps the column even when every cell is a dash.
    std::function<bool(std::size_t)> present = [](std::size_t) { return true; };
    // Given without a full stop at its end, since the notes that use it add one.
    std::string absent;
    // When set, it replaces absent for every row, even where it returns an empty string.
    std::function<std::string(std::size_t)> why_at = nullptr;
    // Attributes of a row's cell beyond its class (" data-key=..."), if any.
    std::function<std::string(std::size_t)> attrs = nullptr;
};

// Why column C has a dash in the rows for which SHOWN holds: each reason
// once, in row order ("" when none is given).
std::string reasons(const Column& c, std::size_t rows, const std::function<bool(std::size_t)>& shown)
{
    // A plain list searched from the start keeps the reasons in the order they first appear. Two
    // groups of one item followed by a larger one without its respondents give two reasons, joined
    // by a semicolon, not three.
    std::vector<std::string> all;
    for (std::size_t i = 0; i < rows; ++i) {
        if (!shown(i)) continue;
        std::string why = c.why_at ? c.why_at(i) : c.absent;
        if (!why.empty() && std::find(all.begin(), all.end(), why) == all.end()) all.push_back(std::move(why));
    }
    std::string out;
    for (const std::string& why : all) out += (out.empty() ? "" : "; ") + why;
    return out;
}

// One table of rows named by ROW_HEAD cells, with the footnotes under it:
// what each head means and why a dash stands where one does. A column
// with no figure at all is left out and its footnote says so.
void table(Out& out, const std::string& caption, const std::string& row_head,
           const std::vector<std::string>& row_heads, const std::vector<std::string>& lead_heads, const std::function<std::vector<std::string>(std::size_t)>& lead,
           std::vector<Column> columns, std::vector<std::string> notes = {}, bool small = false,
           std::vector<std::string>* said = nullptr)
{
    // A footnote already under an earlier table of the same kind is not repeated.
    const auto fresh = [&](const std::string& note) {
        // Without a list to remember them in, each note counts as fresh. With one, a note is
        // recorded as it is tested, so a second test of the same text returns false; test a note
        // once only.
        if (said == nullptr) return true;
        if (std::find(said->begin(), said->end(), note) != said->end()) return false;
        said->push_back(note);
        return true;
    };
    const std::size_t rows = row_heads.size();
    std::vector<Column> shown;
    // The columns left out, one note for each reason.
    std::vector<std::pair<std::string, std::string>> left_out;  // reason, heads
    // Parts the columns into those shown and those dropped. The shown ones are moved out of
    // COLUMNS, so nothing after this loop may read it.
    for (Column& c : columns) {
        std::size_t present = 0;
        for (std::size_t i = 0; i < rows; ++i) present += c.present(i) ? 1 : 0;
        // With no rows at all every column stays, so that an empty table still has its heads.
        if (present == 0 && rows > 0) {
            const std::string why = reasons(c, rows, [](std::size_t) { return true; });
            // A column for which no reason is given disappears without a note.
            if (why.empty()) continue;
            // Columns dropped for the same reason share a note: in the groups table of a matrix
            // input, mean and sd give "No mean, sd: it needs item scores (the input is a matrix)."
            auto it = std::find_if(left_out.begin(), left_out.end(), [&](const auto& p) { return p.first == why; });
            if (it == left_out.end()) left_out.emplace_back(why, c.head);
            else it->second += ", " + c.head;
            continue;
        }
        shown.push_back(std::move(c));
    }
    // These go after the caller's own notes, and all of them after the footnotes of the columns
    // shown.
    for (const auto& [why, heads] : left_out) notes.push_back(fmt::format("No {}: {}.", heads, why));
    out.put("<div class=\"scroll\"><table{}>\n<caption>{}</caption>\n<thead><tr>", small ? " class=\"small\"" : "",
            caption);
    out.put("<th scope=\"col\" class=\"text\">{}</th>", row_head);
    for (const std::string& h : lead_heads) out.put("<th scope=\"col\" class=\"text\">{}</th>", h);
    for (const Column& c : shown) out.put("<th scope=\"col\">{}</th>", c.head);
    out.put("</tr></thead>\n<tbody>\n");
    // Filled while the cells are written and read again for the footnotes, so that reasons() is
    // asked only about rows that really show a dash.
    std::vector<std::vector<bool>> dashed(shown.size(), std::vector<bool>(rows, false));
    for (std::size_t i = 0; i < rows; ++i) {
        out.put("<tr><th scope=\"row\">{}</th>", row_heads[i]);
        // LEAD must return one cell for each of LEAD_HEADS, already escaped; otherwise the figures
        // slide out from under their heads.
        for (const std::string& s : lead(i)) out.append(td(s, false));
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const std::string s = shown[k].cell(i);
            dashed[k][i] = s == dash;
            out.append(td(s, true, shown[k].attrs ? shown[k].attrs(i) : ""));
        }
        out.put("</tr>\n");
    }
    out.put("</tbody></table></div>\n");
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        if (shown[k].meaning.empty()) continue;
        std::string line = fmt::format("<b>{}</b>: {}", shown[k].head, shown[k].meaning);
        const std::vector<bool>& d = dashed[k];
        // The reason is added only where a dash stands. The fallback, "not defined (NaN)", is used
        // when none of the column's dashed rows has a reason; if one has, that reason alone is
        // written.
        if (std::find(d.begin(), d.end(), true) != d.end()) {
            const std::string why = reasons(shown[k], rows, [&](std::size_t i) { return d[i]; });
            line += fmt::format("; {}: {}.", dash, why.empty() ? "not defined (NaN)" : why);
        }
        lines.push_back(std::move(line));
    }
    lines.insert(lines.end(), notes.begin(), notes.end());
    // Tests the finished lines, reasons included, so a footnote is dropped only when the whole
    // line has been said before: the same column with another reason for its dashes is explained
    // again. The predicate also records each new line in SAID.
    std::erase_if(lines, [&](const std::string& l) { return !fresh(l); });
    if (lines.empty()) return;
    out.put("<ul class=\"notes\">\n");
    for (const std::string& l : lines) out.put("<li>{}</li>\n", l);
    out.put("</ul>\n");
}

// A square matrix of figures with the same names on rows and columns;
// VALUES: each cell with its exact value (data-value).
void square(Out& out, const std::string& caption, const std::vector<std::string>& names,
            const std::function<double(std::size_t, std::size_t)>& at, std::vector<std::string> notes = {},
            bool values = false)
{
    const std::size_t n = names.size();
    // Set by any cell that is not finite, infinity included, and turned into one closing note
    // after the table.
    bool nan = false;
    out.put("<div class=\"scroll\"><table class=\"small\">\n<caption>{}</caption>\n<thead><tr><td></td>", caption);
    for (const std::string& s : names) out.put("<th scope=\"col\">{}</th>", s);
    out.put("</tr></thead>\n<tbody>\n");
    // AT is called with the row first and the column second. The names serve both edges and go in
    // as they are, so the caller has to escape them.
    for (std::size_t i = 0; i < n; ++i) {
        out.put("<tr><th scope=\"row\">{}</th>", names[i]);
        for (std::size_t j = 0; j < n; ++j) {
            const double x = at(i, j);
            nan = nan || !std::isfinite(x);
            out.append(td(number(x), true, values && std::isfinite(x) ? fmt::format(" data-value=\"{}\"", exact(x)) : ""));
        }
        out.put("</tr>\n");
    }
    out.put("</tbody></table></div>\n");
    if (nan) notes.push_back(fmt::format("{} where the figure is not defined (NaN).", dash));
    if (notes.empty()) return;
    out.put("<ul class=\"notes\">\n");
    for (const std::string& s : notes) out.put("<li>{}</li>\n", s);
    out.put("</ul>\n");
}

std::string plural(std::size_t n, std::string_view one, std::string_view many)
{
    return count(static_cast<long long>(n), one, many);
}

void heading(Out& out, const Result& r)
{
    const Source& s = r.source;
    // Built as plain text and escaped in one go when it is written. Nothing added to it here may
    // be markup or escaped already, or an ampersand would be escaped twice.
    std::string what;
    if (s.kind == InputKind::scores)
        what = fmt::format("item scores of {} respondents on {}, {}correlated pairwise complete (smallest pairwise "
                           "count {})",
                           s.respondents, plural(s.names.size(), "item", "items"), ordinal_words(s), s.min_pairwise);
    else
        what = fmt::format("{} matrix of {}{}{}", s.covariance ? "covariance" : "correlation",
                           plural(s.names.size(), "item", "items"),
                           s.covariance ? ", turned into correlations" : "",
                           s.respondents > 0 ? ", " + counted(s.respondents, "respondent", "respondents") + " (as given)" : "");
    if (s.from_csv) what += fmt::format(", {}-delimited", delimiter_name(s.delimiter));
    out.put("<header>\n<h1>vorlan {}: {}</h1>\n<p class=\"input\"><b>Input</b>: {}.</p>\n", analysis_name(r.analysis),
            esc(s.name), esc(what));
    if (!s.left_out.empty()) {
        out.put("<p class=\"input\"><b>Columns left out</b> ({}):</p>\n<ul class=\"notes\">\n", s.left_out.size());
        // A column known only by its number has that number in its name already: "column 3" at
        // column 3 gets no suffix, while "age" at column 3 is written as "age (column 3)". WHY is
        // used where it is not empty, otherwise REASON.
        for (const LeftOut& l : s.left_out)
            out.put("<li>{}{}: {}</li>\n", esc(l.name),
                    l.name == fmt::format("column {}", l.column) ? "" : fmt::format(" (column {})", l.column),
                    esc(l.why.empty() ? l.reason : l.why));
        out.put("</ul>\n");
    }
    out.put("</header>\n");
    // Written ahead of the main part, so that the warnings are met before any figure; without
    // warnings the box is left out altogether.
    if (!r.warnings.empty()) {
        out.put("<section class=\"warnings\" id=\"warnings\">\n<h2>{}</h2>\n<ul>\n",
                r.warnings.size() == 1 ? "1 warning" : fmt::format("{} warnings", r.warnings.size()));
        for (const Warning& w : r.warnings) {
            out.put("<li><span class=\"kind\">{}</span>: {}", esc(w.kind), esc(w.message));
            out.put("</li>\n");
        }
        out.put("</ul>\n</section>\n");
    }
}

// Adds the drawing that render_svg() makes. It is made in full before the section is opened, so
// that a UsageError leaves no half-written section behind; other exceptions pass through to the
// caller.
void heat_map(Out& out, const Result& r)
{
    // Should the XML declaration's line have no end, find() returns npos, which plus 1 wraps to 0,
    // and the erase below removes nothing.
    std::string svg;
    try {
        svg = render_svg(r);
    } catch (const UsageError&) {
        return;  // the item block was not kept
    }
    // Inline, the SVG needs no XML declaration.
    if (svg.starts_with("<?xml")) svg.erase(0, svg.find('\n') + 1);
    out.put("<section id=\"heatmap\">\n<h2>Heat map</h2>\n<figure role=\"img\" aria-label=\"heat map of the "
            "correlations\">\n");
    // Uses append() and not put(): the drawing is markup to be copied unchanged, neither escaped
    // nor taken as a format string.
    out.append(svg);
    out.put("</figure>\n</section>\n");
}

void order_table(Out& out, const Result& r, const std::string& caption, const std::string& link)
{
    std::vector<std::string> heads;
    // The rows are headed by position, counted from 1, while r.order and r.order_link are indexed
    // from 0.
    for (std::size_t p = 0; p < r.order.size(); ++p) heads.push_back(std::to_string(p + 1));
    // The correlations are read by position in the chain, not by item, and a position beyond their
    // end counts as missing. The closures refer to R and to locals of this call, which works
    // because table() calls them before it returns and keeps none of them.
    table(
        out, caption, "position", heads, {"item"},
        [&](std::size_t p) { return std::vector<std::string>{esc(r.source.names[r.order[p]])}; },
        {Column{link, "each next item is the one most correlated (in absolute value) with the last; this is "
                      "the absolute correlation of the item with the one before it in the chain",
                [&](std::size_t p) { return number(p < r.order_link.size() ? r.order_link[p] : none); },
                [](std::size_t) { return true; }, "for the first item, which has none before it"}});
}

// Group G's response proportions: per item (rows named HEADS) the share of
// its answers with each score the group's items take, and the share of
// the group's respondents without an answer.
void response_shares(Out& out, const Result& r, std::size_t g, const std::vector<std::string>& heads,
                     std::vector<std::string>& said)
{
    const GroupStats& st = r.group_stats[g];
    // No scores means no columns to make, so the table is left out together with its notes.
    if (st.response_values.empty()) return;
    // The closures below ask this before they index: response_share may be shorter than the group,
    // and the entry of an item that was not counted is empty. Within this function the name hides
    // the counted() that words the respondents elsewhere.
    const auto counted = [&st](std::size_t i) { return i < st.response_share.size() && !st.response_share[i].empty(); };
    std::vector<Column> cols;
    const std::string not_counted = "the item has no answer, or its scores span more than ten points";
    // V and counted are copied into the closures, since the loop has moved on by the time table()
    // calls them; ST outlives the call and is taken by reference. The meaning stays empty because
    // one note below explains all the score columns. Each column uses the same counted() as its
    // presence test, so they are kept or dropped together.
    for (std::size_t v = 0; v < st.response_values.size(); ++v)
        cols.push_back({score(st.response_values[v]), "",
                        [&st, counted, v](std::size_t i) { return counted(i) ? number(st.response_share[i][v], 2) : dash; },
                        counted, not_counted,  nullptr,
                        [&st, counted, v](std::size_t i) {
                            return counted(i) ? fmt::format(" data-value=\"{}\"", exact(st.response_share[i][v])) : "";
                        }});
    cols.push_back({"miss", "the share of the group's respondents without an answer to the item",
                    [&st, counted](std::size_t i) { return counted(i) ? number(st.response_missing[i], 2) : dash; },
                    counted, not_counted, nullptr,
                    [&st, counted](std::size_t i) {
                        return counted(i) ? fmt::format(" data-value=\"{}\"", exact(st.response_missing[i])) : "";
                    }});
    // SAID is the list the item tables use as well, so the note on the score columns appears only
    // under the first group that has this table. The footnote on miss appears again only where the
    // reason for a dash changes its line.
    table(
        out, fmt::format("{}: response proportions", esc(r.groups[g].name)), "item", heads, {},
        [](std::size_t) { return std::vector<std::string>{}; }, std::move(cols),
        {"Each column a score: the share of the item's answers with that score (a row sums to 1); miss: the share "
         "of the group's respondents who did not answer the item."},
        true, &said);
}

// Writes a block for each group: the item table, then the response frequencies, then the response
// proportions. The columns are gathered first as closures and evaluated only inside table(), so
// whatever they refer to must live until that call is over.
void item_tables(Out& out, const Result& r)
{
    const auto& names = r.source.names;
    // Holds when there is one entry for each item of the input, which the indexing by item number
    // below relies on. A list of any other length, an empty one included, leaves out the
    // descriptive columns and the frequencies.
    const bool described = r.descriptives.size() == names.size();
    const bool labelled = r.source.labels.size() == names.size();
    out.put("<section id=\"items\">\n<h2>Item analysis</h2>\n");
    // One list for the whole section, so that ten groups with the same columns explain them once,
    // under the first table.
    std::vector<std::string> said;
    for (std::size_t g = 0; g < r.groups.size(); ++g) {
        const Group& grp = r.groups[g];
        const GroupStats& st = r.group_stats[g];
        const GroupStatistics& a = st.analysis;
        // Skips a group whose figures do not match its items one to one, since the rows below
        // index a.items by the item's place in the group. The block ids use the group's own
        // number, so a skipped group leaves a gap and the later ids do not shift.
        if (a.items.size() != grp.items.size()) continue;
        // Each group's tables in a block of their own, numbered as the groups.
        out.put("<div class=\"group-items\" id=\"group-{}-items\">\n", g + 1);
        const std::size_t k = grp.items.size();
        std::vector<std::string> heads;
        // The minus sign marks a reverse-keyed item and is joined on before the escaping. reversed
        // is indexed by place in the group, names by the item's number in the input.
        for (std::size_t i = 0; i < k; ++i) heads.push_back(esc((grp.reversed[i] ? "-" : "") + names[grp.items[i]]));
        const auto item = [&](std::size_t i) -> const ItemStatistics& { return a.items[i]; };
        // A group's figures follow the group's own order, while the descriptives follow the
        // input's, so these go through grp.items. In a group made of input items 4 and 7, row 1
        // reads a.items[1] but r.descriptives[7].
        const auto desc = [&](std::size_t i) -> const ItemDescriptives& { return r.descriptives[grp.items[i]]; };
        std::vector<Column> cols;
        const char* const scores_only = "the input is a matrix, not item scores";
        if (described) {
            const auto always = [](std::size_t) { return true; };
            // Makes the attribute closure for one descriptive. NAME and F are copied because they
            // are parameters, gone once key() returns; desc is taken by reference and lives until
            // the group's tables are written.
            const auto key = [&](const char* name, double ItemDescriptives::*f) {
                return [&, name, f](std::size_t i) { return keyed(name, desc(i).*f); };
            };
            // The counts are 64-bit integers and need a member pointer of their own type. They
            // become doubles only for keyed(), which is exact up to 2 to the power 53.
            const auto count_key = [&](const char* name, std::int64_t ItemDescriptives::*f) {
                return [&, name, f](std::size_t i) { return keyed(name, static_cast<double>(desc(i).*f)); };
            };
            // The descriptive columns stay in the table whatever they hold, as their presence test
            // is true for each row. They give no reason for a dash, so a missing mean or sd is
            // explained as not defined.
            cols.push_back({"n", "respondents who answered the item",
                            [&](std::size_t i) { return std::to_string(desc(i).n); }, always, "", nullptr,
                            count_key("n", &ItemDescriptives::n)});
            cols.push_back({"missing", "respondents without an answer to the item",
                            [&](std::size_t i) { return std::to_string(desc(i).missing); }, always, "", nullptr,
                            count_key("missing", &ItemDescriptives::missing)});
            cols.push_back({"mean", "the item's mean score", [&](std::size_t i) { return number(desc(i).mean); },
                            always, "", nullptr, key("mean", &ItemDescriptives::mean)});
            cols.push_back({"sd", "the item's standard deviation", [&](std::size_t i) { return number(desc(i).sd); },
                            always, "", nullptr, key("sd", &ItemDescriptives::sd)});
            // The extremes are scores that were given, so score() writes them: 5 and not 5.000.
            cols.push_back({"min", "the smallest score", [&](std::size_t i) { return score(desc(i).min); }, always, "",
                            nullptr, key("min", &ItemDescriptives::min)});
            cols.push_back({"max", "the largest score", [&](std::size_t i) { return score(desc(i).max); }, always, "",
                            nullptr, key("max", &ItemDescriptives::max)});
        }
        // Each figure's cell with its JSON key (the item row's) and exact value.
        const auto stat = [&](std::string head, std::string meaning, double ItemStatistics::*f, std::string absent) {
            // Finds the figure's JSON key by its member pointer, in item_keys and then in
            // item_figures, where a match would win. A figure in neither would be written with an
            // empty key, so a new column needs an entry in one of them.
            const char* name = "";
            for (const NamedItemFigure& k : item_keys)
                if (k.field == f) name = k.name;
            for (const NamedItemFigure& k : item_figures)
                if (k.field == f) name = k.name;
            // F and NAME are copied, since they belong to this call, while item lives until the
            // end of the group's turn. A figure that is finite in no row has its column dropped by
            // table(), with ABSENT as the note or, if that is empty, without one.
            cols.push_back({std::move(head), std::move(meaning), [&, f](std::size_t i) { return number(item(i).*f); },
                            [&, f](std::size_t i) { return std::isfinite(item(i).*f); }, std::move(absent), nullptr,
                            [&, f, name](std::size_t i) { return keyed(name, item(i).*f); }});
        };
        stat("raw_r", "correlation of the item with the total score (raw, unstandardised items)",
             &ItemStatistics::raw_r, "it needs item scores or covariances");
        stat("std_r", "correlation of the item with the total of the standardised items", &ItemStatistics::std_r,
             "");
        // A single item has no rest, whatever the input.
        const std::string alone = "a single item has no rest of the group";
        // The group's size is looked at before any other cause: for a single item the rest is
        // empty whether scores or a matrix came in. From two items on no reason is given here, so
        // a dash reads as not defined.
        stat("r_drop", "correlation of the item with the total of the rest of the group", &ItemStatistics::r_drop,
             k < 2 ? alone : "");
        stat("alpha if deleted", "raw alpha of the group without the item", &ItemStatistics::alpha_if_deleted,
             k < 2 ? alone : "raw alpha needs item scores or covariances");
        stat("std alpha if deleted", "standardised alpha of the group without the item",
             &ItemStatistics::std_alpha_if_deleted, k < 2 ? alone : "");
        stat("r_cor", "correlation with the total, the item's variance replaced by its squared multiple correlation",
             &ItemStatistics::r_cor, "");
        // The group's other figures without the item: none where two items or fewer would be left.
        const std::string few = k < 3 ? "fewer than two items would be left" : "";
        // Taking one item from two leaves one, which has no correlation with another; three items
        // leave two and so one correlation. FEW is empty from three items on, and a column that is
        // missing altogether even then is dropped without a note.
        stat("G6 if deleted", "Guttman's lambda 6 of the group without the item", &ItemStatistics::g6_if_deleted, few);
        stat("average r if deleted", "the mean correlation of the group without the item",
             &ItemStatistics::average_r_if_deleted, few);
        stat("S/N if deleted", "signal to noise of the group without the item", &ItemStatistics::signal_noise_if_deleted,
             few);
        // Two causes can hide this figure, and size goes first: in a group of one or two items it
        // is missing even when the respondents are known.
        stat("alpha se if deleted", "alpha's standard error for the group without the item",
             &ItemStatistics::alpha_se_if_deleted, k < 3 ? few : "the number of respondents is not known (give n)");
        // Needs one item more than the figures above: three items less one leave two, whose single
        // correlation has no variance, while four leave three items and three correlations.
        stat("var r if deleted", "the variance of the correlations of the group without the item",
             &ItemStatistics::var_r_if_deleted, k < 4 ? "fewer than three items would be left" : "");
        stat("median r if deleted", "the median correlation of the group without the item",
             &ItemStatistics::median_r_if_deleted, k < 3 ? few : "the group is too large");
        stat("lambda 2 if deleted", "Guttman's lambda 2 of the group without the item",
             &ItemStatistics::lambda2_if_deleted, few);
        // A one-factor model takes three items, so the group needs four for one of them to be left
        // out. From there on the reason names both causes that remain, a failed fit and a group
        // too large.
        stat("omega total if deleted", "the one-factor model's omega of the group without the item",
             &ItemStatistics::omega_total_if_deleted,
             k < 4 ? "fewer than three items would be left" : "no fit of the group without the item, or too many items");
        // This loading and the unique variance after it come from the model of the whole group,
        // not from one without the item, so the number of items left over plays no part in their
        // reason.
        stat("loading (1 factor)", "the item's loading in the one-factor model (in the item's units)",
             &ItemStatistics::loading_1f, "no one-factor model (see the warnings)");
        stat("unique (1 factor)", "the item's unique variance in the one-factor model", &ItemStatistics::unique_1f,
             "no one-factor model (see the warnings)");
        std::vector<std::string> notes;
        if (!described) notes.push_back(fmt::format("No item descriptives (n, mean, sd, ...): {}.", scores_only));
        // Explains the minus sign put before the names above. It is added only for a group that
        // has such an item and, through SAID, written only under the first one.
        if (std::any_of(grp.reversed.begin(), grp.reversed.end(), [](bool b) { return b; }))
            notes.push_back("-name: a reverse-keyed item, reflected before the analysis.");
        std::vector<std::string> lead_heads;
        if (labelled) lead_heads.push_back("question");
        // Has to run within this group's turn, while the variables the closures refer to are still
        // alive; the columns cannot be stored and written after the loop.
        table(
            out,
            fmt::format("{}: {}{}", esc(grp.name), plural(k, "item", "items"),
                        a.n > 0 ? ", " + counted(a.n, "respondent", "respondents") : ""),
            "item", heads, lead_heads,
            [&](std::size_t i) {
                return labelled ? std::vector<std::string>{esc(r.source.labels[grp.items[i]])}
                                : std::vector<std::string>{};
            },
            std::move(cols), std::move(notes), false, &said);
        // The response frequencies of items with few distinct scores.
        if (described) {
            // Looks ahead so that no table is written without rows: the loop below skips each item
            // that has no frequencies, which could otherwise leave a head standing alone.
            bool any = false;
            for (std::size_t i = 0; i < k; ++i) any = any || !desc(i).frequencies.empty();
            if (any) {
                out.put("<div class=\"scroll\"><table class=\"small\">\n<caption>{}: response frequencies"
                        "</caption>\n<thead><tr><th scope=\"col\" "
                        "class=\"text\">item</th><th scope=\"col\" class=\"text\">score: count (items with at most ten "
                        "distinct scores)</th></tr></thead>\n"
                        "<tbody>\n",
                        esc(grp.name));
                for (std::size_t i = 0; i < k; ++i) {
                    if (desc(i).frequencies.empty()) continue;
                    std::string s;
                    // The pairs are joined in the order they are held: scores 1 and 2 given 12 and
                    // 30 times read "1: 12, 2: 30".
                    for (const auto& [value, n] : desc(i).frequencies)
                        s += fmt::format("{}{}: {}", s.empty() ? "" : ", ", score(value), n);
                    out.put("<tr><th scope=\"row\">{}</th><td>{}</td></tr>\n", heads[i], s);
                }
                out.put("</tbody></table></div>\n");
            }
        }
        response_shares(out, r, g, heads, said);
        out.put("</div>\n");
    }
    out.put("</section>\n");
}

// What the brackets beside the coefficients hold, for the groups table's
// caption: the bootstrap's intervals (BCa, percentile where
// marked) or Feldt's; empty where no group has an interval.
std::string intervals_legend(const Result& r)
{
    // Looks at every interval of every group, since the legend speaks for the whole table: one
    // percentile interval anywhere is enough for it to explain the raised p.
    bool any = false, percentile = false;
    for (const GroupStats& st : r.group_stats)
        for (const Interval& it : st.intervals) {
            any = any || it.method != Interval::none;
            percentile = percentile || it.method == Interval::percentile;
        }
    if (!any) return "";
    // With resamples the level comes from the bootstrap's settings, 0.95 being written as 95.
    // Without them an interval is taken for Feldt's, and the text below gives its level as a fixed
    // 95%.
    if (r.bootstrap.resamples > 0)
        return fmt::format("[ ]: bootstrap {:g}% intervals ({}) from {} resamples of the respondents, seed {}",
                           100 * r.bootstrap.level, percentile ? "BCa; percentile where marked p" : "BCa",
                           r.bootstrap.resamples, r.bootstrap.seed);
    return "[ ]: Feldt's 95% interval, beside the alpha it is of";
}

// The groups table: each group's reliability figures, each coefficient
// with its interval beside it where it has one, and why a figure is
// missing where one is. Every figure's cell carries its JSON key and its
// exact value (data-key, data-value), an interval its ends, method and
// level, so that a reader of the page can take them as they are.
void groups_table_html(Out& out, const Result& r, const std::vector<std::string>& group_names,
                       const std::string& iterations)
{
    const Model& md = r.model;
    const auto gs = [&](std::size_t g) -> const GroupStatistics& { return r.group_stats[g].analysis; };
    const auto fig = [](double x) { return std::isfinite(x); };
    std::vector<Column> cols;
    // Adds a column whose text, presence test and attributes all come from the same AT, so that
    // the three cannot disagree. AT is copied into each closure and must itself refer only to what
    // lives until table() is called.
    const auto col = [&](std::string head, std::string meaning, std::function<double(std::size_t)> at,
                         std::string absent, int decimals, std::string key) {
        cols.push_back({std::move(head), std::move(meaning), [at, decimals](std::size_t g) { return number(at(g), decimals); },
                        [at, fig](std::size_t g) { return fig(at(g)); }, std::move(absent), nullptr,
                        [at, key](std::size_t g) { return keyed(key, at(g)); }});
    };
    // A coefficient: its figure and, where it has one, its interval in
    // brackets beside it.
    const auto coefficient = [&](std::string head, std::string meaning, std::function<double(std::size_t)> at,
                                 std::string absent, std::string key, Coefficient c) {
        // col() sets up the head, the presence test and the key, and then only the cell is
        // replaced. AT is copied and not moved here, because the new cell needs it as well.
        col(std::move(head), std::move(meaning), at, std::move(absent), 3, std::move(key));
        cols.back().cell = [&r, at, c](std::size_t g) {
            const double x = at(g);
            if (!std::isfinite(x)) return std::string(dash);
            std::string s = number(x);
            // The intervals are held by the coefficient's number, so the enumerator serves as the
            // index here and again to look up the name for data-key.
            const Interval& it = r.group_stats[g].intervals[static_cast<std::size_t>(c)];
            // Without an interval the figure stands alone. The test for a finite figure comes
            // earlier, so that no brackets can follow a dash: table() would then no longer
            // recognise the cell as missing.
            if (it.method == Interval::none) return s;
            // The ends are rounded for the eye and exact in the attributes: 0.8 with the ends 0.75
            // and 0.84 reads 0.800 [0.750, 0.840], with a raised p after it for a percentile
            // interval.
            return s + fmt::format(
                           " <span class=\"ci\" data-key=\"intervals.{}\" data-lower=\"{}\" data-upper=\"{}\" "
                           "data-method=\"{}\" data-level=\"{}\">[{}, {}]{}</span>",
                           coefficient_name(static_cast<std::size_t>(c)), exact(it.lower), exact(it.upper),
                           method_name(it.method), exact(it.level), number(it.lower), number(it.upper),
                           it.method == Interval::percentile ? "<sup>p</sup>" : "");
        };
    };
    // A group of one item has no alpha and nothing built on it, whatever the input.
    const auto single = [&](std::size_t g) { return r.groups[g].items.size() < 2; };
    const std::string one_item = "a single item has none";
    // Gives the newest column a reason that depends on the row, the single item's reason going
    // before ABSENT. It works on cols.back(), so each call has to follow directly the column it is
    // meant for; a column added in between would get the reason instead.
    const auto of_alpha = [&](std::string absent) {
        cols.back().why_at = [&, absent](std::size_t g) { return single(g) ? one_item : absent; };
    };
    cols.push_back({"items", "the number of items in the group",
                    [&](std::size_t g) { return std::to_string(r.groups[g].items.size()); },
                    [](std::size_t) { return true; }, "", nullptr,
                    [&](std::size_t g) { return keyed("size", static_cast<double>(r.groups[g].items.size())); }});
    coefficient("alpha", "standardised alpha, from the mean inter-item correlation of the group",
                [&](std::size_t g) { return md.alpha[g]; }, "", "alpha", Coefficient::alpha);
    // Larger groups have no reason here: their dash is explained as not defined, unless a group of
    // one item in the same column supplies its own.
    of_alpha("");
    coefficient("raw alpha", "alpha from the covariances: k/(k-1) (1 - sum of item variances / variance of the sum)",
                [&](std::size_t g) { return r.group_stats[g].raw_alpha; }, "", "raw_alpha", Coefficient::raw_alpha);
    of_alpha("it needs item scores or covariances (the input is a correlation matrix)");
    coefficient("omega", "from the items' loadings on their own group's composite, after " + iterations,
                [&](std::size_t g) { return md.omega[g]; }, "", "omega", Coefficient::omega);
    // The reason follows the model: without one, a missing omega is put down to the shared items;
    // with one, there is nothing to add beyond the group of a single item.
    of_alpha(md.fitted ? "" : "the groups share items, and omega is the multiple-group model's");
    coefficient("G6", "Guttman's lambda 6, from the squared multiple correlations of the group's items",
                [&](std::size_t g) { return gs(g).g6; }, "", "g6", Coefficient::g6);
    coefficient("average r", "the mean correlation between distinct items of the group",
                [&](std::size_t g) { return gs(g).average_r; }, "", "average_r", Coefficient::average_r);
    col("median r", "the median correlation between distinct items of the group",
        [&](std::size_t g) { return gs(g).median_r; }, "", 3, "median_r");
    col("S/N", "signal to noise, k r / (1 - r) with r the average correlation",
        [&](std::size_t g) { return gs(g).signal_noise; }, "", 2, "signal_noise");
    // One finite raw alpha in any group is enough for the footnote to speak of raw alpha's
    // standard error; where no group has one, it speaks of plain alpha.
    const bool raw = std::any_of(r.group_stats.begin(), r.group_stats.end(),
                                 [](const GroupStats& s) { return std::isfinite(s.raw_alpha); });
    const std::string unknown_n = "the number of respondents is not known (give n)";
    col("alpha se", fmt::format("the asymptotic standard error of {}alpha", raw ? "raw " : ""),
        [&](std::size_t g) { return gs(g).alpha_se; }, "", 3, "alpha_se");
    of_alpha(unknown_n);
    // A count of zero stands for respondents not known: it gives a dash and no data-value, and
    // when no group has a positive count the whole column is dropped.
    cols.push_back({"n", "the respondents behind the group's figures",
                    [&](std::size_t g) { return gs(g).n > 0 ? std::to_string(gs(g).n) : std::string(dash); },
                    [&](std::size_t g) { return gs(g).n > 0; }, unknown_n, nullptr,
                    [&](std::size_t g) { return keyed("n", gs(g).n > 0 ? static_cast<double>(gs(g).n) : none); }});
    const std::string scores_only = "it needs item scores (the input is a matrix)";
    // The score is read only where has_score holds. Otherwise the figure is none, so that an input
    // without scores drops mean and sd together under one note.
    col("mean", "mean over respondents of their mean item score on the group",
        [&](std::size_t g) { return r.group_stats[g].has_score ? r.group_stats[g].score.mean : none; }, scores_only, 3,
        "mean");
    col("sd", "standard deviation over respondents of their mean item score on the group",
        [&](std::size_t g) { return r.group_stats[g].has_score ? r.group_stats[g].score.sd : none; }, scores_only, 3,
        "sd");
    coefficient("lambda 2", "Guttman's lambda 2", [&](std::size_t g) { return gs(g).lambda2; }, "", "lambda2",
                Coefficient::lambda2);
    // Four decimals, because variances of correlations are small: 0.3, 0.4 and 0.5 have a sample
    // variance of only 0.01. Two items have a single correlation and so no variance.
    col("var r", "the variance of the correlations between distinct items", [&](std::size_t g) { return gs(g).var_r; },
        "it needs three items or more", 4, "var_r");
    // The one-factor model: none for fewer than three items, or without convergence.
    const std::string no_model = "no one-factor model (fewer than three items, or no fit: see the warnings)";
    coefficient("omega total",
                "omega of the one-factor model fitted by maximum likelihood (not the multiple-group omega)",
                [&](std::size_t g) { return gs(g).omega_total; }, no_model, "omega_total", Coefficient::omega_total);
    col("H", "Hancock and Mueller's coefficient H, from the one-factor model's standardised loadings",
        [&](std::size_t g) { return gs(g).coefficient_h; }, no_model, 3, "coefficient_h");
    // The fit, as the JSON and text reports give it: all of it where the
    // model has its degrees of freedom (the respondents known), else none.
    const std::string no_fit = "no one-factor model, or the number of respondents is not known";
    // Ties the fit figures to the degrees of freedom: a group without them shows a dash in all
    // five columns, even where one of the other figures is finite. F is copied because it is a
    // parameter, while gs lives on until the table is written.
    const auto fit = [&](double OneFactorFit::*f) {
        return [&, f](std::size_t g) { return std::isfinite(gs(g).fit.df) ? gs(g).fit.*f : none; };
    };
    col("chisq", "the one-factor model's chi-square, n times its minimum of the likelihood's discrepancy",
        fit(&OneFactorFit::chisq), no_fit, 2, "fit.chisq");
    // A whole number, so no decimals: five items have 15 variances and covariances, less 10
    // parameters of the one-factor model, which leaves 5.
    col("df", "the one-factor model's degrees of freedom", fit(&OneFactorFit::df), no_fit, 0, "fit.df");
    col("CFI", "the one-factor model's comparative fit index", fit(&OneFactorFit::cfi), no_fit, 3, "fit.cfi");
    col("RMSEA", "the one-factor model's root mean square error of approximation", fit(&OneFactorFit::rmsea), no_fit, 3,
        "fit.rmsea");
    col("SRMR", "the one-factor model's standardised root mean square residual", fit(&OneFactorFit::srmr), no_fit, 3,
        "fit.srmr");
    const std::string legend = intervals_legend(r);
    out.put("<section id=\"groups\">\n<h2>Groups</h2>\n");
    // The caption is taken as markup, which lets the legend sit in a span of its own. GROUP_NAMES
    // come escaped from model_html(). No list of earlier notes is passed, so each footnote is
    // written here.
    table(
        out,
        legend.empty() ? std::string("Reliability of each group")
                       : "Reliability of each group <span class=\"legend\">" + legend + "</span>",
        "group", group_names, {}, [](std::size_t) { return std::vector<std::string>{}; }, std::move(cols));
    out.put("</section>\n");
}

// The model's sections: the composite correlations, the loadings and,
// in a report, the largest residuals.
void fitted_model_html(Out& out, const Result& r, bool full, const std::vector<std::string>& group_names,
                       const std::vector<std::string>& model_names, std::size_t reflected,
                       const std::string& iterations)
{
    const Model& md = r.model;
    const std::size_t ni = md.ni(), nf = md.nf();
    out.put("<section id=\"composites\">\n<h2>Composite correlations</h2>\n");
    // Shown whether or not the model iterated. The final true asks square() for the exact value on
    // each finite cell.
    square(out, "Observed composite correlations", group_names,
           [&](std::size_t g, std::size_t h) { return md.composite_observed(g, h); },
           {"The correlations of the unit-weighted sums of each group's items, from the matrix analysed (no "
            "iteration)."},
           true);
    // With no iterations this second table is left out, and the observed correlations stand alone.
    if (md.niter > 0)
        square(out, "Model composite correlations", group_names,
               [&](std::size_t g, std::size_t h) { return md.composite(g, h); },
               {fmt::format("The multiple-group model's correlations between the composites after {}, formed with "
                            "the communalities in place of the items' 1s (a composite's own is still 1).",
                            iterations)},
               true);
    out.put("</section>\n");

    // Loadings: the own group's in bold.
    out.put("<section id=\"loadings\">\n<h2>Loadings</h2>\n<div class=\"scroll\"><table>\n<caption>Loadings on "
            "the composites</caption>\n<thead><tr><th "
            "scope=\"col\" class=\"text\">item</th><th scope=\"col\" class=\"text\">group</th><th "
            "scope=\"col\">h2</th>");
    for (const std::string& g : group_names) out.put("<th scope=\"col\">{}</th>", g);
    out.put("</tr></thead>\n<tbody>\n");
    bool nan = false;
    for (std::size_t u = 0; u < ni; ++u) {
        // The cells here carry a value but no JSON key, and an undefined figure gets no attribute
        // at all.
        const auto value = [](double x) { return std::isfinite(x) ? fmt::format(" data-value=\"{}\"", exact(x)) : ""; };
        out.put("<tr><th scope=\"row\">{}</th>{}{}", model_names[u], td(group_names[md.group_of[u]], false),
                td(number(md.communality[u]), true, value(md.communality[u])));
        // Communalities and loadings share one flag, as a single note after the table explains the
        // dashes of both.
        nan = nan || !std::isfinite(md.communality[u]);
        for (std::size_t g = 0; g < nf; ++g) {
            const double x = md.loading(u, g);
            nan = nan || !std::isfinite(x);
            // The class becomes "num own" for the item's own group, which the style sheet sets in
            // bold, and stays "num" for the others.
            out.put("<td class=\"num{}\"{}>{}</td>", g == md.group_of[u] ? " own" : "", value(x), number(x));
        }
        out.put("</tr>\n");
    }
    out.put("</tbody></table></div>\n<ul class=\"notes\">\n<li>Each item's correlation with every group's composite; its own group's in bold.</li>\n<li><b>h2</b>: the item's communality (its diagonal "
            "after the iterations{})</li>\n",
            md.niter == 0 ? "; with none, its input diagonal" : "");
    if (reflected > 0) out.put("<li>-name: a reverse-keyed item, reflected before the model.</li>\n");
    if (nan) out.put("<li>{} where the figure is not defined (NaN).</li>\n", dash);
    out.put("</ul>\n</section>\n");

    if (full && md.has_residuals) {
        // The largest residuals by absolute value (NaN last), ties in item order.
        struct Pair {
            std::size_t u, v;
            double value;
        };
        std::vector<Pair> pairs;
        // A negative TOP would turn into a huge unsigned number, so it is raised to 0 before the
        // cast.
        const auto top = static_cast<std::size_t>(std::max<std::int64_t>(r.top, 0));
        // A strict order even with NaN, which nth_element() and sort() need: a number precedes a
        // NaN, two NaNs tie, and ties go to the pair with the smaller V, then the smaller U. So
        // -0.31 comes before 0.30, and equal values come out in the same order however the pairs
        // were shuffled.
        const auto before = [](const Pair& a, const Pair& b) {
            const double x = std::fabs(a.value), y = std::fabs(b.value);
            if (std::isnan(x) != std::isnan(y)) return std::isnan(y);
            if (x != y && !std::isnan(x)) return x > y;
            return a.v < b.v || (a.v == b.v && a.u < b.u);
        };
        for (std::size_t v = 1; v < ni; ++v)
            for (std::size_t u = 0; u < v; ++u) {
                pairs.push_back({u, v, md.residual(u, v)});
                // With a TOP of 20 the list is cut to its best 20 on reaching 145 pairs, so 125
                // more fit before the next cut and the work stays in proportion to the pairs. A
                // pair dropped here has at least TOP pairs ahead of it and could not have made the
                // final list.
                if (pairs.size() > 4 * top + 64) {  // keep the list short for thousands of items
                    std::nth_element(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(top), pairs.end(),
                                     before);
                    pairs.resize(top);
                }
            }
        // The cuts leave the best pairs in no particular order, and the list may still hold more
        // than TOP, so it is sorted in full before the last cut.
        std::sort(pairs.begin(), pairs.end(), before);
        if (pairs.size() > top) pairs.resize(top);
        std::vector<std::string> heads;
        for (const Pair& p : pairs) heads.push_back(model_names[p.u]);
        out.put("<section id=\"residuals\">\n<h2>Largest residual correlations</h2>\n");
        // The caption sets the number listed beside the number there are: ten items have 10 x 9 /
        // 2 = 45 pairs. U names the row and V the second column; both count the model's items, not
        // the input's, so they index MODEL_NAMES.
        table(
            out,
            fmt::format("The {} largest of {} residuals", pairs.size(), ni * (ni - 1) / 2),
            "item", heads, {"with item"}, [&](std::size_t k) { return std::vector<std::string>{model_names[pairs[k].v]}; },
            {Column{"residual",
                    "observed correlation minus the model's (own loading x composite correlation x own loading); the "
                    "pairs of grouped items with the largest in absolute value",
                    [&](std::size_t k) { return number(pairs[k].value); }, [](std::size_t) { return true; }, ""}},
            {}, true);
        out.put("</section>\n");
    }
}

// Writes the page's main part for both analyses that have a model; FULL adds the residuals and the
// chained order. The names of groups and items are escaped here once, and the functions called
// take them as markup, so they must not escape them again.
void model_html(Out& out, const Result& r, bool full)
{
    const Model& md = r.model;
    const auto& names = r.source.names;
    const std::size_t ni = md.ni(), nf = md.nf();
    std::vector<std::string> group_names, model_names;
    for (const Group& g : r.groups) group_names.push_back(esc(g.name));
    std::size_t reflected = 0;
    for (std::size_t u = 0; u < ni; ++u) {
        // U counts the items in the model and md.item[u] is the item's number in the input.
        // MODEL_NAMES is therefore indexed by U, like the loadings, and never by an input number.
        model_names.push_back(esc((md.reversed[u] ? "-" : "") + names[md.item[u]]));
        reflected += md.reversed[u] ? 1 : 0;
    }
    const std::string iterations = fmt::format("{} communality iteration{}", md.niter, md.niter == 1 ? "" : "s");
    if (md.fitted)
        out.put("<p>Model: multiple-group method, {} of {} ({} reflected), {}.</p>\n", plural(nf, "group", "groups"),
                plural(ni, "item", "items"), reflected, iterations);
    else
        out.put("<p>No model: {} that share items; the multiple-group model needs groups that share none.</p>\n",
                plural(nf, "group", "groups"));
    if (!md.ungrouped.empty()) {
        std::string s;
        for (std::size_t k = 0; k < md.ungrouped.size(); ++k) s += (k ? ", " : "") + esc(names[md.ungrouped[k]]);
        out.put("<p>Items in no group (left out of {}): {}.</p>\n",
                md.fitted ? "the model and of the residuals" : "the item analysis", s);
    }

    // This table and the item tables are written whether or not there is a model, since each group
    // is analysed on its own.
    groups_table_html(out, r, group_names, iterations);

    item_tables(out, r);

    // One branch or the other runs, and both open a section with the id composites, so that a link
    // to it finds either the correlations or the reason they are missing.
    if (md.fitted) {
        fitted_model_html(out, r, full, group_names, model_names, reflected, iterations);
    } else {
        std::string shared;
        for (std::size_t k = 0; k < r.shared.size(); ++k) shared += (k ? ", " : "") + esc(names[r.shared[k]]);
        out.put("<section id=\"composites\">\n<h2>No multiple-group model</h2>\n<p>The groups share {} ({}): each "
                "group has its item analysis on its own, but the model needs groups that share no item, so its "
                "composites, loadings, communalities, residuals and omega are left out.</p>\n</section>\n",
                plural(r.shared.size(), "item", "items"), shared);
    }
    // An empty order, like a report not asked for in full, leaves the section out instead of
    // showing an empty table.
    if (full && !r.order.empty()) {
        out.put("<section id=\"order\">\n<h2>Chained order</h2>\n");
        order_table(out, r, "Chained order of all items", "|r|");
        out.put("</section>\n");
    }
}

void matrix_html(Out& out, const Result& r, const std::string& caption, const std::string& note)
{
    const std::size_t n = r.n();
    out.put("<section id=\"matrix\">\n<h2>Matrix</h2>\n");
    // Sixty items still get a table, of 3600 cells; from 61 on this sentence stands in its place.
    if (n > matrix_table_max) {
        out.put("<p>{} items: too many for a table here; the heat map below shows them, and the CSV or JSON "
                "output has every figure.</p>\n",
                n);
    } else {
        std::vector<std::string> names;
        for (const std::string& s : r.source.names) names.push_back(esc(s));
        square(out, caption, names, [&](std::size_t i, std::size_t j) { return r.matrix[j * n + i]; }, {note});
    }
    out.put("</section>\n");
}

}  // namespace

// Writes the page from top to bottom: head, input and warnings, the sections of the analysis, the
// heat map, the notes and the footer. Each part goes to OUT as it is made, so an exception midway
// leaves the beginning of a page there, and the caller has to discard it.
void write_html(const Result& r, Sink& out)
{
    out.put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" "
            "content=\"width=device-width, initial-scale=1\">\n<title>vorlan {}: {}</title>\n<style>{}</style>\n"
            "</head>\n<body>\n",
            analysis_name(r.analysis), esc(r.source.name), style);
    heading(out, r);
    out.put("<main>\n");
    const auto& names = r.source.names;
    switch (r.analysis) {
    case Analysis::report: model_html(out, r, true); break;
    case Analysis::model: model_html(out, r, false); break;
    case Analysis::order: {
        // The chain starts from the first entry of the order, which must therefore hold at least
        // one item.
        out.put("<p>Chained order from {} ({}).</p>\n", esc(names[r.order[0]]),
                r.first_given ? "given" : "the item with the largest sum of squared correlations");
        if (!r.reflected.empty()) {
            std::string s;
            for (std::size_t k = 0; k < r.reflected.size(); ++k) s += (k ? ", " : "") + esc(names[r.reflected[k]]);
            out.put("<p>Reflected (signs reversed in the rearranged matrix): {}.</p>\n", s);
        }
        out.put("<section id=\"order\">\n<h2>Chained order</h2>\n");
        order_table(out, r, "Chained order of the items", "|r| with the previous item");
        out.put("</section>\n");
        break;
    }
    // The power is held in hundredths, and power_text() writes it short: an r.ipow of 200 reads
    // "to the power 2".
    case Analysis::prop:
        matrix_html(out, r, "Coefficients of proportionality",
                    fmt::format("The cosine between two items' rows of correlations ({}), to the power {}.",
                                r.whole ? "whole rows" : "each pair's own two entries left out", power_text(r.ipow)));
        break;
    case Analysis::correlate:
        matrix_html(out, r, correlation_title(r.source) + " correlations", "Each pair over the respondents with both scores.");
        break;
    }
    // Comes after the sections of the analysis, whichever it was; the sentence that replaces a
    // table too large to show points to the map below it.
    heat_map(out, r);
    if (!r.notes.empty()) {
        out.put("<section id=\"notes\">\n<h2>Notes</h2>\n<ul>\n");
        for (const std::string& note : r.notes) out.put("<li>{}</li>\n", esc(note));
        out.put("</ul>\n</section>\n");
    }
    out.put("</main>\n<footer>Written by vorlan {}.</footer>\n</body>\n</html>\n", VORLAN_ANALYSIS_VERSION);
}

std::string render_html(const Result& r)
{
    // Without a file the sink never spills, so the whole page is held in memory and returned as
    // one string.
    Sink out;
    write_html(r, out);
    return out.str();
}

}  // namespace vorlan::analysis
