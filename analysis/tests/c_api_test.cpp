// The C API as a front end calls it, through the shared library alone:
// inputs from memory and from CSV, each analysis, the arrays, the
// renderings, and the errors with the argument and entry they name.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "c_api_holders.h"
#include "vorlan_analysis.h"

namespace {

using json = nlohmann::json;

// A 4-item correlation matrix of two groups, column-major.
const std::vector<double> four = {1.0, 0.5, 0.3, 0.2,  //
                                  0.5, 1.0, 0.25, 0.1, //
                                  0.3, 0.25, 1.0, 0.4, //
                                  0.2, 0.1, 0.4, 1.0};
const char* const four_names[] = {"a", "b", "c", "d"};

using vorlan_test::Error;
using vorlan_test::Input;
using vorlan_test::Res;

std::vector<double> array(const vorlan_result* r, const char* name, int64_t* rows = nullptr, int64_t* cols = nullptr)
{
    const double* d = nullptr;
    int64_t nr = 0, nc = 0;
    EXPECT_EQ(vorlan_result_array(r, name, &d, &nr, &nc, nullptr), VORLAN_OK) << name;
    if (rows) *rows = nr;
    if (cols) *cols = nc;
    return std::vector<double>(d, d + nr * nc);
}

std::string file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CApi, MatrixReportEndToEnd)
{
    Error err;
    Input in{vorlan_input_matrix(four.data(), 4, four_names, nullptr, &err)};
    ASSERT_NE(in.p, nullptr) << vorlan_error_message(err.e);
    Res r{vorlan_run(in.p, "report", R"({"groups": "x=a,b,y=c,d", "niter": 10})", &err)};
    ASSERT_NE(r.p, nullptr) << vorlan_error_message(err.e);
    const json j = json::parse(vorlan_result_json(r.p));
    EXPECT_EQ(j["analysis"], "report");
    ASSERT_EQ(j["groups"].size(), 2u);
    // Alpha of two items with r = 0.5: 2r/(1+r) = 2/3, rounded to single precision.
    EXPECT_EQ(j["groups"][0]["alpha"].get<double>(), static_cast<double>(2.0f / 3.0f));
    EXPECT_TRUE(j["groups"][0]["raw_alpha"].is_null());  // correlations in: no raw alpha

    int64_t rows = 0, cols = 0;
    const std::vector<double> loadings = array(r.p, "loadings", &rows, &cols);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 2);
    // The arrays hold exactly the JSON's doubles.
    for (int64_t u = 0; u < rows; ++u)
        for (int64_t g = 0; g < cols; ++g)
            EXPECT_EQ(loadings[u * cols + g], j["loadings"][u]["loadings"][g].get<double>());
    // Observed composites (no iteration) are the unit-weighted sums':
    // cov(a+b, c+d) / sqrt(var(a+b) var(c+d)) = 0.85 / sqrt(3 * 2.8).
    const std::vector<double> observed = array(r.p, "composites_observed");
    EXPECT_NEAR(observed[1], 0.85 / std::sqrt(3.0 * 2.8), 1e-7);  // the routine divides by single-precision sds
    EXPECT_NE(array(r.p, "composites")[1], observed[1]);  // the iterated model differs
    EXPECT_EQ(array(r.p, "residuals").size(), 16u);
    EXPECT_EQ(array(r.p, "order").size(), 4u);

    for (const char* format : {"text", "csv", "svg", "json"}) {
        const char* s = vorlan_result_render(r.p, format, &err);
        ASSERT_NE(s, nullptr) << format << ": " << vorlan_error_message(err.e);
        EXPECT_GT(std::strlen(s), 100u) << format;
    }
    EXPECT_NE(std::string(vorlan_result_render(r.p, "text", &err)).find("Observed composite correlations"),
              std::string::npos);
    EXPECT_EQ(vorlan_result_render(r.p, "pdf", &err), nullptr);
    EXPECT_EQ(vorlan_error_status(err.e), VORLAN_USAGE);
    EXPECT_STREQ(vorlan_error_argument(err.e), "format");
}

// A report's matrix is the grouped items' correlations as the model was
// given them: in group order, reverse-keyed items reflected, items in no
// group left out; the same entries as the input, never recomputed.
TEST(CApi, ReportMatrixIsTheGroupedItemsAsAnalysed)
{
    Error err;
    Input in{vorlan_input_matrix(four.data(), 4, four_names, nullptr, &err)};
    ASSERT_NE(in.p, nullptr) << vorlan_error_message(err.e);
    for (const char* analysis : {"report", "model"}) {
        SCOPED_TRACE(analysis);
        Res r{vorlan_run(in.p, analysis, R"({"groups": "y=d,-c,x=a"})", &err)};
        ASSERT_NE(r.p, nullptr) << vorlan_error_message(err.e);
        int64_t rows = 0, cols = 0;
        const std::vector<double> m = array(r.p, "matrix", &rows, &cols);
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(cols, 3);
        const std::vector<double> want = {1.0, -0.4, 0.2,  //
                                          -0.4, 1.0, -0.3, //
                                          0.2, -0.3, 1.0};
        EXPECT_EQ(m, want);
    }
}

