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

}  // namespace
}  // namespace vorlan::analysis
