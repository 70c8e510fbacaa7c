// The intake keys of the options object, as every front end passes them:
// each in the command's text form and as structure, with the same result,
// and a value of the wrong kind refused naming its key.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run/core.h"
#include "util/errors.h"

namespace vorlan::analysis {
namespace {

using json = nlohmann::json;

// Twelve respondents: an id, a timestamp, three items with -99 for a
// missing answer, and one answered in words.
std::string survey()
{
    std::string s = "id,when,a,b,c,d\n";
    const char* words[] = {"never", "Sometimes", " often "};
    for (int k = 0; k < 12; ++k)
        s += std::to_string(k + 1) + ",2024-03-1" + std::to_string(k % 10) + " 10:00," + std::to_string(k % 5) + "," +
             (k % 4 == 1 ? "-99" : std::to_string((k * 3) % 5)) + "," + std::to_string((k * 7) % 4) + "," +
             words[(k * 5) % 3] + "\n";
    return s;
}

json input_of(const json& options)
{
    return json::parse(input_json(read_csv(survey(), "s.csv", parse_input_options(options.dump()))));
}

TEST(IntakeOptions, TextAndStructureAgree)
{
    const json text = input_of({{"missing", "-99"}, {"recode", "Never=0,sometimes=1,Often=2"}, {"exclude", "c"}});
    const json structure = input_of(
        {{"missing", {-99}}, {"recode", {{"never", 0}, {"sometimes", 1}, {"often", 2}}}, {"exclude", {4}}});
    EXPECT_EQ(text, structure);
    EXPECT_EQ(text["items"], json({"a", "b", "d"}));
    std::string left;
    for (const json& l : text["left_out"]) left += l["name"].get<std::string>() + ":" + l["reason"].get<std::string>() + " ";
    EXPECT_EQ(left, "id:identifier when:text c:excluded ");
    EXPECT_TRUE(text["warnings"].empty()) << text["warnings"].dump();

    // Without the code, the warning names it; without the answers, d is text.
    const json plain = input_of(json::object());
    ASSERT_EQ(plain["warnings"].size(), 1u);
    EXPECT_EQ(plain["warnings"][0]["kind"], "missing_code");
    EXPECT_EQ(plain["warnings"][0]["items"], json({"b"}));
    EXPECT_EQ(plain["items"], json({"a", "b", "c"}));
}

TEST(IntakeOptions, WrongKindsNameTheirKey)
{
    for (const auto& [key, value] : {std::pair<const char*, json>{"missing", "x"}, {"missing", {"-99"}},
                                     {"recode", {{"yes", "1"}}}, {"skip_rows", -1}, {"items", {1.5}},
                                     {"na", 3}, {"items", "zz"}}) {
        SCOPED_TRACE(std::string(key) + " " + value.dump());
        try {
            input_of({{key, value}});
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.status == Status::usage || e.status == Status::type) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(key, 0), 0u) << e.what();
        }
    }
}

// Pairs of items that too few respondents answered both of (booklet
// designs, forms with items of their own): an error only where an
// analysis needs their correlation, else a warning and a gap.
TEST(IntakeOptions, PairsWithoutACorrelation)
{
    // a and b share two respondents; c is constant where a is answered.
    const std::string text = "a,b,c,d\n1,NA,4,1\n2,NA,4,2\n3,1,4,2\n4,2,4,3\nNA,3,5,1\nNA,4,6,3\n5,NA,4,1\nNA,2,5,2\n";
    const Input in = read_csv(text, "in.csv", parse_input_options("{}"));
    const auto outcome = [&](Analysis analysis, const std::string& groups) {
        try {
            const json j = json::parse(render_json(run(in, analysis, parse_run_options(groups, analysis))));
            std::string kinds;
            for (const json& w : j["warnings"]) kinds += w["kind"].get<std::string>() + " ";
            return kinds + (j.contains("order") && j["order"].is_null() ? "no order" : "");
        } catch (const DataError& e) {
            return std::string("error: ") + e.what();
        }
    };
    const std::string few = "in.csv: too few respondents: 2 with scores for both 'a' and 'b' (at least 3 are needed)";
    const struct {
        Analysis analysis;
        const char* groups;
        std::string expected;
    } cases[] = {
        {Analysis::report, R"({"groups": "x=a,d,y=b,c"})", "no_correlation few_answers no order"},
        {Analysis::report, R"({"groups": "x=a,b,d"})", "error: " + few + "; group 'x' needs their correlation"},
        {Analysis::report, R"({"groups": "x=a,c,d"})",
         "error: in.csv: item 'c' is constant (zero variance) over the 5 respondents who also answered 'a'; group "
         "'x' needs their correlation"},
        {Analysis::order, "{}", "error: " + few + "; the chained order needs the correlation of every two items"},
        {Analysis::correlate, "{}", "no_correlation "},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.analysis, c.groups), c.expected) << c.groups;
    // Disjoint groups apart from the gaps: the model is left out, as said.
    const json j = json::parse(
        render_json(run(in, Analysis::report, parse_run_options(R"({"groups": "x=a,d,y=b,c"})", Analysis::report))));
    EXPECT_NE(j["warnings"][0]["message"].get<std::string>().find("the multiple-group model needs"), std::string::npos)
        << j["warnings"][0]["message"];
    EXPECT_EQ(j["warnings"][0]["items"], json({"a", "b", "c"}));
}

}  // namespace
}  // namespace vorlan::analysis