// The arrays, the result's own and those copied into the caller's memory
// by rows or by columns, hold the JSON's doubles, at sizes past the
// copies' tiles of 32 (and not a multiple of them); a shape that is not
// the array's, or an unknown name, writes nothing.
TEST(CApi, ArraysCopiedByRowsOrColumns)
{
    constexpr int64_t n = 70;
    std::vector<double> r(n * n);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) r[i * n + j] = i == j ? 1.0 : 0.2 + 0.3 * std::cos(static_cast<double>(i + j));
    Error err;
    Input in{vorlan_input_matrix(r.data(), n, nullptr, nullptr, &err)};
    ASSERT_NE(in.p, nullptr) << vorlan_error_message(err.e);
    Res model{vorlan_run(in.p, "report", R"({"groups": "x=1-25,y=26-50,z=51-70", "niter": 3})", &err)};
    ASSERT_NE(model.p, nullptr) << vorlan_error_message(err.e);
    Res order{vorlan_run(in.p, "order", nullptr, &err)};
    ASSERT_NE(order.p, nullptr) << vorlan_error_message(err.e);
    const json jm = json::parse(vorlan_result_json(model.p)), jo = json::parse(vorlan_result_json(order.p));
    using Entry = std::function<double(int64_t, int64_t)>;
    const std::vector<std::tuple<vorlan_result*, const char*, Entry>> cases = {
        {model.p, "loadings", [&](int64_t u, int64_t g) { return jm["loadings"][u]["loadings"][g].get<double>(); }},
        {model.p, "residuals", [&](int64_t u, int64_t v) { return jm["residuals"]["matrix"][u][v].get<double>(); }},
        {model.p, "alpha", [&](int64_t g, int64_t) { return jm["groups"][g]["alpha"].get<double>(); }},
        {order.p, "matrix", [&](int64_t i, int64_t j) { return jo["matrix"][i][j].get<double>(); }},
    };
    for (const auto& [res, name, entry] : cases) {
        int64_t nr = 0, nc = 0;
        const std::vector<double> own = array(res, name, &nr, &nc);
        int64_t rows = -1, cols = -1;
        ASSERT_EQ(vorlan_result_array_copy(res, name, nullptr, &rows, &cols, 0, nullptr), VORLAN_OK) << name;
        ASSERT_EQ(rows, nr);
        ASSERT_EQ(cols, nc);
        std::vector<double> by_rows(static_cast<std::size_t>(nr * nc)), by_columns(by_rows.size());
        ASSERT_EQ(vorlan_result_array_copy(res, name, by_rows.data(), &rows, &cols, 0, nullptr), VORLAN_OK);
        ASSERT_EQ(vorlan_result_array_copy(res, name, by_columns.data(), &rows, &cols, 1, nullptr), VORLAN_OK);
        for (int64_t i = 0; i < nr; ++i)
            for (int64_t j = 0; j < nc; ++j) {
                const auto want = std::bit_cast<std::uint64_t>(entry(i, j));
                ASSERT_EQ(std::bit_cast<std::uint64_t>(own[i * nc + j]), want) << name << " " << i << "," << j;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(by_rows[i * nc + j]), want) << name << " " << i << "," << j;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(by_columns[j * nr + i]), want) << name << " " << i << "," << j;
            }
        std::vector<double> untouched(by_rows.size() + 1, 7.0);
        int64_t wrong = nr + 1;
        EXPECT_EQ(vorlan_result_array_copy(res, name, untouched.data(), &wrong, &cols, 0, nullptr), VORLAN_USAGE);
        EXPECT_EQ(untouched, std::vector<double>(untouched.size(), 7.0));
    }
    int64_t rows = 0, cols = 0;
    EXPECT_EQ(vorlan_result_array_copy(model.p, "no_such_array", nullptr, &rows, &cols, 0, nullptr), VORLAN_USAGE);
    EXPECT_EQ(vorlan_result_array_copy(nullptr, "alpha", nullptr, &rows, &cols, 0, nullptr), VORLAN_USAGE);
}

TEST(CApi, OmegaIsANumberWithoutIterations)
{
    Error err;
    Input in{vorlan_input_matrix(four.data(), 4, nullptr, nullptr, &err)};
    ASSERT_NE(in.p, nullptr);
    Res r{vorlan_run(in.p, "model", R"({"groups": [{"name": "x", "items": [0, 1]}, {"name": "y", "items": [2, 3]}],
                                        "niter": 0})",
                     &err)};
    ASSERT_NE(r.p, nullptr) << vorlan_error_message(err.e);
    const std::vector<double> omega = array(r.p, "omega");
    ASSERT_EQ(omega.size(), 2u);
    // With the unit diagonal, omega of two items of r = 0.5 is single(3/(1+3)... ): a true number, not 1.
    EXPECT_TRUE(std::isfinite(omega[0]));
    EXPECT_LT(omega[0], 1.0);
    EXPECT_EQ(array(r.p, "composites"), array(r.p, "composites_observed"));
    // Unnamed items are named by their 1-based positions.
    EXPECT_EQ(json::parse(vorlan_result_json(r.p))["groups"][1]["items"], json::parse(R"(["3", "4"])"));
}

TEST(CApi, CovariancesGiveTheAlphasOfTheirCorrelationsAndATrueRawAlpha)
{
    // 4 R with different scales per item: D R D, D = diag(1, 2, 3, 4).
    std::vector<double> cov(16);
    const double s[] = {1, 2, 3, 4};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) cov[j * 4 + i] = four[j * 4 + i] * s[i] * s[j];
    Error err;
    Input c{vorlan_input_matrix(cov.data(), 4, four_names, nullptr, &err)};
    Input r{vorlan_input_matrix(four.data(), 4, four_names, nullptr, &err)};
    ASSERT_NE(c.p, nullptr);
    const char* options = R"({"groups": "x=a,b,y=c,d"})";
    Res rc{vorlan_run(c.p, "report", options, &err)};
    Res rr{vorlan_run(r.p, "report", options, &err)};
    ASSERT_NE(rc.p, nullptr);
    EXPECT_EQ(array(rc.p, "alpha"), array(rr.p, "alpha"));
    EXPECT_EQ(array(rc.p, "omega"), array(rr.p, "omega"));
    // Raw alpha of a, b: 2 (1 - (1 + 4) / (1 + 4 + 2 * 0.5 * 2)) = 2 (1 - 5/7).
    EXPECT_NEAR(array(rc.p, "raw_alpha")[0], 2 * (1 - 5.0 / 7.0), 1e-15);
    EXPECT_NE(json::parse(vorlan_input_json(c.p))["kind"], "correlations");
}

// Raw alpha of item scores against the textbook formula on complete data:
// k/(k - 1) (1 - sum of the item variances / variance of the total).
TEST(CApi, RawAlphaOfScores)
{
    const int rows = 7, k = 3;
    const double x[] = {1, 2, 3, 4, 5, 2, 3, /**/ 2, 2, 4, 3, 5, 1, 3, /**/ 1, 3, 3, 5, 4, 2, 2};
    double variances = 0, total_mean = 0, total_var = 0, totals[rows] = {};
    for (int j = 0; j < k; ++j) {
        double mean = 0, var = 0;
        for (int r = 0; r < rows; ++r) mean += x[j * rows + r] / rows;
        for (int r = 0; r < rows; ++r) var += (x[j * rows + r] - mean) * (x[j * rows + r] - mean) / (rows - 1);
        variances += var;
        for (int r = 0; r < rows; ++r) totals[r] += x[j * rows + r];
    }
    for (double t : totals) total_mean += t / rows;
    for (double t : totals) total_var += (t - total_mean) * (t - total_mean) / (rows - 1);
    const double expected = 1.5 * (1 - variances / total_var);

    Input in{vorlan_input_scores(x, rows, k, nullptr, nullptr, nullptr)};
    ASSERT_NE(in.p, nullptr);
    Res r{vorlan_run(in.p, "model", R"({"groups": "1-3"})", nullptr)};
    ASSERT_NE(r.p, nullptr);
    EXPECT_NEAR(array(r.p, "raw_alpha")[0], expected, 1e-12);
    EXPECT_NE(array(r.p, "raw_alpha")[0], array(r.p, "alpha")[0]);
}

