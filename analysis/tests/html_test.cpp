// The HTML report: every text from the input escaped, nothing fetched from
// outside the page, every section there, and no NaN printed as a figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "run/core.h"

namespace vorlan::analysis {
namespace {

std::size_t occurrences(const std::string& s, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

// Forty respondents on four items with hostile names; the fourth runs
// against the other three (a warning), and the second misses one answer.
Input hostile_scores()
{
    std::string csv = "<script>alert(1)</script>,a&b,\"q\"\"uote\",\"it's <i>\"\n";
    for (int i = 0; i < 40; ++i) {
        const int x = i % 7;
        csv += fmt::format("{},{},{},{}\n", x + i % 3, i == 5 ? std::string() : std::to_string(x + i % 2),
                           x + (i / 2) % 3, 6 - x + i % 4);
    }
    return read_csv(csv, "<b>x</b>&\"y\".csv", parse_input_options("{}"));
}

void expect_self_contained(const std::string& html)
{
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">")) << html.substr(0, 60);
    EXPECT_NE(html.find("<title>"), std::string::npos);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    // Nothing loaded from anywhere: no attribute that names a resource, no
    // script, no style sheet, font or image from outside.
    for (const char* bad : {"src=", "href=", "url(", "@import", "<script", "<link", "<img", "<iframe", "<object",
                            "<embed", "<?xml"})
        EXPECT_EQ(html.find(bad), std::string::npos) << bad;
    EXPECT_EQ(occurrences(html, "<table"), occurrences(html, "</table>"));
    EXPECT_EQ(occurrences(html, "<table"), occurrences(html, "<caption>"));
    EXPECT_TRUE(html.ends_with("</html>\n"));
    // NaN and infinities never appear as figures.
    EXPECT_FALSE(std::regex_search(html, std::regex(R"(<td[^>]*>[^<]*\b(nan|inf)\b)", std::regex::icase)));
}

TEST(Html, HostileNamesAreEscapedAndEverySectionIsThere)
{
    const Result r = run(hostile_scores(), Analysis::report, parse_run_options(R"({"groups": "g=1-4"})", Analysis::report));
    ASSERT_FALSE(r.warnings.empty());
    const std::string html = render(r, "html");
    expect_self_contained(html);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("<b>x</b>"), std::string::npos);
    EXPECT_EQ(html.find("<i>\""), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("<title>vorlan report: &lt;b&gt;x&lt;/b&gt;&amp;&quot;y&quot;.csv</title>"),
              std::string::npos);
    EXPECT_NE(html.find("a&amp;b"), std::string::npos);
    EXPECT_NE(html.find("q&quot;uote"), std::string::npos);
    EXPECT_NE(html.find("it&apos;s &lt;i&gt;"), std::string::npos);

    // The warnings come before every table, each with its kind.
    const std::size_t warnings = html.find("<section class=\"warnings\"");
    ASSERT_NE(warnings, std::string::npos);
    EXPECT_LT(warnings, html.find("<table"));
    for (const Warning& w : r.warnings)
        EXPECT_NE(html.find("<span class=\"kind\">" + w.kind + "</span>"), std::string::npos) << w.kind;

