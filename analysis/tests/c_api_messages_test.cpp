// Messages as each front end's users read them: options named in their
// words ("front_end"), "did you mean" for unknown items and options, and
// the warnings in the CSV rendering.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "c_api_holders.h"
#include "vorlan_analysis.h"

namespace {

using json = nlohmann::json;

using vorlan_test::Error;
using vorlan_test::Input;
using vorlan_test::Res;

// Scores with -99 among answers of 1 to 3: a missing-value code.
const std::string coded = "a,b,c\n1,2,3\n2,3,1\n3,1,2\n-99,2,3\n1,2,2\n2,2,3\n3,1,1\n1,3,2\n2,1,1\n3,3,3\n";

// The message of the error that reading CSV with OPTIONS gives ("" if none).
std::string input_error(const std::string& csv, const std::string& options)
{
    Error err;
    Input in{vorlan_input_csv(csv.data(), csv.size(), "in.csv", options.c_str(), &err)};
    return in.p == nullptr ? vorlan_error_message(err.e) : "";
}

std::string run_error(const std::string& csv, const std::string& input_options, const char* analysis,
                      const std::string& options)
{
    Error err;
    Input in{vorlan_input_csv(csv.data(), csv.size(), "in.csv", input_options.c_str(), &err)};
    if (in.p == nullptr) return std::string("input: ") + vorlan_error_message(err.e);
    Res r{vorlan_run(in.p, analysis, options.c_str(), &err)};
    EXPECT_NE(std::string(vorlan_error_argument(err.e)), "");
    return r.p == nullptr ? vorlan_error_message(err.e) : "";
}

TEST(CApiMessages, OptionsNamedInEachFrontEndsWords)
{
    struct Case {
        const char* front_end;  // the "front_end" option's JSON
        const char* setting;    // how the missing-code warning says to set it
        const char* prefix;     // how an error about "missing" begins
        const char* skip_rows;  // how an error about "skip_rows" begins
        const char* recode;     // "text answers get their scores with ..."
        const char* suggested;  // the option suggested for "nitre"
    };
    const Case cases[] = {
        {R"("api")", R"(("missing": -99))", "missing: 'x'", "skip_rows: ", R"(with "recode")", "did you mean niter?"},
        {R"("command")", "(--missing -99)", "--missing: 'x'", "--skip-rows: ", "with --recode", "did you mean --niter?"},
        {R"("r")", "(missing = -99)", "missing: 'x'", "skip_rows: ", "with recode =", "did you mean niter?"},
        {R"("python")", "(missing = -99)", "missing: 'x'", "skip_rows: ", "with recode =", "did you mean niter?"},
        {R"("js")", "(missing: -99)", "missing: 'x'", "skipRows: ", "with recode:", "did you mean niter?"},
        {R"({"name": "js", "labels": {"missing": "Missing-value codes", "niter": "Communality iterations"}})",
         "(Missing-value codes: -99)", "Missing-value codes: 'x'", "skipRows: ", "with recode:",
         "did you mean Communality iterations?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.front_end);
        const std::string fe = std::string(R"("front_end": )") + c.front_end;
        Error err;
        const std::string options = "{" + fe + "}";
        Input in{vorlan_input_csv(coded.data(), coded.size(), "in.csv", options.c_str(), &err)};
        ASSERT_NE(in.p, nullptr) << vorlan_error_message(err.e);
        const json read = json::parse(vorlan_input_json(in.p));
        ASSERT_EQ(read["warnings"].size(), 1u) << read.dump();
        EXPECT_NE(read["warnings"][0]["message"].get<std::string>().find(c.setting), std::string::npos)
            << read["warnings"][0]["message"];
        EXPECT_EQ(input_error(coded, "{" + fe + R"(, "missing": "-99,x"})").rfind(c.prefix, 0), 0u);
        EXPECT_EQ(input_error(coded, "{" + fe + R"(, "skip_rows": -1})").rfind(c.skip_rows, 0), 0u);
        EXPECT_NE(input_error("a,b\nx,y\nz,w\n", "{" + fe + "}").find(c.recode), std::string::npos);
        // The run's own front end, else the input's.
        EXPECT_NE(run_error(coded, options, "report", R"({"groups": "x=a,b,c", "nitre": 3})").find(c.suggested),
                  std::string::npos);
        EXPECT_NE(run_error(coded, "{}", "report", "{" + fe + R"(, "groups": "x=a,b,c", "nitre": 3})")
                      .find(c.suggested),
                  std::string::npos);
    }
    // Without one, the C API's keys; a bad one is refused as any option.
    EXPECT_NE(run_error(coded, "{}", "report", R"({"groups": "x=a,b,c", "nitre": 3})").find("did you mean niter?"),
              std::string::npos);
    for (const char* bad : {R"("cobol")", "3", R"({"name": "r", "labels": {"missing": 1}})", R"({"nom": "r"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(input_error(coded, std::string(R"({"front_end": )") + bad + "}").rfind("front_end: ", 0), 0u);
    }
}

// Unknown items and options: the same name but for case first, else the
// names within two edits (and a third of the name), closest first.
TEST(CApiMessages, DidYouMean)
{
    struct Case {
        std::vector<const char*> names;
        const char* options;
        const char* message;  // "" for no suggestion
    };
    const std::vector<const char*> abilities = {"VisualPerception", "Cubes", "PaperFormBoard", "Flags"};
    const Case cases[] = {
        {abilities, R"({"groups": "x=Cubez,Flags"})", "unknown item 'Cubez' (did you mean 'Cubes'?)"},
        {abilities, R"({"groups": "x=cubes,Flags"})", "unknown item 'cubes' (did you mean 'Cubes'?)"},
        {abilities, R"({"groups": "x=VisualPerseption,Flags"})", "(did you mean 'VisualPerception'?)"},
        {abilities, R"({"groups": "x=VisualPreceptoin,Flags"})", "(did you mean 'VisualPerception'?)"},  // two swaps
        {abilities, R"({"groups": "x=Cbuse,Flags"})", ""},  // two swaps are too many for five letters
        {abilities, R"({"groups": "x=Boxes,Flags"})", ""},
        {abilities, R"({"groups": {"x": ["flags", "Cubes"]}})", "unknown item 'flags' (did you mean 'Flags'?)"},
        {abilities, R"({"groups": "x=Cubes,Flags", "reverse": ["Flgas"]})", "(did you mean 'Flags'?)"},
        // Case before distance: 'Q1' is meant, not 'q2' one edit away.
        {{"Q1", "q2", "q3", "q4"}, R"({"groups": "x=q1,q2"})", "(did you mean 'Q1'?)"},
        // Several, closest first; short names only one edit off.
        {{"item1", "item12", "item2", "x"}, R"({"groups": "x=item,x"})", "(did you mean 'item1' or 'item2'?)"},
        {{"ab", "cd", "ef", "gh"}, R"({"groups": "x=zz,ab"})", ""},
        {abilities, R"({"groups": "x=Cubes,Flags", "Niter": 3})", "; did you mean niter?"},
        {abilities, R"({"groups": "x=Cubes,Flags", "grups": 3})", "; did you mean groups?"},
        {abilities, R"({"groups": "x=Cubes,Flags", "frobnicate": 3})", ""},
    };
    const std::vector<double> r = {1, 0.3, 0.3, 0.3, 0.3, 1, 0.3, 0.3, 0.3, 0.3, 1, 0.3, 0.3, 0.3, 0.3, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Error err;
        Input in{vorlan_input_matrix(r.data(), 4, c.names.data(), nullptr, &err)};
        ASSERT_NE(in.p, nullptr);
        Res res{vorlan_run(in.p, "report", c.options, &err)};
        ASSERT_EQ(res.p, nullptr);
        const std::string m = vorlan_error_message(err.e);
        if (*c.message == '\0') EXPECT_EQ(m.find("did you mean"), std::string::npos) << m;
        else EXPECT_NE(m.find(c.message), std::string::npos) << m;
    }
}

// The CSV rendering of a report ends with its warnings, one row each, the
// value column still a number.
TEST(CApiMessages, CsvCarriesTheWarnings)
{
    Error err;
    Input in{vorlan_input_csv(coded.data(), coded.size(), "in.csv", nullptr, &err)};
    ASSERT_NE(in.p, nullptr);
    for (const char* analysis : {"report", "model"}) {
        Res r{vorlan_run(in.p, analysis, R"({"groups": "x=a,b,c"})", &err)};
        ASSERT_NE(r.p, nullptr) << vorlan_error_message(err.e);
        const std::string csv = vorlan_result_render(r.p, "csv", &err);
        const auto count = vorlan_result_warning_count(r.p);
        ASSERT_GT(count, 1);
        std::vector<std::string> rows;
        for (std::size_t at = csv.find("\nwarnings,"); at != std::string::npos; at = csv.find("\nwarnings,", at + 1))
            rows.push_back(csv.substr(at + 1, csv.find('\n', at + 1) - at - 1));
        ASSERT_EQ(static_cast<int64_t>(rows.size()), count) << csv;
        for (int64_t k = 0; k < count; ++k) {
            std::string message = json::parse(vorlan_result_warning(r.p, k))["message"];
            // The message, quoted (its quotes doubled), and the warning's number.
            for (std::size_t q = message.find('"'); q != std::string::npos; q = message.find('"', q + 2))
                message.insert(q, 1, '"');
            EXPECT_NE(rows[k].find(message), std::string::npos) << rows[k];
            EXPECT_EQ(rows[k].substr(rows[k].rfind(',') + 1), std::to_string(k + 1)) << rows[k];
        }
        EXPECT_EQ(rows[0].rfind("warnings,,a,", 0), 0u) << rows[0];  // the missing code's item
    }
}

}  // namespace

// A fault of the data as a whole, found in reading or in the run, names the
// argument that held them, whichever way they came in; a table without rows
// says so rather than pointing at a line it does not have.
TEST(CApiMessages, FaultsOfTheDataNameTheArgumentThatHeldThem)
{
    // Items a and b never answered by the same respondent: their
    // correlation, which the group needs, cannot be had.
    constexpr int rows = 8;
    const double nan = std::nan("");
    std::vector<double> x(3 * rows);
    for (int i = 0; i < rows; ++i) {
        x[i] = i % 2 ? i % 5 : nan;
        x[rows + i] = i % 2 ? nan : (i * 7) % 5;
        x[2 * rows + i] = (i * 3) % 4;
    }
    std::string csv = "a,b,c\n";
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < 3; ++j) {
            const double v = x[j * rows + i];
            if (v == v) csv += std::to_string(static_cast<int>(v));
            csv += j < 2 ? "," : "\n";
        }
    const char* names[] = {"a", "b", "c"};
    const auto table = [&](int n, int cols) {
        Error err;
        vorlan_table* t = vorlan_table_new(n, &err);
        for (int j = 0; j < cols; ++j) vorlan_table_add_numbers(t, names[j], x.data() + j * rows, nullptr, &err);
        vorlan_input* in = vorlan_input_table(t, "data", "{}", &err);
        vorlan_table_free(t);
        return in;
    };
    struct Case {
        const char* what;
        std::function<vorlan_input*(vorlan_error**)> make;
        const char* argument;
        const char* message;  // the start of the error's message
    };
    const Case cases[] = {
        {"CSV text", [&](vorlan_error** e) { return vorlan_input_csv(csv.data(), csv.size(), "in.csv", "{}", e); },
         "data", "in.csv: too few respondents: 0 with scores for both 'a' and 'b'"},
        {"table", [&](vorlan_error**) { return table(rows, 3); }, "data", "data: too few respondents"},
        {"scores", [&](vorlan_error** e) { return vorlan_input_scores(x.data(), rows, 3, names, "{}", e); },
         "scores", "scores: too few respondents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Error err;
        Input in{c.make(&err)};
        ASSERT_NE(in.p, nullptr) << vorlan_error_message(err.e);
        for (const char* analysis : {"report", "model"}) {
            Res r{vorlan_run(in.p, analysis, R"({"groups": "g=a,b,c"})", &err)};
            ASSERT_EQ(r.p, nullptr);
            EXPECT_EQ(std::string(vorlan_error_argument(err.e)), c.argument);
            EXPECT_EQ(std::string(vorlan_error_message(err.e)).rfind(c.message, 0), 0u) << vorlan_error_message(err.e);
            vorlan_error_free(err.e);
            err.e = nullptr;
        }
    }
    for (const auto& [cols, message] : {std::pair{3, "data: no rows"}, std::pair{0, "data: no columns and no rows"}}) {
        Error err;
        vorlan_table* t = vorlan_table_new(0, &err);
        for (int j = 0; j < cols; ++j) vorlan_table_add_numbers(t, names[j], x.data(), nullptr, &err);
        Input in{vorlan_input_table(t, "data", "{}", &err)};
        vorlan_table_free(t);
        ASSERT_EQ(in.p, nullptr);
        EXPECT_EQ(vorlan_error_status(err.e), VORLAN_DATA);
        EXPECT_EQ(std::string(vorlan_error_message(err.e)), message);
        EXPECT_EQ(std::string(vorlan_error_argument(err.e)), "data");
        EXPECT_EQ(vorlan_error_line(err.e), -1);
    }
}

// The bootstrap's messages name it, and the seed, in each front end's words.
TEST(CApiMessages, BootstrapNamedInEachFrontEndsWords)
{
    const std::string matrix = ",a,b,c\na,1,0.5,0.4\nb,0.5,1,0.3\nc,0.4,0.3,1\n";
    struct Case {
        const char* front_end;
        const char* seed;    // how a seed without resamples is refused
        const char* matrix;  // how resamples of a matrix are refused
    };
    const Case cases[] = {
        {R"("command")", "--seed: applies to the bootstrap intervals only; give --bootstrap (",
         "--bootstrap: resamples respondents"},
        {R"("js")", "seed: applies to the bootstrap intervals only; give bootstrap (", "bootstrap: resamples respondents"},
        {R"({"name": "js", "labels": {"seed": "Bootstrap seed", "bootstrap": "Bootstrap resamples"}})",
         "Bootstrap seed: applies to the bootstrap intervals only; give Bootstrap resamples (",
         "Bootstrap resamples: resamples respondents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.front_end);
        const std::string fe = std::string(R"("front_end": )") + c.front_end;
        EXPECT_EQ(run_error(coded, "{" + fe + "}", "report", R"({"groups": "x=a,b,c", "seed": 3})").rfind(c.seed, 0), 0u);
        EXPECT_EQ(run_error(matrix, "{" + fe + "}", "report", R"({"groups": "x=a,b,c", "bootstrap": 10})")
                      .rfind(c.matrix, 0),
                  0u);
    }
}