// A data set in three blocks (CSV bytes, a table, CSV again), summarised
// in two summaries, written to bytes, read back and merged in another
// order: the report of the one pass over all the rows, but for the name.
TEST(CApi, SummariesGiveTheOnePassReport)
{
    const std::string header = "id,a,b,c\n";
    std::string all = header, first = header, third = header;
    std::vector<double> a, b, c;
    std::vector<std::uint8_t> b_missing;
    for (int r = 0; r < 120; ++r) {
        const int x = r % 5 + 1, y = (r * 7 + r / 4) % 5 + 1, z = (r * 3 + r / 9) % 6 + 1;
        const bool gap = r % 13 == 0;
        const std::string line = std::to_string(r + 1) + "," + std::to_string(x) + "," +
                                 (gap ? std::string("NA") : std::to_string(y)) + "," + std::to_string(z) + "\n";
        all += line;
        if (r < 30) first += line;
        else if (r < 80) a.push_back(x), b.push_back(gap ? NAN : y), c.push_back(z);
        else third += line;
    }
    vorlan_table* t = vorlan_table_new(static_cast<int64_t>(a.size()), nullptr);
    std::vector<int64_t> ids(a.size());
    for (std::size_t k = 0; k < ids.size(); ++k) ids[k] = static_cast<int64_t>(31 + k);
    ASSERT_EQ(vorlan_table_add_integers(t, "id", ids.data(), nullptr, nullptr), 0);
    ASSERT_EQ(vorlan_table_add_numbers(t, "a", a.data(), nullptr, nullptr), 0);
    ASSERT_EQ(vorlan_table_add_numbers(t, "b", b.data(), nullptr, nullptr), 0);
    ASSERT_EQ(vorlan_table_add_numbers(t, "c", c.data(), nullptr, nullptr), 0);

    Error e;
    vorlan_summary* one = vorlan_summary_new(nullptr, &e);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(vorlan_summary_add_table(one, t, "middle", &e), 0) << vorlan_error_message(e.e);
    vorlan_table_free(t);
    ASSERT_EQ(vorlan_summary_add_csv(one, third.data(), third.size(), "third", &e), 0);
    vorlan_summary* two = vorlan_summary_new("{}", &e);
    ASSERT_EQ(vorlan_summary_add_csv(two, first.data(), first.size(), "first", &e), 0);
    const char* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(vorlan_summary_serialize(one, &bytes, &size, &e), 0);
    vorlan_summary* back = vorlan_summary_deserialize(bytes, size, "one.vsum", nullptr, &e);
    ASSERT_NE(back, nullptr) << vorlan_error_message(e.e);
    ASSERT_EQ(vorlan_summary_merge(two, back, &e), 0) << vorlan_error_message(e.e);
    EXPECT_EQ(vorlan_summary_rows(two), 120);
    EXPECT_EQ(vorlan_summary_rows(back), 90);  // unchanged by the merge

    Input whole{vorlan_input_csv(all.data(), all.size(), "all", nullptr, nullptr)};
    Input merged{vorlan_summary_finish(two, &e)};
    ASSERT_NE(merged.p, nullptr) << vorlan_error_message(e.e);
    const char* run = R"({"groups": "x=a-b,y=c"})";
    Res r1{vorlan_run(whole.p, "report", run, nullptr)}, r2{vorlan_run(merged.p, "report", run, nullptr)};
    json j1 = json::parse(vorlan_result_json(r1.p)), j2 = json::parse(vorlan_result_json(r2.p));
    j1["input"].erase("name");
    j2["input"].erase("name");
    EXPECT_EQ(j1.dump(), j2.dump());

    // Damaged bytes, an empty summary, mismatched blocks and options.
    std::string damaged(bytes, size);
    damaged[size / 3] ^= 4;
    EXPECT_EQ(vorlan_summary_deserialize(damaged.data(), damaged.size(), "x.vsum", nullptr, &e), nullptr);
    EXPECT_EQ(vorlan_error_status(e.e), VORLAN_DATA);
    EXPECT_NE(std::string(vorlan_error_message(e.e)).find("x.vsum: a damaged summary"), std::string::npos);
    vorlan_error_free(e.e);
    EXPECT_EQ(vorlan_summary_deserialize(bytes, size, "x.vsum", R"({"missing": "9"})", &e), nullptr);
    EXPECT_EQ(vorlan_error_status(e.e), VORLAN_USAGE);
    vorlan_error_free(e.e);
    vorlan_summary* empty = vorlan_summary_new(nullptr, nullptr);
    EXPECT_EQ(vorlan_summary_finish(empty, &e), nullptr);
    EXPECT_EQ(vorlan_error_status(e.e), VORLAN_USAGE);
    vorlan_error_free(e.e);
    const std::string other = "id,a,c,b\n1,1,2,3\n";
    EXPECT_EQ(vorlan_summary_add_csv(two, other.data(), other.size(), "other", &e), VORLAN_DATA);
    EXPECT_EQ(vorlan_summary_rows(two), 120);  // as it was
    vorlan_error_free(e.e);
    e.e = nullptr;
    vorlan_summary* nine = vorlan_summary_new(R"({"missing": "9"})", nullptr);
    ASSERT_EQ(vorlan_summary_add_csv(nine, first.data(), first.size(), "nine", nullptr), 0);
    EXPECT_EQ(vorlan_summary_merge(two, nine, &e), VORLAN_USAGE);
    vorlan_summary_free(nine);
    vorlan_summary_free(empty);
    vorlan_summary_free(back);
    vorlan_summary_free(two);
    vorlan_summary_free(one);
}

// Past the scores kept in memory: summaries made with the groups carry
// their scale scores' sums, which give the one pass's mean, sd and raw_r
// for half-point scores, whatever the split and the order of the merges.
TEST(CApi, SummariesWithGroupsGiveTheScaleScoresOfAnySize)
{
    std::string header = "q1";
    for (int i = 2; i <= 40; ++i) header += ",q" + std::to_string(i);
    header += "\n";
    std::string all = header, part[3] = {header, header, header};
    std::uint32_t state = 3;
    const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int r = 0; r < 110000; ++r) {
        std::string line;
        const int trait = static_cast<int>(next() % 3);
        for (int i = 0; i < 40; ++i) {
            const std::uint32_t v = next();
            if (i > 0) line += ',';
            if (v % 11 == 0) continue;
            line += std::to_string(1 + trait + static_cast<int>(v % 3));
            if (i == 1 && v % 2) line += ".5";
        }
        line += "\n";
        all += line;
        part[r < 30000 ? 0 : r < 75000 ? 1 : 2] += line;
    }
    const char* groups = R"({"groups": "a=q1-q20,b=-q21,q22-q40"})";
    const auto figures = [&](const vorlan_input* in) {
        Res r{vorlan_run(in, "report", groups, nullptr)};
        std::vector<double> out;
        const json report = json::parse(vorlan_result_json(r.p));  // kept whole while its groups are read
        for (const json& g : report["groups"]) {
            out.push_back(g["mean"].get<double>());
            out.push_back(g["sd"].get<double>());
            for (const json& it : g["item_analysis"]) out.push_back(it["raw_r"].get<double>());
        }
        return out;
    };
    Error e;
    Input whole{vorlan_input_csv(all.data(), all.size(), "all", groups, &e)};
    ASSERT_NE(whole.p, nullptr) << vorlan_error_message(e.e);
    const std::vector<double> want = figures(whole.p);
    vorlan_summary* first = vorlan_summary_new(groups, &e);
    vorlan_summary* last = vorlan_summary_new(groups, &e);
    ASSERT_EQ(vorlan_summary_add_csv(first, part[0].data(), part[0].size(), "p1", &e), 0);
    ASSERT_EQ(vorlan_summary_add_csv(first, part[1].data(), part[1].size(), "p2", &e), 0);
    ASSERT_EQ(vorlan_summary_add_csv(last, part[2].data(), part[2].size(), "p3", &e), 0);
    const char* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(vorlan_summary_serialize(first, &bytes, &size, &e), 0);
    vorlan_summary* back = vorlan_summary_deserialize(bytes, size, "first.vsum", nullptr, &e);
    ASSERT_NE(back, nullptr) << vorlan_error_message(e.e);
    ASSERT_EQ(vorlan_summary_merge(last, back, &e), 0) << vorlan_error_message(e.e);
    Input merged{vorlan_summary_finish(last, &e)};
    ASSERT_NE(merged.p, nullptr) << vorlan_error_message(e.e);
    EXPECT_EQ(figures(merged.p), want);
    vorlan_summary_free(back);
    vorlan_summary_free(last);
    vorlan_summary_free(first);
}

