// --groups arguments, item references and powers, as the command reads them.
#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/model.h"
#include "util/errors.h"
#include "read/checks.h"
#include "options/groups.h"

namespace vorlan::analysis {
namespace {

// Stand-ins for a header: a name with a blank, a name that looks like a
// position, and one that looks like a range.
const std::vector<std::string> names = {"Word Meaning", "Q1", "2", "x-y", "Q4", "Q5"};

struct Expected {
    std::string name;
    std::vector<std::size_t> items;
    std::vector<bool> reversed;
};

TEST(Groups, ParsesEveryForm)
{
    const ItemNames items(names);
    const struct {
        std::string argument;
        std::vector<Expected> groups;
    } cases[] = {
        {"a=1-2,b=5-6", {{"a", {0, 1}, {false, false}}, {"b", {4, 5}, {false, false}}}},
        // Not consecutive and not ascending: kept in the order given.
        {"late=6,4,first=Q1", {{"late", {5, 3}, {false, false}}, {"first", {1}, {false}}}},
        // An exact name wins over a position: "2" is the third item.
        {"a=2,x-y", {{"a", {2, 3}, {false, false}}}},
        {"a=\"Word Meaning\",-Q4, -6", {{"a", {0, 4, 5}, {false, true, true}}}},
        // Without names each entry is one group, named as written.
        {"1-2,4-6", {{"1-2", {0, 1}, {false, false}}, {"4-6", {3, 4, 5}, {false, false, false}}}},
        {" a = -1-2 , b=Q5 ", {{"a", {0, 1}, {true, true}}, {"b", {5}, {false}}}},
        // A groups file's text itself (the browser has no file to name):
        // one group per line, either form, comments and blank lines skipped.
        {"# two\nverbal: \"Word Meaning\" Q1 -x-y\n\nrest=5-6\n",
         {{"verbal", {0, 1, 3}, {false, false, true}}, {"rest", {4, 5}, {false, false}}}},
        {"a: Q1, Q4", {{"a", {1, 4}, {false, false}}}},
        // Groups may share items.
        {"a=1-3,b=-3-4", {{"a", {0, 1, 2}, {false, false, false}}, {"b", {2, 3}, {true, true}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::vector<Expected>& want = c.groups;
        const std::vector<Group> got = parse_groups(c.argument, items);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t g = 0; g < got.size(); ++g) {
            EXPECT_EQ(got[g].name, want[g].name);
            EXPECT_EQ(got[g].items, want[g].items);
            EXPECT_EQ(got[g].reversed, want[g].reversed);
        }
    }
}

TEST(Groups, ReadsAGroupsFile)
{
    const std::string path = ::testing::TempDir() + "groups_test_" + std::to_string(::getpid()) + ".groups";
    {
        std::ofstream f(path, std::ios::binary);
        f << "\xEF\xBB\xBF# two groups\r\n\r\nverbal: \"Word Meaning\" Q1,  -x-y\r\n  rest : 5 6\n";
    }
    const ItemNames items(names);
    const std::vector<Group> g = parse_groups("@" + path, items);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].name, "verbal");
    EXPECT_EQ(g[0].items, (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(g[0].reversed, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(g[1].name, "rest");
    EXPECT_EQ(g[1].items, (std::vector<std::size_t>{4, 5}));

    {
        std::ofstream f(path);
        f << "a: Q1\nb: Q4 Nope\n";
    }
    try {
        parse_groups("@" + path, items);
        FAIL() << "accepted an unknown item";
    } catch (const UsageError& e) {
        EXPECT_EQ(std::string(e.what()), path + ":2:7: unknown item 'Nope'");
    }
    std::remove(path.c_str());
}

TEST(Groups, RefusesMistakesNamingTheEntry)
{
    const ItemNames items(names);
    const struct {
        const char* argument;
        const char* message;
    } cases[] = {
        {"a=1-7", "--groups: group 'a': item 7 is outside 1..6"},
        {"a=0", "--groups: group 'a': item 0 is outside 1..6"},
        {"a=99999999999999999999999", "is outside 1..6"},
        {"a=4-1", "--groups: group 'a': the range 4-1 runs backwards"},
        {"a=Nope", "--groups: group 'a': unknown item 'Nope'"},
        {"a=Q1,1-2", "item 'Q1' is listed twice in group 'a'"},
        {"a=1,a=4", "the group name 'a' is used twice"},
        {"a=,b=1", "--groups: group 'a': group 'a' is empty"},
        {"=1-2", "a group without a name"},
        {"1-2,b=3", "'1-2' comes before any group name"},
        {"a=1-2,", "an empty entry"},
        {"a=-", "'-' without an item"},
        {"a=\"Q1", "unclosed quote"},
        {"", "--groups: no groups given"},
        {"@/nonexistent/groups", "cannot read the groups file /nonexistent/groups"},
        {"a: Q1\nb: Q4 Nope", "--groups:2:7: unknown item 'Nope'"},
        {"a: Q1\nb Q4", "--groups:2:1: expected 'name: item item ...'"},
        {"# nothing\n\n", "--groups: no groups given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        try {
            parse_groups(c.argument, items);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            // Named as the command names its options.
            const std::string m = named(e.what(), Naming{FrontEnd::command, {}});
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
        }
    }
}

TEST(Groups, ItemReferences)
{
    const ItemNames items(names);
    EXPECT_EQ(parse_item("Q4", items, "--first"), 4u);
    EXPECT_EQ(parse_item("1", items, "--first"), 0u);
    EXPECT_EQ(parse_item("2", items, "--first"), 2u);  // the name "2"
    EXPECT_THROW(parse_item("1-2", items, "--first"), UsageError);
    EXPECT_THROW(parse_item("-Q4", items, "--first"), UsageError);
    EXPECT_THROW(parse_item("7", items, "--first"), UsageError);
    EXPECT_EQ(parse_item_list("Q5,1,3-4", items, "--reflect"), (std::vector<std::size_t>{5, 0, 2, 3}));
    EXPECT_THROW(parse_item_list("Q5,,Q1", items, "--reflect"), UsageError);
}

TEST(Power, ExactHundredthsFromTheDecimalText)
{
    const struct {
        const char* text;
        std::int32_t ipow;
    } good[] = {{"1", 100},   {"2", 200},       {"0.5", 50},     {".5", 50},
                {"0.50", 50}, {"-1", -100},     {"-1.25", -125}, {"+2", 200},
                {"0.01", 1},  {"0.3300", 33},   {"167772.16", 16777216}, {"-167772.16", -16777216}};
    for (const auto& c : good) EXPECT_EQ(parse_power(c.text), c.ipow) << c.text;
    // 0.29 is 0.28999... as a double: the text, not a rounded double, decides.
    EXPECT_EQ(parse_power("0.29"), 29);
    const struct {
        const char* text;
        const char* message;
    } bad[] = {{"0.505", "off the 0.01 grid"}, {"0.001", "off the 0.01 grid"},
               {"0", "other than 0"},       {"-0.00", "other than 0"},
               {"1e2", "not a decimal"},    {"", "not a decimal"},
               {"-", "not a decimal"},      {"1.2.3", "not a decimal"},
               {" 2", "not a decimal"},     {"167772.17", "too large"},
               {"99999999999999999999", "too large"}};
    for (const auto& c : bad) {
        try {
            parse_power(c.text);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const UsageError& e) {
            const std::string m = named(e.what(), Naming{});
            EXPECT_EQ(m.rfind("power: ", 0), 0u) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
        }
    }
}

}  // namespace
}  // namespace vorlan::analysis
