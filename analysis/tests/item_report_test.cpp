// The item analysis as the report gives it: the figures in JSON and CSV
// are the ones the item analysis computed, the text table is aligned, and
// the warnings come first.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "run/core.h"

namespace vorlan::analysis {
namespace {

using json = nlohmann::json;

// Four items of two groups; "d" correlates negatively with the rest of its group.
const std::vector<double> four = {1.0, 0.5, 0.3, 0.2, 0.5, 1.0, 0.25, -0.1, 0.3, 0.25, 1.0, -0.4, 0.2, -0.1, -0.4, 1.0};

Result report(const Input& in, const std::string& options)
{
    return run(in, Analysis::report, parse_run_options(options, Analysis::report));
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

TEST(ItemReport, MatrixWithRespondentsInEveryFormat)
{
    const Input in = from_matrix(four.data(), 4, {"a", "b", "c", "d"}, parse_input_options(R"({"n": 120})"));
    const Result r = report(in, R"({"groups": "g=a,b,c,d", "niter": 0})");
    const GroupStatistics& a = r.group_stats[0].analysis;
    ASSERT_EQ(a.items.size(), 4u);
    EXPECT_EQ(a.n, 120);

    const json j = json::parse(render_json(r));
    const json& g = j["groups"][0];
    EXPECT_EQ(g["g6"].get<double>(), a.g6);
    EXPECT_EQ(g["alpha_ci"][0].get<double>(), a.ci_lower);
    EXPECT_EQ(g["n"].get<int>(), 120);
    EXPECT_TRUE(g["raw_alpha"].is_null() && g["mean"].is_null());
    EXPECT_EQ(g["item_analysis"][3]["r_drop"].get<double>(), a.items[3].r_drop);
    EXPECT_TRUE(g["item_analysis"][3]["raw_r"].is_null() && g["item_analysis"][3]["n"].is_null());

    // The warnings: d against the rest of its group, with the mark to use;
    // and the one-factor model, which no loadings fit (d's correlations
    // have the other sign), without convergence: no omega_total, no fit.
    std::vector<std::string> kinds;
    for (const json& w : j["warnings"]) kinds.push_back(w["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"negative_item_rest", "one_factor"}));
    EXPECT_TRUE(g["omega_total"].is_null() && g["fit"].is_null() && g["item_analysis"][0]["loading_1f"].is_null());
    EXPECT_NE(j["warnings"][0]["message"].get<std::string>().find("'-d'"), std::string::npos);

    // CSV: numbers only in the value column, and no row for a figure that
    // cannot be had (raw figures of correlations).
    const std::string csv = render_csv(r);
    EXPECT_NE(csv.find("item_analysis,g,d,r_drop,"), std::string::npos);
    EXPECT_EQ(csv.find("raw_r"), std::string::npos);
    EXPECT_NE(csv.find("group,g,,alpha_ci_lower,"), std::string::npos) << csv;

    // Text: the warning before the tables; each item's row as wide as the
    // header, the figures right-aligned under their headings.
    const std::vector<std::string> text = lines(render_text(r));
    std::size_t warning = 0, header = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i].starts_with("Warning: item 'd'")) warning = i;
        if (text[i].starts_with("  item ") && text[i].find("r_drop") != std::string::npos) header = i;
    }
    ASSERT_GT(header, warning);
    EXPECT_GT(warning, 0u);
    for (std::size_t i = header + 1; i <= header + 4; ++i) {
        EXPECT_EQ(text[i].size(), text[header].size()) << text[i];
        const std::size_t end = text[header].find("r_drop") + 6;
        EXPECT_EQ(text[i][end - 1] != ' ', true) << text[i];
    }
    EXPECT_NE(text[header + 4].find("-0."), std::string::npos) << text[header + 4];
}

TEST(ItemReport, CommunalitiesTheModelLeftAsGivenAreNoHeywoodCases)
{
    // A one-item group and a group with alpha below 0 keep their unit
    // diagonal through the iterations.
    const std::vector<double> r = {1, -0.3, 0, 0, -0.3, 1, 0, 0, 0, 0, 1, 0.5, 0, 0, 0.5, 1};
    const Input in = from_matrix(r.data(), 4, {"a", "b", "c", "d"}, parse_input_options(""));
    for (const char* groups : {"x=a,y=b", "x=a,b,y=c,d", "x=c,d,y=a"}) {
        const Result res = report(in, std::string(R"({"groups": ")") + groups + R"(", "niter": 10})");
        for (const Warning& w : res.warnings) EXPECT_NE(w.kind, "heywood") << groups << ": " << w.message;
    }
}

TEST(ItemReport, ScoresInMemoryCarryDescriptivesAndScaleScores)
{
    // Ten respondents, three items scored 1-5, one score missing; c reversed.
    const double nan = std::nan("");
    const std::vector<double> x = {1, 2, 3, 4, 5, 1, 2, 3, 4, 5,    //
                                   2, 2, 3, 5, 4, 1, 3, 3, 5, nan,  //
                                   5, 4, 3, 2, 1, 5, 5, 3, 1, 2};
    const Input in = from_scores(x.data(), 10, 3, {"a", "b", "c"}, parse_input_options(""));
    const Result r = report(in, R"({"groups": "g=a,b,-c"})");
    const json j = json::parse(render_json(r));
    const json& g = j["groups"][0];
    EXPECT_EQ(g["n"].get<int>(), 10);
    EXPECT_FALSE(g["mean"].is_null());
    // The response proportions: b's nine answers (one 1, two 2s, three 3s,
    // one 4, two 5s) of ten respondents; c's as given, not reversed.
    const json& fb = g["item_analysis"][1]["response_freq"];
    EXPECT_EQ(fb["values"], json::parse("[1, 2, 3, 4, 5]"));
    const double share[] = {1 / 9.0, 2 / 9.0, 3 / 9.0, 1 / 9.0, 2 / 9.0};
    for (int v = 0; v < 5; ++v) EXPECT_NEAR(fb["proportions"][v].get<double>(), share[v], 1e-15);
    EXPECT_NEAR(fb["missing"].get<double>(), 0.1, 1e-15);
    const json& fc = g["item_analysis"][2]["response_freq"];
    EXPECT_EQ(fc["proportions"][0].get<double>(), 0.2);
    EXPECT_EQ(fc["missing"].get<double>(), 0.0);
    const json& b = g["item_analysis"][1];
    EXPECT_EQ(b["n"].get<int>(), 9);
    EXPECT_EQ(b["missing"].get<int>(), 1);
    EXPECT_EQ(b["min"].get<double>(), 1);
    EXPECT_EQ(b["max"].get<double>(), 5);
    ASSERT_EQ(b["frequencies"].size(), 5u);
    EXPECT_EQ(b["frequencies"][2], (json{{"value", 3}, {"count", 3}}));
    EXPECT_TRUE(g["item_analysis"][2]["reversed"].get<bool>());

    // The scale score: each respondent's mean over answered items, c as 6 - c.
    double sum = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        const double bi = x[10 + i];
        const double answered = std::isnan(bi) ? 2 : 3;
        sum += (x[i] + (std::isnan(bi) ? 0 : bi) + 6 - x[20 + i]) / answered;
    }
    EXPECT_NEAR(g["mean"].get<double>(), sum / 10, 1e-15);

    // Ten respondents: each item has fewer than 30 answers.
    std::vector<std::string> few;
    for (const Warning& w : r.warnings)
        if (w.kind == "few_answers") few.insert(few.end(), w.items.begin(), w.items.end());
    EXPECT_EQ(few, (std::vector<std::string>{"a", "b", "c"}));

    const std::string text = render_text(r);
    EXPECT_NE(text.find("Response frequencies"), std::string::npos) << text;
    EXPECT_NE(text.find("respondents' mean item score"), std::string::npos) << text;
    const std::string csv = render_csv(r);
    EXPECT_NE(csv.find("frequency,g,b,3,3\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("item_analysis,g,b,missing,1\n"), std::string::npos) << csv;
}

TEST(ItemReport, SatActFileMatchesTheReference)
{
    // satact.csv read as the command reads it (13 SATQ scores missing): the
    // figures of R's psych 2.2.9, alpha(satact[, c("ACT", "SATV", "SATQ")]).
    const Input in = read_file(VORLAN_SOURCE_DIR "/examples/data/satact.csv", parse_input_options(""));
    const Result res = report(in, R"({"groups": "ability=ACT,SATV,SATQ"})");
    const json g = json::parse(render_json(res))["groups"][0];

    // The named arrays hold the JSON's doubles.
    Array a;
    ASSERT_TRUE(result_array(res, "alpha_ci", a));
    EXPECT_EQ(a.rows, 1);
    EXPECT_EQ(a.cols, 2);
    EXPECT_EQ(a.data[1], g["alpha_ci"][1].get<double>());
    ASSERT_TRUE(result_array(res, "r_drop", a));
    EXPECT_EQ(a.data[2], g["item_analysis"][2]["r_drop"].get<double>());
    ASSERT_TRUE(result_array(res, "item_n", a));
    EXPECT_EQ(a.rows, 6);  // every input item
    EXPECT_EQ(a.data[5], 687);
    ASSERT_TRUE(result_array(res, "group_sd", a));
    EXPECT_EQ(a.data[0], g["sd"].get<double>());

    const double tol = 1e-9;
    // The model's alpha, in single precision, from the standardised
    // pairwise covariances as the reference's std.alpha.
    EXPECT_NEAR(g["alpha"].get<double>(), 0.817273132447324, 1e-7);
    EXPECT_NEAR(g["raw_alpha"].get<double>(), 0.614649949050611, tol);
    EXPECT_NEAR(g["g6"].get<double>(), 0.751498151167535, tol);
    EXPECT_NEAR(g["average_r"].get<double>(), 0.598535938227352, tol);
    EXPECT_NEAR(g["median_r"].get<double>(), 0.58801343285542, tol);
    EXPECT_NEAR(g["signal_noise"].get<double>(), 4.4726489508267, tol);
    EXPECT_NEAR(g["alpha_se"].get<double>(), 0.0118802876994213, tol);
    EXPECT_NEAR(g["alpha_ci"][0].get<double>(), 0.562426681289520, tol);
    EXPECT_NEAR(g["alpha_ci"][1].get<double>(), 0.661585504290417, tol);
    EXPECT_NEAR(g["mean"].get<double>(), 415.188333333333, tol);
    EXPECT_NEAR(g["sd"].get<double>(), 71.1317990730848, tol);
    EXPECT_EQ(g["n"].get<int>(), 700);
    const double raw_r[] = {0.635371858006322, 0.889997081738649, 0.908853423183488};
    const double std_r[] = {0.837081468255999, 0.859877371676561, 0.870377450732166};
    const double r_drop[] = {0.633374756298714, 0.653548291660682, 0.655546248675803};
    const double drop[] = {0.7851935424291907, 0.0933666316922217, 0.0913351439733194};
    const double std_drop[] = {0.785330324758348, 0.740564809704548, 0.718816144169095};
    const double mean[] = {28.5471428571429, 612.2342857142858, 610.2168850072781};
    const double sd[] = {4.82355989104324, 112.90256587318115, 115.63929721949931};
    const int n[] = {700, 700, 687};
    for (std::size_t i = 0; i < 3; ++i) {
        const json& it = g["item_analysis"][i];
        SCOPED_TRACE(it["item"].get<std::string>());
        EXPECT_NEAR(it["raw_r"].get<double>(), raw_r[i], tol);
        EXPECT_NEAR(it["std_r"].get<double>(), std_r[i], tol);
        EXPECT_NEAR(it["r_drop"].get<double>(), r_drop[i], tol);
        EXPECT_NEAR(it["alpha_if_deleted"].get<double>(), drop[i], tol);
        EXPECT_NEAR(it["std_alpha_if_deleted"].get<double>(), std_drop[i], tol);
        EXPECT_NEAR(it["mean"].get<double>(), mean[i], 1e-9 * mean[i]);
        EXPECT_NEAR(it["sd"].get<double>(), sd[i], 1e-9 * sd[i]);
        EXPECT_EQ(it["n"].get<int>(), n[i]);
    }
}

// A matrix that no respondents could give (a, b, c: .9, .9, -.5) beside
// an item that is fine: not_psd is judged on each group's items, and names
// the group.
TEST(ItemReport, NotPositiveSemidefiniteIsJudgedPerGroup)
{
    const std::vector<double> m = {1, .9, .9, 0, .9, 1, -.5, 0, .9, -.5, 1, 0, 0, 0, 0, 1};
    const Input in = from_matrix(m.data(), 4, {"a", "b", "c", "d"}, parse_input_options("{}"));
    const struct {
        const char* groups;
        std::vector<std::string> named;  // the groups of the not_psd warnings
    } cases[] = {
        {"g=a,b,c,h=d", {"g"}},
        {"g=a,-b,c", {"g"}},      // reflection changes no eigenvalue
        {"x=a,b,y=c,d", {}},      // each group's correlations are proper
        {"x=a,b,d", {}},          // and the items in no group are not judged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups);
        const Result r = report(in, fmt::format(R"({{"groups": "{}", "niter": 0}})", c.groups));
        std::vector<std::string> named;
        for (const Warning& w : r.warnings)
            if (w.kind == "not_psd") {
                named.insert(named.end(), w.groups.begin(), w.groups.end());
                EXPECT_NE(w.message.find("group 'g': the correlations of its items are not positive semidefinite "
                                         "(smallest eigenvalue -0.547112)"),
                          std::string::npos)
                    << w.message;
            }
        EXPECT_EQ(named, c.named);
    }
}

}  // namespace
}  // namespace vorlan::analysis