    std::size_t last = warnings;
    for (const char* id : {"groups", "items", "composites", "loadings", "residuals", "order", "heatmap"}) {
        const std::size_t at = html.find(fmt::format("<section id=\"{}\">", id));
        ASSERT_NE(at, std::string::npos) << id;
        EXPECT_GT(at, last) << id;
        last = at;
    }
    EXPECT_NE(html.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    // Scores: the items' descriptives and raw figures are there, with their heads.
    for (const char* head : {"raw alpha", "alpha se", ">missing<", ">raw_r<", ">r_drop<",
                             ">alpha if deleted<", ">std alpha if deleted<", "response frequencies"})
        EXPECT_NE(html.find(head), std::string::npos) << head;
    EXPECT_NE(html.find("<th scope=\"col\""), std::string::npos);
    EXPECT_NE(html.find("<th scope=\"row\""), std::string::npos);
    // The item rows' figures carry their JSON keys and exact values, in the group's block.
    const ItemStatistics& first = r.group_stats[0].analysis.items[0];
    const std::size_t block = html.find("<div class=\"group-items\" id=\"group-1-items\">");
    ASSERT_NE(block, std::string::npos);
    for (const auto& [key, value] : {std::pair{"alpha_if_deleted", first.alpha_if_deleted}, {"r_cor", first.r_cor},
                                     {"omega_total_if_deleted", first.omega_total_if_deleted}})
        EXPECT_NE(html.find(fmt::format("data-key=\"{}\" data-value=\"{}\"", key, value), block), std::string::npos)
            << key;
}

TEST(Html, MissingFiguresAreDashesWithANote)
{
    // A correlation matrix without n: no raw figures, no interval, no
    // descriptives; a one-item group has no alpha.
    const std::vector<double> m = {1, .5, .3, .5, 1, .4, .3, .4, 1};
    const Input in = from_matrix(m.data(), 3, {"a", "b", "c"}, parse_input_options("{}"));
    const Result r = run(in, Analysis::report, parse_run_options(R"({"groups": "two=1-2,one=3", "niter": 0})", Analysis::report));
    const std::string html = render(r, "html");
    expect_self_contained(html);
    EXPECT_NE(html.find("No raw alpha: it needs item scores or covariances"), std::string::npos);
    // Each reason where it holds: the interval needs n, and a single item has none.
    EXPECT_NE(html.find("No alpha se: the number of respondents is not known (give n); a single item has none."),
              std::string::npos);
    EXPECT_EQ(html.find("class=\"ci\""), std::string::npos);
    // Nor a fit without the respondents, as in the JSON: not its SRMR alone
    // (which four items would have).
    const std::vector<double> four = {1, .5, .3, .4, .5, 1, .4, .2, .3, .4, 1, .5, .4, .2, .5, 1};
    const std::string fitless = render(
        run(from_matrix(four.data(), 4, {"a", "b", "c", "d"}, parse_input_options("{}")), Analysis::report,
            parse_run_options(R"({"groups": "g=1-4"})", Analysis::report)),
        "html");
    EXPECT_NE(fitless.find("data-key=\"omega_total\" data-value="), std::string::npos);
    EXPECT_EQ(fitless.find("data-key=\"fit."), std::string::npos);
    EXPECT_NE(fitless.find("No chisq, df, CFI, RMSEA, SRMR: no one-factor model, or the number of respondents is not known."),
              std::string::npos);
    EXPECT_EQ(html.find("[ ]:"), std::string::npos);
    EXPECT_NE(html.find("No n: the number of respondents is not known"), std::string::npos);
    EXPECT_NE(html.find("No item descriptives"), std::string::npos);
    // The single item's alpha and omega are dashes, and their columns say why.
    EXPECT_TRUE(std::regex_search(html, std::regex("<th scope=\"row\">one</th><td class=\"num\"[^>]*>1</td>"
                                                   "<td class=\"num\"[^>]*>&#8211;</td><td class=\"num\"[^>]*>&#8211;</td>")));
    EXPECT_NE(html.find("<b>omega</b>: from the items' loadings on their own group's composite, after 0 communality iterations; &#8211;: a single item has none."),
              std::string::npos);
    EXPECT_NE(html.find("&#8211;: a single item has none."), std::string::npos);
    EXPECT_NE(html.find("No r_drop, alpha if deleted, std alpha if deleted: a single item has no rest of the group."),
              std::string::npos);
    // No iterations: no model composites; the model's report has no residuals or order.
    EXPECT_EQ(html.find("Model composite correlations"), std::string::npos);
    const std::string model = render(run(in, Analysis::model, parse_run_options(R"({"groups": "two=1-2,one=3"})", Analysis::model)),
                                     "html");
    expect_self_contained(model);
    EXPECT_NE(model.find("Model composite correlations"), std::string::npos);
    EXPECT_EQ(model.find("<section id=\"residuals\">"), std::string::npos);
    EXPECT_EQ(model.find("<section id=\"order\">"), std::string::npos);
}

// The cell of KEY (a data-key) in the groups table's row of GROUP: its
// whole markup, "" where there is none.
std::string group_cell(const std::string& html, const std::string& group, const std::string& key)
{
    const std::size_t row = html.find("<tr><th scope=\"row\">" + group + "</th>", html.find("<section id=\"groups\">"));
    if (row == std::string::npos) return "";
    const std::size_t end = html.find("</tr>", row);
    const std::size_t at = html.find("data-key=\"" + key + "\"", row);
    if (at == std::string::npos || at > end) return "";
    const std::size_t open = html.rfind("<td", at);
    return html.substr(open, html.find("</td>", at) + 5 - open);
}

// Each interval stands in the cell of the coefficient it is of, after its
// figure, and the groups table's caption says what the brackets hold; no
// other cell has brackets.
TEST(Html, EachIntervalBesideItsOwnCoefficient)
{
    const std::vector<double> m = {1, .5, .3, .5, 1, .4, .3, .4, 1};
    const struct {
        const char* what;
        Input in;
        const char* options;
        std::vector<std::string> bracketed;  // the keys with an interval
        const char* legend;
    } cases[] = {
        {"scores: Feldt's is raw alpha's", hostile_scores(), R"({"groups": "g=1-4"})", {"raw_alpha"},
         "[ ]: Feldt's 95% interval, beside the alpha it is of"},
        {"a correlation matrix with n: Feldt's is alpha's",
         from_matrix(m.data(), 3, {"a", "b", "c"}, parse_input_options(R"({"n": 120})")), R"({"groups": "g=1-3"})",
         {"alpha"}, "[ ]: Feldt's 95% interval, beside the alpha it is of"},
        {"the bootstrap: every coefficient's", hostile_scores(),
         R"({"groups": "g=1-4", "bootstrap": 60, "seed": 3, "level": 0.9})",
         {"alpha", "raw_alpha", "omega", "g6", "average_r", "lambda2", "omega_total"},
         "[ ]: bootstrap 90% intervals (BCa"},
    };
    const std::vector<std::string> keys = {"alpha", "raw_alpha", "omega", "g6", "average_r", "median_r",
                                           "alpha_se", "lambda2", "omega_total", "coefficient_h"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = run(c.in, Analysis::report, parse_run_options(c.options, Analysis::report));
        const std::string html = render(r, "html");
        expect_self_contained(html);
        const std::size_t caption = html.find("<caption>Reliability of each group <span class=\"legend\">");
        ASSERT_NE(caption, std::string::npos);
        EXPECT_EQ(html.find(c.legend, caption), html.find("<span class=\"legend\">", caption) + 21);
        for (const std::string& key : keys) {
            const std::string cell = group_cell(html, "g", key);
            const bool want = std::find(c.bracketed.begin(), c.bracketed.end(), key) != c.bracketed.end();
            // A column with no figure (raw alpha of a correlation matrix) is left out.
            ASSERT_TRUE(!cell.empty() || (!want && key == "raw_alpha")) << key;
            EXPECT_EQ(cell.find('[') != std::string::npos, want) << cell;
            if (!want) continue;
            // The figure first, then its own interval, its ends exact in data attributes.
            const Interval* it = nullptr;
            for (std::size_t i = 0; i < coefficients; ++i)
                if (coefficient_name(i) == key) it = &r.group_stats[0].intervals[i];
            ASSERT_NE(it, nullptr) << key;
            EXPECT_TRUE(std::regex_search(cell, std::regex(R"(>-?\d\.\d{3} <span class="ci" data-key="intervals\.)" + key +
                                                            R"(" data-lower="[^"]+" data-upper="[^"]+")")))
                << cell;
            EXPECT_NE(cell.find(fmt::format("data-lower=\"{}\" data-upper=\"{}\"", it->lower, it->upper)),
                      std::string::npos)
                << cell;
            EXPECT_NE(cell.find(fmt::format("[{:.3f}, {:.3f}]", it->lower, it->upper)), std::string::npos) << cell;
        }
        // The old pair of interval columns, whose head could name the wrong alpha, is gone.
        EXPECT_EQ(html.find("95% CI"), std::string::npos);
    }
    // A percentile interval where BCa had none is marked, and the caption says so.
    Result r = run(hostile_scores(), Analysis::report,
                   parse_run_options(R"({"groups": "g=1-4", "bootstrap": 60})", Analysis::report));
    Interval& g6 = r.group_stats[0].intervals[static_cast<std::size_t>(Coefficient::g6)];
    g6.method = Interval::percentile;
    const std::string html = render(r, "html");
    EXPECT_NE(html.find("(BCa; percentile where marked p) from 60 resamples"), std::string::npos);
    const std::string cell = group_cell(html, "g", "g6");
    EXPECT_NE(cell.find("data-method=\"percentile\""), std::string::npos) << cell;
    EXPECT_NE(cell.find("]<sup>p</sup></span>"), std::string::npos) << cell;
    EXPECT_EQ(group_cell(html, "g", "alpha").find("<sup>"), std::string::npos);
}

// The response proportions of each group: one row per item, one column per
// score and the share missing, each cell the core's figure.
TEST(Html, ResponseProportionsPerGroup)
{
    std::string csv = "a,b,c,d\n";
    for (int i = 0; i < 30; ++i)
        csv += fmt::format("{},{},{},{}\n", i % 3 + 1, i == 4 ? std::string() : std::to_string((i + 1) % 3 + 1),
                           i % 4 == 0 ? std::string("2") : std::to_string(i % 3 + 1), i * 7);
    const Input in = read_csv(csv, "freq.csv", parse_input_options("{}"));
    const Result r = run(in, Analysis::report, parse_run_options(R"({"groups": "three=1-3,wide=4,mixed=1-2,4"})", Analysis::report));
    const std::string html = render(r, "html");
    expect_self_contained(html);
    const std::size_t at = html.find("<caption>three: response proportions</caption>");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(html.find("<th scope=\"col\">1</th><th scope=\"col\">2</th><th scope=\"col\">3</th><th scope=\"col\">miss</th>", at),
              std::string::npos);
    const GroupStats& st = r.group_stats[0];
    ASSERT_EQ(st.response_values, (std::vector<double>{1, 2, 3}));
    for (std::size_t k = 0; k < 3; ++k) {
        std::string row = fmt::format("<tr><th scope=\"row\">{}</th>", r.source.names[k]);
        for (double p : st.response_share[k]) row += fmt::format("<td class=\"num\" data-value=\"{}\">{:.2f}</td>", p, p);
        row += fmt::format("<td class=\"num\" data-value=\"{}\">{:.2f}</td></tr>", st.response_missing[k],
                           st.response_missing[k]);
        EXPECT_NE(html.find(row, at), std::string::npos) << row;
    }
    EXPECT_GT(st.response_missing[1], 0);
    // A score spread over many values has none; an item that spans too wide
    // is a dash in a group whose other items are counted, and a note says why.
    EXPECT_EQ(html.find("<caption>wide: response proportions</caption>"), std::string::npos);
    const std::size_t mixed = html.find("<caption>mixed: response proportions</caption>");
    ASSERT_NE(mixed, std::string::npos);
    EXPECT_NE(html.find("<tr><th scope=\"row\">d</th><td class=\"num\">&#8211;</td>", mixed), std::string::npos);
    EXPECT_NE(html.find("its scores span more than ten points", mixed), std::string::npos);
}

TEST(Html, QuestionTextsStandBesideTheirItems)
{
    std::string csv = "q1,q2,q3\nHow <b>often</b>?,Rarely & never,\"Say \"\"why\"\"\"\n";
    for (int i = 0; i < 40; ++i) csv += fmt::format("{},{},{}\n", i % 5 + 1, (i + i / 5) % 5 + 1, (i * 3) % 5 + 1);
    const Input in = read_csv(csv, "survey.csv", parse_input_options("{}"));
    const std::string html = render(run(in, Analysis::report, parse_run_options(R"({"groups": "g=1-3"})", Analysis::report)), "html");
    expect_self_contained(html);
    EXPECT_NE(html.find("<th scope=\"col\" class=\"text\">question</th>"), std::string::npos);
    EXPECT_NE(html.find("<tr><th scope=\"row\">q1</th><td>How &lt;b&gt;often&lt;/b&gt;?</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>Rarely &amp; never</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>Say &quot;why&quot;</td>"), std::string::npos);
}

TEST(Html, TheOtherAnalysesGiveTheirTableAndHeatMap)
{
    const Input in = hostile_scores();
    const struct {
        Analysis analysis;
        const char* options;
        const char* section;
    } cases[] = {
        {Analysis::order, "{}", "order"},
        {Analysis::prop, "{}", "matrix"},
        {Analysis::correlate, "{}", "matrix"},
    };
    for (const auto& c : cases) {
        const std::string html = render(run(in, c.analysis, parse_run_options(c.options, c.analysis)), "html");
        SCOPED_TRACE(analysis_name(c.analysis));
        expect_self_contained(html);
        EXPECT_NE(html.find(fmt::format("<section id=\"{}\">", c.section)), std::string::npos);
        EXPECT_NE(html.find("<section id=\"heatmap\">"), std::string::npos);
        EXPECT_EQ(html.find("<script>"), std::string::npos);
    }
}

}  // namespace
}  // namespace vorlan::analysis