TEST(CApi, ErrorsNameTheArgumentAndTheEntry)
{
    struct Case {
        const char* options;
        vorlan_status status;
        const char* argument;
        const char* in_message;
    };
    const Case cases[] = {
        {R"({"groups": "x=a,b", "nitre": 3})", VORLAN_USAGE, "nitre", "unknown option"},
        {R"({"groups": "x=a,b", "niter": 100000000})", VORLAN_USAGE, "niter", "at most 100000"},
        {R"({"groups": "x=a,b", "niter": -1})", VORLAN_USAGE, "niter", "outside 0 to"},
        {R"({"groups": "x=a,b", "niter": 2.5})", VORLAN_TYPE, "niter", "whole number"},
        {R"({"groups": "x=a,zz"})", VORLAN_USAGE, "groups", "unknown item 'zz'"},
        {R"({"groups": [{"name": "x", "items": [0, 9]}]})", VORLAN_USAGE, "groups", "outside"},
        {R"({"groups": [{"name": "x", "items": [0, 1], "reversed": [true]}]})", VORLAN_USAGE, "groups", "reversed"},
        {R"({})", VORLAN_USAGE, "groups", "no groups"},
        {R"([1])", VORLAN_TYPE, "options", "JSON object"},
        {R"({"groups": )", VORLAN_USAGE, "options", "not valid JSON"},
    };
    Input in{vorlan_input_matrix(four.data(), 4, four_names, nullptr, nullptr)};
    for (const Case& c : cases) {
        Error err;
        EXPECT_EQ(vorlan_run(in.p, "report", c.options, &err), nullptr) << c.options;
        EXPECT_EQ(vorlan_error_status(err.e), c.status) << c.options;
        EXPECT_STREQ(vorlan_error_argument(err.e), c.argument) << c.options;
        EXPECT_NE(std::string(vorlan_error_message(err.e)).find(c.in_message), std::string::npos)
            << c.options << ": " << vorlan_error_message(err.e);
    }
    // The same power rule for text and numbers.
    for (const char* bad : {R"({"power": 0.123})", R"({"power": "0.123"})", R"({"power": 0})", R"({"power": 1e9})"}) {
        Error err;
        EXPECT_EQ(vorlan_run(in.p, "prop", bad, &err), nullptr) << bad;
        EXPECT_STREQ(vorlan_error_argument(err.e), "power") << bad;
    }
    Error err;
    Res ok{vorlan_run(in.p, "prop", R"({"power": 0.29})", &err)};
    EXPECT_NE(ok.p, nullptr) << vorlan_error_message(err.e);
    EXPECT_EQ(json::parse(vorlan_result_json(ok.p))["power"].get<double>(), 0.29);
}

TEST(CApi, OptionsAreThoseOfTheAnalysis)
{
    struct Case {
        const char* analysis;
        const char* options;
        const char* argument;
        const char* in_message;
    };
    const Case cases[] = {
        // An option of another analysis is refused, naming the analyses it is for.
        {"report", R"({"groups": "x=a,b", "power": 2})", "power", "power: not an option of report (it is for prop)"},
        {"report", R"({"groups": "x=a,b", "first": "q9"})", "first", "not an option of report"},
        {"model", R"({"groups": "x=a,b", "top": 3})", "top", "not an option of model"},
        {"prop", R"({"niter": 5})", "niter", "niter: not an option of prop (it is for report, model)"},
        {"order", R"({"groups": "x=a,b"})", "groups", "not an option of order"},
        {"correlate", R"({"whole": true})", "whole", "not an option of correlate"},
        {"order", R"({"reverse": ["a"]})", "reverse", "not an option of order"},
        {"prop", R"({"nitre": 5})", "nitre", "unknown option 'nitre' for prop (power, whole, threads, index_base)"},
        // A key given twice, at the top or inside a group.
        {"report", R"({"groups": "x=a,b", "niter": 1, "niter": 2})", "niter", "the key 'niter' is given twice"},
        {"report", R"({"groups": [{"name": "x", "items": [0], "items": [1]}]})", "options", "'items' is given twice"},
        // An unknown item, by name or position.
        {"order", R"({"first": "q9"})", "first", "first: unknown item 'q9'"},
        {"order", R"({"first": 4})", "first", "outside 0..3"},
        {"order", R"({"reflect": ["a", "q9"]})", "reflect", "unknown item 'q9'"},
        {"report", R"({"groups": "x=a,b", "reverse": ["q9"]})", "reverse", "unknown item 'q9'"},
        // A '-' inside the quotes that open a token is part of the name.
        {"report", R"({"groups": "x=\"-b\",a"})", "groups", "unknown item '-b'"},
        {"report", R"({"groups": "x=a, \"-b\""})", "groups", "unknown item '-b'"},
        // A structured group needs a name.
        {"report", R"({"groups": [{"items": ["a", "b"]}]})", "groups", "groups[0]: a group without a name"},
        {"report", R"({"groups": [{"name": "", "items": ["a"]}]})", "groups", "a group without a name"},
        {"report", R"({"groups": {"": ["a"]}})", "groups", "a group without a name"},
        // An item listed twice is the same error in every form.
        {"report", R"({"groups": "x=a,b,a"})", "groups", "item 'a' is listed twice in group 'x'"},
        {"report", R"({"groups": [{"name": "x", "items": ["a", 1, 0]}]})", "groups", "item 'a' is listed twice in group 'x'"},
        {"report", R"({"groups": {"x": ["a", "-a"]}})", "groups", "item 'a' is listed twice in group 'x'"},
        {"report", R"({"groups": "x=a,b", "reverse": ["b", 1]})", "reverse", "item 'b' is listed twice"},
        {"report", R"({"groups": "x=a,b", "reverse": "b,2"})", "reverse", "item 'b' is listed twice"},
        {"report", R"({"groups": [{"name": "x", "items": ["a", "b"], "reversed": ["b", "b"]}]})", "groups",
         "item 'b' is listed twice"},
        // Reversed twice, or an item reversed that no group holds.
        {"report", R"({"groups": "x=a,-b", "reverse": ["b"]})", "reverse", "already marked reversed in group 'x'"},
        {"report", R"({"groups": "x=a,b", "reverse": ["c"]})", "reverse", "item 'c' is in no group"},
        {"report", R"({"groups": [{"name": "x", "items": ["a", "b"], "reversed": ["c"]}]})", "groups",
         "item 'c' is not in the group"},
    };
    Input in{vorlan_input_matrix(four.data(), 4, four_names, nullptr, nullptr)};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.analysis) + " " + c.options);
        Error err;
        EXPECT_EQ(vorlan_run(in.p, c.analysis, c.options, &err), nullptr);
        EXPECT_EQ(vorlan_error_status(err.e), VORLAN_USAGE);
        EXPECT_STREQ(vorlan_error_argument(err.e), c.argument);
        EXPECT_NE(std::string(vorlan_error_message(err.e)).find(c.in_message), std::string::npos)
            << vorlan_error_message(err.e);
    }
}

// The groups of a report as names, items and reversed items.
json groups_of(const vorlan_input* in, const char* options)
{
    Error err;
    Res r{vorlan_run(in, "report", options, &err)};
    EXPECT_NE(r.p, nullptr) << options << ": " << vorlan_error_message(err.e);
    if (r.p == nullptr) return nullptr;
    json out = json::array();
    const json j = json::parse(vorlan_result_json(r.p));
    for (const json& g : j["groups"])
        out.push_back({g["name"], g["items"], g["reversed"], g["alpha"], g["omega"]});
    return out;
}

TEST(CApi, GroupsInEveryFormGiveTheSameGroups)
{
    Input in{vorlan_input_matrix(four.data(), 4, four_names, nullptr, nullptr)};
    const json want = groups_of(in.p, R"({"groups": "x=a,-b,y=c,d"})");
    ASSERT_EQ(want[0][2], json::parse(R"(["b"])"));
    for (const char* options : {
             R"({"groups": [{"name": "x", "items": ["a", "b"], "reversed": [false, true]}, {"name": "y", "items": [2, 3]}]})",
             R"({"groups": [{"name": "x", "items": ["a", "-b"]}, {"name": "y", "items": ["c", "d"]}]})",
             R"({"groups": [{"name": "x", "items": [0, 1], "reversed": ["b"]}, {"name": "y", "items": ["c", "d"]}]})",
             R"({"groups": {"x": ["a", "-b"], "y": ["c", "d"]}})",  // keys: one list of items per scale
             R"({"groups": "x=a,b,y=c,d", "reverse": ["b"]})",
             R"({"groups": {"x": [0, 1], "y": [2, 3]}, "reverse": [1]})",
             R"({"groups": "x=1-2,y=3-4", "reverse": "b"})",
         }) {
        SCOPED_TRACE(options);
        EXPECT_EQ(groups_of(in.p, options), want);
    }
    // The -name rule: a token that is an item's whole name is that item.
    const char* const dashed[] = {"a", "-b", "b", "c"};
    Input d{vorlan_input_matrix(four.data(), 4, dashed, nullptr, nullptr)};
    const struct {
        const char* options;
        const char* items;
        const char* reversed;
    } cases[] = {
        {R"({"groups": "x=a,-b"})", R"(["a", "-b"])", "[]"},
        {R"({"groups": "x=a,--b"})", R"(["a", "-b"])", R"(["-b"])"},
        {R"({"groups": "x=a,\"-b\",b"})", R"(["a", "-b", "b"])", "[]"},
        {R"({"groups": "x=\"-b\",a"})", R"(["-b", "a"])", "[]"},
        {R"({"groups": "x=-a,-c"})", R"(["a", "c"])", R"(["a", "c"])"},
        {R"({"groups": {"x": ["a", "-b"]}})", R"(["a", "-b"])", "[]"},
        {R"({"groups": {"x": ["a", "--b", "-c"]}})", R"(["a", "-b", "c"])", R"(["-b", "c"])"},
        {R"({"groups": {"x": ["a", "-b"]}, "reverse": ["-b"]})", R"(["a", "-b"])", R"(["-b"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const json got = groups_of(d.p, c.options);
        ASSERT_TRUE(got.is_array());
        EXPECT_EQ(got[0][1], json::parse(c.items));
        EXPECT_EQ(got[0][2], json::parse(c.reversed));
    }
}

TEST(CApi, BadMatricesNameTheEntry)
{
    struct Case {
        int i, j;
        double value;
        const char* in_message;
    };
    const Case cases[] = {
        {2, 1, 0.25 + 1e-6, "not symmetric"},
        {3, 0, 1.2, "outside [-1, 1]"},
        {1, 1, 0.0, "not positive"},
        {0, 2, NAN, "not a finite number"},
    };
    for (const Case& c : cases) {
        std::vector<double> m = four;
        m[c.j * 4 + c.i] = c.value;
        if (c.value == 1.2) m[c.i * 4 + c.j] = c.value;
        Error err;
        EXPECT_EQ(vorlan_input_matrix(m.data(), 4, four_names, nullptr, &err), nullptr);
        EXPECT_EQ(vorlan_error_status(err.e), VORLAN_DATA);
        EXPECT_STREQ(vorlan_error_argument(err.e), "r");
        EXPECT_EQ(vorlan_error_item(err.e), c.i) << vorlan_error_message(err.e);
        EXPECT_EQ(vorlan_error_column(err.e), c.j) << vorlan_error_message(err.e);
        EXPECT_NE(std::string(vorlan_error_message(err.e)).find(c.in_message), std::string::npos)
            << vorlan_error_message(err.e);
    }
}

TEST(CApi, SymmetryHoldsAtEveryScale)
{
    // Covariances in units whose squares overflow or underflow: the same
    // relative tolerance, so one pair off in the fifth digit is refused.
    for (double scale : {1e200, 1e-200}) {
        std::vector<double> c = four;
        for (double& v : c) v *= scale;
        Error ok;
        Input good{vorlan_input_matrix(c.data(), 4, nullptr, nullptr, &ok)};
        EXPECT_NE(good.p, nullptr) << scale << ": " << vorlan_error_message(ok.e);
        c[1 * 4 + 2] *= 1.00001;
        Error err;
        EXPECT_EQ(vorlan_input_matrix(c.data(), 4, nullptr, nullptr, &err), nullptr) << scale;
        EXPECT_NE(std::string(vorlan_error_message(err.e)).find("not symmetric"), std::string::npos) << scale;
    }
}

TEST(CApi, EitherTriangleGivesTheSameBits)
{
    // A pair off by 1e-13 is symmetric to rounding; both triangles are
    // replaced by their mean, so the transpose gives the same result.
    std::vector<double> m = four, t(16);
    m[1 * 4 + 2] += 1e-13;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) t[j * 4 + i] = m[i * 4 + j];
    Input a{vorlan_input_matrix(m.data(), 4, nullptr, nullptr, nullptr)};
    Input b{vorlan_input_matrix(t.data(), 4, nullptr, nullptr, nullptr)};
    ASSERT_NE(a.p, nullptr);
    ASSERT_NE(b.p, nullptr);
    const char* options = R"({"groups": "1-2,3-4"})";
    Res ra{vorlan_run(a.p, "report", options, nullptr)}, rb{vorlan_run(b.p, "report", options, nullptr)};
    EXPECT_STREQ(vorlan_result_json(ra.p), vorlan_result_json(rb.p));
}

TEST(CApi, ScoresAndCsv)
{
    // Five respondents, three items, one missing score.
    const double x[] = {1, 2, 3, 4, 5, /**/ 2, 1, 4, 3, 5, /**/ 5, 4, NAN, 2, 1};
    Error err;
    Input s{vorlan_input_scores(x, 5, 3, nullptr, R"({"index_base": 0})", &err)};
    ASSERT_NE(s.p, nullptr) << vorlan_error_message(err.e);
    const json ij = json::parse(vorlan_input_json(s.p));
    EXPECT_EQ(ij["respondents"], 5);
    EXPECT_EQ(ij["smallest_pairwise_count"], 4);
    EXPECT_EQ(ij["missing"], json::parse("[0, 0, 1]"));
    // A missing-value code marks the same score as NaN does.
    const double coded[] = {1, 2, 3, 4, 5, /**/ 2, 1, 4, 3, 5, /**/ 5, 4, -99, 2, 1};
    Input sc{vorlan_input_scores(coded, 5, 3, nullptr, R"({"index_base": 0, "missing": [-99]})", &err)};
    ASSERT_NE(sc.p, nullptr) << vorlan_error_message(err.e);
    EXPECT_EQ(json::parse(vorlan_input_json(sc.p)), ij);
    const char* report = R"({"groups": [{"name": "g", "items": [0, 1, 2]}]})";
    Res rs{vorlan_run(s.p, "report", report, &err)}, rc{vorlan_run(sc.p, "report", report, &err)};
    ASSERT_NE(rc.p, nullptr) << vorlan_error_message(err.e);
    EXPECT_STREQ(vorlan_result_json(rc.p), vorlan_result_json(rs.p));
    Res c{vorlan_run(s.p, "correlate", nullptr, &err)};
    ASSERT_NE(c.p, nullptr) << vorlan_error_message(err.e);
    EXPECT_NEAR(array(c.p, "matrix")[1], 0.8, 1e-15);  // r of (1..5) and (2,1,4,3,5)

    const std::string text = "p,q,r\n1,2,5\n2,1,4\n3,4,NA\n4,3,2\n5,5,1\n";
    Input f{vorlan_input_csv(text.data(), text.size(), "mem.csv", nullptr, &err)};
    ASSERT_NE(f.p, nullptr) << vorlan_error_message(err.e);
    Res cf{vorlan_run(f.p, "correlate", nullptr, &err)};
    EXPECT_EQ(array(cf.p, "matrix"), array(c.p, "matrix"));

    // A constant item is left out with a note, as from a file; a group
    // that names it is an error naming it.
    const double constant[] = {1, 1, 1, 1, /**/ 1, 2, 3, 4, /**/ 2, 1, 4, 4};
    Input k{vorlan_input_scores(constant, 4, 3, nullptr, nullptr, &err)};
    ASSERT_NE(k.p, nullptr) << vorlan_error_message(err.e);
    const json kj = json::parse(vorlan_input_json(k.p));
    EXPECT_EQ(kj["items"], json({"2", "3"}));
    EXPECT_EQ(kj["left_out"][0]["reason"], "constant");
    EXPECT_EQ(kj["notes"], json({"a constant column is left out: '1'"}));
    EXPECT_EQ(vorlan_run(k.p, "report", R"({"groups": "g=1,2,3"})", &err), nullptr);
    EXPECT_EQ(vorlan_error_status(err.e), VORLAN_DATA);
    EXPECT_STREQ(vorlan_error_argument(err.e), "groups");
    EXPECT_NE(std::string(vorlan_error_message(err.e)).find("'1'"), std::string::npos) << vorlan_error_message(err.e);
    // Positions in structure count the host's columns, past the one left out.
    vorlan_error_free(err.e);
    err.e = nullptr;
    EXPECT_EQ(vorlan_run(k.p, "report", R"({"groups": [{"name": "g", "items": [0, 2]}]})", &err), nullptr);
    EXPECT_EQ(vorlan_error_column(err.e), 0);
    EXPECT_STREQ(vorlan_error_argument(err.e), "groups");
    vorlan_error_free(err.e);
    err.e = nullptr;
    Res by_position{vorlan_run(k.p, "report", R"({"groups": [{"name": "g", "items": [1, 2]}]})", &err)};
    Res by_name{vorlan_run(k.p, "report", R"({"groups": "g=2,3"})", &err)};
    ASSERT_NE(by_position.p, nullptr);
    ASSERT_NE(by_name.p, nullptr);
    EXPECT_EQ(array(by_position.p, "alpha"), array(by_name.p, "alpha"));
}

TEST(CApi, CsvErrorsGiveTheLine)
{
    const std::string text = "a,b\n1,2\n3,x4\n5,6\n";
    Error err;
    EXPECT_EQ(vorlan_input_csv(text.data(), text.size(), "bad.csv", nullptr, &err), nullptr);
    EXPECT_EQ(vorlan_error_status(err.e), VORLAN_DATA);
    EXPECT_EQ(vorlan_error_line(err.e), 3);
    EXPECT_NE(std::string(vorlan_error_message(err.e)).find("bad.csv:3:2 "), std::string::npos);
    // Positions 0-based, as every error's: the item and the column of x4.
    EXPECT_EQ(vorlan_error_item(err.e), 1);
    EXPECT_EQ(vorlan_error_column(err.e), 1);
    EXPECT_STREQ(vorlan_error_argument(err.e), "data");
    const struct {
        std::string text, options, argument;
        int64_t item, column;
    } cases[] = {
        {"a,b\n1,2\n3,4,5\n", "", "data", -1, 2},                      // a ragged row
        {"a,b\n1,2\n3,4\n", R"({"missing": "lots"})", "missing", -1, -1},
        {"a,b\n1,2\n3,4\n", R"({"recode": "yes"})", "recode", -1, -1},
        {"a,b\n1,2\n3,4\n", R"({"items": "a,c"})", "items", -1, -1},
        {"a,b,c\n1,2,1\n2,3,2\n3,1,\n", "", "data", 2, 2},          // too few answers to c
    };
    for (const auto& c : cases) {
        Error e;
        EXPECT_EQ(vorlan_input_csv(c.text.data(), c.text.size(), "in.csv", c.options.c_str(), &e), nullptr) << c.text;
        EXPECT_STREQ(vorlan_error_argument(e.e), c.argument.c_str()) << vorlan_error_message(e.e);
        EXPECT_EQ(vorlan_error_item(e.e), c.item) << vorlan_error_message(e.e);
        EXPECT_EQ(vorlan_error_column(e.e), c.column) << vorlan_error_message(e.e);
    }
    Error io;
    EXPECT_EQ(vorlan_input_file("/nonexistent/x.csv", nullptr, &io), nullptr);
    EXPECT_EQ(vorlan_error_status(io.e), VORLAN_IO);
    Error opt;
    EXPECT_EQ(vorlan_input_file("x.csv", R"({"niter": 3})", &opt), nullptr);
    EXPECT_STREQ(vorlan_error_argument(opt.e), "niter");
}

TEST(CApi, ThreadsShareOneInput)
{
    const std::string text = file(VORLAN_SOURCE_DIR "/examples/data/harman24.csv");
    Input in{vorlan_input_csv(text.data(), text.size(), "harman24.csv", nullptr, nullptr)};
    ASSERT_NE(in.p, nullptr);
    const char* options = R"({"groups": "1-4,5-9,10-13,14-24"})";
    Res first{vorlan_run(in.p, "report", options, nullptr)};
    const std::string expected = vorlan_result_json(first.p);
    std::vector<std::thread> threads;
    std::vector<std::string> got(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Res r{vorlan_run(in.p, "report", options, nullptr)};
            got[t] = vorlan_result_json(r.p);
        });
    for (auto& t : threads) t.join();
    for (const std::string& g : got) EXPECT_EQ(g, expected);
}

// Every double of the JSON reads back to the bits of the array it came
// from: random scores' correlations, the model of the bundled tests, and
// coefficients with NaN (written as null).
// A group of one item has no alpha, raw alpha, omega or interval in any
// output, and a note says so; the other group keeps its figures.
TEST(CApi, AOneItemGroupHasNoAlpha)
{
    std::string csv = "a,b,c\n";
    for (int i = 0; i < 40; ++i) csv += std::to_string(i % 5) + "," + std::to_string((i + i / 7) % 5) + "," +
                                        std::to_string((i * 3) % 4) + "\n";
    Input in{vorlan_input_csv(csv.data(), csv.size(), "s.csv", nullptr, nullptr)};
    Error err;
    Res r{vorlan_run(in.p, "report", R"({"groups": "two=a,b,one=c"})", &err)};
    ASSERT_NE(r.p, nullptr) << vorlan_error_message(err.e);
    const json j = json::parse(vorlan_result_json(r.p));
    const json& one = j["groups"][1];
    for (const char* key : {"alpha", "raw_alpha", "omega", "alpha_se", "alpha_ci", "g6"}) {
        EXPECT_TRUE(one[key].is_null()) << key;
        EXPECT_FALSE(j["groups"][0][key].is_null()) << key;
    }
    for (const char* name : {"alpha", "raw_alpha", "omega", "alpha_se"}) {
        const std::vector<double> v = array(r.p, name);
        EXPECT_TRUE(std::isnan(v[1])) << name;
        EXPECT_FALSE(std::isnan(v[0])) << name;
    }
    EXPECT_TRUE(std::isnan(array(r.p, "alpha_ci")[2]));
    const std::string notes = j["notes"].dump();
    EXPECT_NE(notes.find("group 'one' has one item: a single item has no alpha"), std::string::npos) << notes;
    EXPECT_EQ(j["warnings"].size(), 0u) << j["warnings"].dump();
    const std::string text = vorlan_result_render(r.p, "text", nullptr);
    EXPECT_NE(text.find("one        1        -        -          -"), std::string::npos) << text;
    const std::string table = vorlan_result_render(r.p, "csv", nullptr);
    for (const char* row : {"group,one,,alpha,NA\n", "group,one,,raw_alpha,NA\n", "group,one,,omega,NA\n"})
        EXPECT_NE(table.find(row), std::string::npos) << row;
}

// Groups that share items: each has its item analysis as when it is run
// alone, but there is no model, and every output says so.
TEST(CApi, GroupsThatShareItemsHaveNoModel)
{
    const std::string text = file(VORLAN_SOURCE_DIR "/examples/data/harman24.csv");
    Input in{vorlan_input_csv(text.data(), text.size(), "harman24.csv", R"({"n": 145})", nullptr)};
    Error err;
    Res r{vorlan_run(in.p, "report", R"({"groups": "a=1-6,b=5-9,c=-9,10-13"})", &err)};
    ASSERT_NE(r.p, nullptr) << vorlan_error_message(err.e);
    const json j = json::parse(vorlan_result_json(r.p));
    EXPECT_EQ(j["shared"], json::parse(R"(["GeneralInformation", "PargraphComprehension", "WordMeaning"])"));
    for (const char* key : {"loadings", "composites", "composites_observed", "residuals"})
        EXPECT_TRUE(j[key].is_null()) << key;
    EXPECT_EQ(j["order"].size(), 24u);  // the chained order of all items stays
    // Each group's figures and warnings are those of the group alone.
    const char* alone[] = {R"({"groups": "a=1-6"})", R"({"groups": "b=5-9"})", R"({"groups": "c=-9,10-13"})"};
    std::vector<std::string> kinds;
    for (std::size_t g = 0; g < 3; ++g) {
        Res one{vorlan_run(in.p, "report", alone[g], nullptr)};
        const json o = json::parse(vorlan_result_json(one.p));
        const json& got = j["groups"][g];
        EXPECT_TRUE(got["omega"].is_null());
        for (const char* key : {"alpha", "g6", "average_r", "alpha_se", "alpha_ci", "item_analysis"})
            EXPECT_EQ(got[key], o["groups"][0][key]) << g << " " << key;
    }
    for (const json& w : j["warnings"]) kinds.push_back(w["kind"].get<std::string>() + " " + w["groups"].dump());
    EXPECT_EQ(kinds, std::vector<std::string>{R"(negative_item_rest ["c"])"});
    EXPECT_NE(j["notes"].dump().find("the groups share 3 items ('GeneralInformation', 'PargraphComprehension', "
                                     "'WordMeaning')"),
              std::string::npos);
    // Arrays: the model's are absent, omega NaN, the item analysis per group and item.
    std::vector<std::string> names;
    for (int64_t i = 0; i < vorlan_result_array_count(r.p); ++i) names.push_back(vorlan_result_array_name(r.p, i));
    for (const char* absent : {"loadings", "communality", "composites", "composites_observed", "residuals"})
        EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0) << absent;
    const double* d = nullptr;
    int64_t nr = 0, nc = 0;
    Error no;
    EXPECT_EQ(vorlan_result_array(r.p, "loadings", &d, &nr, &nc, &no), VORLAN_USAGE);
    for (double w : array(r.p, "omega")) EXPECT_TRUE(std::isnan(w));
    EXPECT_EQ(array(r.p, "model_items").size(), 16u);
    EXPECT_EQ(array(r.p, "r_drop").size(), 16u);
    // The renderings.
    const std::string report = vorlan_result_render(r.p, "text", nullptr);
    EXPECT_NE(report.find("No model: 3 groups sharing 3 items (GeneralInformation, PargraphComprehension, WordMeaning)"),
              std::string::npos);
    EXPECT_EQ(report.find("Loadings"), std::string::npos);
    const std::string csv = vorlan_result_render(r.p, "csv", nullptr);
    EXPECT_NE(csv.find("item,,WordMeaning,shared,1\n"), std::string::npos);
    EXPECT_EQ(csv.find("loading,"), std::string::npos);
    EXPECT_EQ(csv.find("composites"), std::string::npos);
    const std::string html = vorlan_result_render(r.p, "html", nullptr);
    EXPECT_NE(html.find("<h2>No multiple-group model</h2>"), std::string::npos);
    EXPECT_NE(html.find("No omega: the groups share items"), std::string::npos);
    EXPECT_EQ(html.find("id=\"loadings\""), std::string::npos);
    EXPECT_NE(std::string(vorlan_result_render(r.p, "svg", nullptr)).find("a shared item in each of its groups"),
              std::string::npos);
}

// Eight threads read one result at once, each asking for the JSON, the
// renderings and the arrays first: what each gets is what one thread gets.
TEST(CApi, ThreadsShareOneResult)
{
    const std::string text = file(VORLAN_SOURCE_DIR "/examples/data/harman24.csv");
    Input in{vorlan_input_csv(text.data(), text.size(), "harman24.csv", nullptr, nullptr)};
    const char* options = R"({"groups": "1-4,5-9,10-13,14-24"})";
    Res alone{vorlan_run(in.p, "report", options, nullptr)};
    Res shared{vorlan_run(in.p, "report", options, nullptr)};
    ASSERT_NE(shared.p, nullptr);
    const auto read = [](vorlan_result* r) {
        std::string out = vorlan_result_json(r);
        for (const char* format : {"text", "csv", "json"}) out += vorlan_result_render(r, format, nullptr);
        for (const char* name : {"alpha", "residuals", "loadings"})
            for (double x : array(r, name)) out += std::to_string(std::bit_cast<std::uint64_t>(x));
        return out;
    };
    const std::string expected = read(alone.p);
    std::vector<std::string> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { got[t] = read(shared.p); });
    for (auto& t : threads) t.join();
    for (const std::string& g : got) EXPECT_EQ(g, expected);
}

TEST(CApi, JsonDoublesReadBackToTheSameBits)
{
    const auto same = [](const std::vector<double>& a, const json& rows) {
        std::size_t k = 0, differ = 0;
        for (const json& row : rows)
            for (const json& v : row) {
                const double x = a.at(k++);
                if (std::isnan(x) ? !v.is_null() : (!v.is_number() || std::memcmp(&x, &v.get_ref<const double&>(), 8) != 0))
                    ++differ;
            }
        EXPECT_EQ(k, a.size());
        return differ;
    };
    std::vector<double> x(200 * 30);
    uint64_t state = 12345;
    for (double& v : x) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        v = static_cast<double>(state >> 11) * 0x1p-53 * 10 - 5;  // arbitrary doubles, not whole numbers
    }
    Input s{vorlan_input_scores(x.data(), 200, 30, nullptr, nullptr, nullptr)};
    ASSERT_NE(s.p, nullptr);
    Res c{vorlan_run(s.p, "correlate", nullptr, nullptr)};
    EXPECT_EQ(same(array(c.p, "matrix"), json::parse(vorlan_result_json(c.p))["matrix"]), 0u);

    const std::string text = file(VORLAN_SOURCE_DIR "/examples/data/harman24.csv");
    Input h{vorlan_input_csv(text.data(), text.size(), "harman24.csv", nullptr, nullptr)};
    Res r{vorlan_run(h.p, "report", R"({"groups": "1-4,5-9,10-13,14-24"})", nullptr)};
    const json j = json::parse(vorlan_result_json(r.p));
    EXPECT_EQ(same(array(r.p, "residuals"), j["residuals"]["matrix"]), 0u);
    EXPECT_EQ(same(array(r.p, "composites"), j["composites"]), 0u);
    EXPECT_EQ(same(array(r.p, "composites_observed"), j["composites_observed"]), 0u);
    // The notes are the JSON's, one by one (here: the items in no group).
    Res u{vorlan_run(h.p, "report", R"({"groups": "1-4"})", nullptr)};
    const json notes = json::parse(vorlan_result_json(u.p))["notes"];
    ASSERT_GT(notes.size(), 0u);
    ASSERT_EQ(vorlan_result_note_count(u.p), static_cast<int64_t>(notes.size()));
    for (int64_t i = 0; i < vorlan_result_note_count(u.p); ++i)
        EXPECT_EQ(vorlan_result_note(u.p, i), notes[static_cast<std::size_t>(i)].get<std::string>());
    EXPECT_EQ(vorlan_result_note(u.p, vorlan_result_note_count(u.p)), nullptr);

    // Square roots of negative coefficients are NaN.
    std::vector<double> m = four;
    m[1] = m[4] = -0.5;
    Input neg{vorlan_input_matrix(m.data(), 4, nullptr, nullptr, nullptr)};
    Res p{vorlan_run(neg.p, "prop", R"({"power": 0.5, "whole": true})", nullptr)};
    const std::vector<double> pm = array(p.p, "matrix");
    EXPECT_TRUE(std::any_of(pm.begin(), pm.end(), [](double v) { return std::isnan(v); }));
    EXPECT_EQ(same(pm, json::parse(vorlan_result_json(p.p))["matrix"]), 0u);
    EXPECT_EQ(vorlan_result_warning_count(p.p), 1);
    EXPECT_EQ(json::parse(vorlan_result_warning(p.p, 0))["kind"], "nonfinite");
}

TEST(CApi, NullArgumentsAreErrors)
{
    EXPECT_EQ(vorlan_input_matrix(nullptr, 4, nullptr, nullptr, nullptr), nullptr);
    // Sizes whose element count would overflow are refused before any access.
    const double one = 1;
    for (int64_t n : {int64_t{1} << 32, int64_t{-1}}) {
        Error e;
        EXPECT_EQ(vorlan_input_matrix(&one, n, nullptr, nullptr, &e), nullptr);
        EXPECT_EQ(vorlan_error_status(e.e), VORLAN_TYPE);
    }
    Error big;
    EXPECT_EQ(vorlan_input_scores(&one, int64_t{1} << 40, int64_t{1} << 30, nullptr, nullptr, &big), nullptr);
    EXPECT_EQ(vorlan_error_status(big.e), VORLAN_TYPE);
    Error err;
    EXPECT_EQ(vorlan_run(nullptr, "report", nullptr, &err), nullptr);
    EXPECT_EQ(vorlan_error_status(err.e), VORLAN_TYPE);
    const double* d = nullptr;
    int64_t rows, cols;
    EXPECT_EQ(vorlan_result_array(nullptr, "alpha", &d, &rows, &cols, nullptr), VORLAN_USAGE);
}

// The library says the version its header's macros give (the build checks
// those against the project's version, and takes the soname from the ABI's).
TEST(CApi, VersionIsTheHeaders)
{
    const std::string header = std::to_string(VORLAN_ANALYSIS_VERSION_MAJOR) + "." +
                               std::to_string(VORLAN_ANALYSIS_VERSION_MINOR) + "." +
                               std::to_string(VORLAN_ANALYSIS_VERSION_PATCH);
    EXPECT_EQ(vorlan_analysis_version(), header);
    EXPECT_GE(VORLAN_ANALYSIS_ABI_VERSION, 1);
}

}  // namespace
