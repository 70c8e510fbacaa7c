// Data frames through the C API as the front ends hand them over: a frame
// is read by the rules of a CSV file, so an untidy frame, its CSV export
// and the clean scores give the same alphas, the same notes and the same
// bits.
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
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
// Frees the table when the test's scope ends, also when an ASSERT returns early. The holder has no
// copy handling of its own: a copy would hold the same pointer and free it a second time, so keep
// each table in one holder.
struct Table {
    vorlan_table* p;
    ~Table() { vorlan_table_free(p); }
};

// Marks a missing answer. NaN compares unequal to itself, so test for it with std::isnan, never
// with ==.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// A bare key and value without the surrounding braces, so that it can be joined into a larger
// options object; report() puts the braces on.
constexpr const char* groups = R"("groups": "x=a1,a2,a3,y=b1,b2,b3")";
// The position in this list is the score less one: score 1 is answers[0] and score 5 is
// answers[4]. The texts of b1, the levels of b2 and the numbers in recode depend on this order, so
// change them together.
const std::vector<std::string> answers = {"Strongly disagree", "Disagree", "Neutral", "Agree", "Strongly agree"};
// The keys are in lower case while the answers begin with a capital, so the comparison with the
// clean scores holds only if answers are matched without regard to case.
constexpr const char* recode =
    R"("recode": {"strongly disagree": 1, "disagree": 2, "neutral": 3, "agree": 4, "strongly agree": 5})";

// Survey data: six items of two scales on 1 to 5, over more rows than the
// reader looks at before it decides the layout, a few answers missing.
struct Survey {
    static constexpr std::size_t rows = 150;
    std::vector<std::vector<double>> items;  // a1 a2 a3 b1 b2 b3
    Survey() : items(6, std::vector<double>(rows))
    {
        // The seed is fixed, so each Survey holds the same scores, and a frame and a CSV text
        // built from it can be compared exactly. The unsigned arithmetic wraps around by
        // definition.
        std::uint64_t state = 12345;
        const auto next = [&] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The shift is done before the mask. It takes 16 of the upper bits, because the low
            // bits of such a generator repeat after short periods; the result is 0 to 65535, so
            // the remainders taken of it are never negative.
            return static_cast<int>(state >> 33 & 0xffff);
        };
        for (std::size_t r = 0; r < rows; ++r) {
            // One trait for each scale: a1 to a3 follow x and b1 to b3 follow y. The shared trait
            // makes the items of a scale correlate, which the last check of the first test needs.
            const int x = next() % 5, y = next() % 5;
            for (std::size_t i = 0; i < 6; ++i) {
                const int trait = i < 3 ? x : y;
                // The trait is moved by -1, 0 or 1, held within 0 to 4 and raised to 1 to 5. A
                // trait of 4 with a step of +1 gives 5, is cut to 4 and becomes the score 5.
                const int v = std::clamp(trait + next() % 3 - 1, 0, 4) + 1;
                // Since 7 and 37 have no common factor, each item misses one answer in any 37 rows
                // in a row, and no row misses two. The score is drawn before this choice, so a gap
                // does not shift the later draws. Row 0 misses a1 alone.
                items[i][r] = (r * 7 + i * 11) % 37 == 0 ? nan : v;
            }
        }
    }
    bool missing(std::size_t i, std::size_t r) const { return std::isnan(items[i][r]); }
};

// Days run from 1 to 28 and start again: row 8 gives 2024-03-09, row 9 gives 2024-03-10 and row 28
// gives 2024-03-01 once more. It must follow the same cycle as the datetimes in untidy().
std::string date(std::size_t r) { return "2024-03-" + std::string(r % 28 < 9 ? "0" : "") + std::to_string(r % 28 + 1); }

// The untidy frame: an id, a country, a factor, a date, a column nobody
// answered and a constant one around the items; a1-a3 with -9 for no
// answer, b1 as answer texts, b2 as a factor of the answers, b3 integers.
vorlan_table* untidy(const Survey& s, bool codes = true)
{
    Error err;
    vorlan_table* t = vorlan_table_new(Survey::rows, &err);
    const std::size_t n = Survey::rows;
    std::vector<std::string> ids(n), countries(n);
    std::vector<const char*> id_p(n), country_p(n), b1(n);
    std::vector<std::int32_t> gender(n), b2(n);
    std::vector<double> when(n), none(n, nan), same(n, 3);
    std::vector<std::int64_t> b3(n);
    std::vector<std::uint8_t> b3_missing(n);
    for (std::size_t r = 0; r < n; ++r) {
        ids[r] = "R" + std::to_string(1000 + r);
        // The pointer is taken after the string has its final text, and ids was given its full
        // size beforehand. Growing the vector, or assigning to the string later, could leave the
        // pointer dangling.
        id_p[r] = ids[r].c_str();
        countries[r] = r % 3 == 0 ? "DE" : "FR";
        country_p[r] = countries[r].c_str();
        // A factor code of -1 stands for no answer: rows 4, 9, 14 and so on have none, and the
        // others alternate between codes 0 and 1 by even and odd row.
        gender[r] = r % 5 == 4 ? -1 : static_cast<std::int32_t>(r % 2);
        when[r] = (19783 + static_cast<double>(r % 28)) * 86400;  // 2024-03-01 on
        // The missing test comes first because converting NaN to an integer is undefined. A null
        // pointer stands for no text; a score of 4 points to "Agree".
        b1[r] = s.missing(3, r) ? nullptr : answers[static_cast<std::size_t>(s.items[3][r]) - 1].c_str();
        // Factor codes count from 0, so a score of 5 becomes code 4, the last of the five levels.
        b2[r] = s.missing(4, r) ? -1 : static_cast<std::int32_t>(s.items[4][r]) - 1;
        // Integers have no NaN, so a gap is stored as 0 and marked in b3_missing. The 0 itself
        // must not be read as a score.
        b3[r] = s.missing(5, r) ? 0 : static_cast<std::int64_t>(s.items[5][r]);
        b3_missing[r] = s.missing(5, r);
    }
    const char* sexes[] = {"female", "male"};
    std::vector<const char*> levels;
    for (const std::string& a : answers) levels.push_back(a.c_str());
    // Columns are added in the order of the header line in untidy_csv(). The tests compare the
    // items and the left-out columns as ordered lists, so a column moved here must be moved there
    // too.
    EXPECT_EQ(vorlan_table_add_texts(t, "id", id_p.data(), &err), 0);
    EXPECT_EQ(vorlan_table_add_texts(t, "country", country_p.data(), &err), 0);
    EXPECT_EQ(vorlan_table_add_categories(t, "gender", gender.data(), sexes, 2, 0, &err), 0);
    EXPECT_EQ(vorlan_table_add_datetimes(t, "date", when.data(), nullptr, &err), 0);
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<double> a = s.items[i];
        if (codes)
            for (double& v : a)
                if (std::isnan(v)) v = -9;
        const std::string name = "a" + std::to_string(i + 1);
        EXPECT_EQ(vorlan_table_add_numbers(t, name.c_str(), a.data(), nullptr, &err), 0);
    }
    EXPECT_EQ(vorlan_table_add_numbers(t, "unanswered", none.data(), nullptr, &err), 0);
    EXPECT_EQ(vorlan_table_add_texts(t, "b1", b1.data(), &err), 0);
    EXPECT_EQ(vorlan_table_add_categories(t, "b2", b2.data(), levels.data(), 5, 1, &err), 0);
    EXPECT_EQ(vorlan_table_add_integers(t, "b3", b3.data(), b3_missing.data(), &err), 0);
    EXPECT_EQ(vorlan_table_add_numbers(t, "same", same.data(), nullptr, &err), 0);
    EXPECT_EQ(err.e, nullptr) << err.message();
    return t;
}

// The same frame as a CSV export writes it, written here on its own.
std::string untidy_csv(const Survey& s, bool codes = true)
{
    std::string out = "id,country,gender,date,a1,a2,a3,unanswered,b1,b2,b3,same\n";
    for (std::size_t r = 0; r < Survey::rows; ++r) {
        // Row 0 begins "R1000,DE,female,2024-03-01,-9," when codes is true. The empty gender of
        // each fifth row stands for the factor code -1 in the frame.
        out += "R" + std::to_string(1000 + r) + (r % 3 == 0 ? ",DE," : ",FR,") +
               (r % 5 == 4 ? "" : r % 2 ? "male" : "female") + "," + date(r) + ",";
        for (std::size_t i = 0; i < 3; ++i)
            out += (s.missing(i, r) ? codes ? "-9" : "" : std::to_string(static_cast<int>(s.items[i][r]))) + ",";
        out += ",";
        for (std::size_t i = 3; i < 5; ++i)
            out += (s.missing(i, r) ? "" : "\"" + answers[static_cast<std::size_t>(s.items[i][r]) - 1] + "\"") + ",";
        out += (s.missing(5, r) ? "" : std::to_string(static_cast<int>(s.items[5][r]))) + ",3\n";
    }
    return out;
}

// A failed run is recorded without stopping the test and gives a null JSON value, so callers that
// go on to look into the report should check for it first.
json report(const vorlan_input* in, const std::string& options = std::string("{") + groups + "}")
{
    Error err;
    Res r{vorlan_run(in, "report", options.c_str(), &err)};
    EXPECT_NE(r.p, nullptr) << err.message();
    return r.p ? json::parse(vorlan_result_json(r.p)) : json();
}

// What was read, without where it came from.
json intake(const vorlan_input* in)
{
    // The source and the delimiter are bound to differ between a frame and a CSV text, so they are
    // removed; what is left must be equal in full.
    json j = json::parse(vorlan_input_json(in));
    j.erase("source");
    j.erase("delimiter");
    return j;
}

TEST(Table, UntidyFrameGivesItsCsvTwinsAndTheCleanDatasResults)
{
    const Survey s;
    const std::string options = std::string("{\"missing\": [-9], ") + recode + "}";
    Error err;
    Table t{untidy(s)};
    Input frame{vorlan_input_table(t.p, "survey", options.c_str(), &err)};
    ASSERT_NE(frame.p, nullptr) << err.message();
    const std::string csv = untidy_csv(s);
    Input twin{vorlan_input_csv(csv.data(), csv.size(), "survey", options.c_str(), &err)};
    ASSERT_NE(twin.p, nullptr) << err.message();
    // The items are laid end to end, giving scores by columns: the score of row r on item i stands
    // at i * 150 + r.
    std::vector<double> x;
    for (const auto& item : s.items) x.insert(x.end(), item.begin(), item.end());
    const char* names[] = {"a1", "a2", "a3", "b1", "b2", "b3"};
    Input clean{vorlan_input_scores(x.data(), Survey::rows, 6, names, nullptr, &err)};
    ASSERT_NE(clean.p, nullptr) << err.message();

    const json read = intake(frame.p);
    EXPECT_EQ(read, intake(twin.p));
    EXPECT_EQ(read["items"], json(std::vector<std::string>(names, names + 6)));
    EXPECT_EQ(read["respondents"], Survey::rows);
    std::vector<std::string> left_out;
    // Joining name and reason lets one comparison check which columns were dropped, why, and in
    // what order.
    for (const json& l : read["left_out"]) left_out.push_back(l["name"].get<std::string>() + ":" + l["reason"].get<std::string>());
    EXPECT_EQ(left_out, (std::vector<std::string>{"id:row_names", "country:text", "gender:text", "date:text",
                                                  "unanswered:empty", "same:constant"}));
    EXPECT_TRUE(read["warnings"].empty()) << read["warnings"].dump();

    const json a = report(frame.p), b = report(twin.p), c = report(clean.p);
    ASSERT_FALSE(a.is_null());
    EXPECT_EQ(a["groups"], b["groups"]);
    EXPECT_EQ(a["groups"], c["groups"]);
    EXPECT_EQ(a["items"], c["items"]);
    // Equal reports could still be equally empty or meaningless. The alphas must be real numbers
    // above 0.5, which the shared traits of the survey provide.
    for (const json& g : a["groups"]) EXPECT_GT(g["alpha"].get<double>(), 0.5) << g.dump();
}

TEST(Table, MissingCodeIsWarnedOfAsForItsCsvTwin)
{
    const Survey s;
    // Here -9 is not declared as missing, so it is read as a score in a1 to a3 and must raise one
    // warning that names those three. The gaps of b1 to b3 carry no code and add nothing to it.
    const std::string options = std::string("{") + recode + "}";
    Error err;
    Table t{untidy(s)};
    Input frame{vorlan_input_table(t.p, nullptr, options.c_str(), &err)};
    ASSERT_NE(frame.p, nullptr) << err.message();
    const std::string csv = untidy_csv(s);
    Input twin{vorlan_input_csv(csv.data(), csv.size(), "data", options.c_str(), &err)};
    ASSERT_NE(twin.p, nullptr) << err.message();
    const json read = intake(frame.p);
    EXPECT_EQ(read, intake(twin.p));
    ASSERT_EQ(read["warnings"].size(), 1u);
    EXPECT_EQ(read["warnings"][0]["kind"], "missing_code");
    EXPECT_EQ(read["warnings"][0]["items"], json({"a1", "a2", "a3"}));
}

TEST(Table, LeftOutColumnsNamedByAGroupAreErrors)
{
    const Survey s;
    Error err;
    Table t{untidy(s, false)};
    Input frame{vorlan_input_table(t.p, nullptr, (std::string("{") + recode + "}").c_str(), &err)};
    ASSERT_NE(frame.p, nullptr) << err.message();
    // One column for each way of being left out: no answers at all, one constant value, and plain
    // text.
    for (const char* column : {"unanswered", "same", "country"}) {
        const std::string options = std::string(R"({"groups": "x=a1,a2,)") + column + "\"}";
        Res r{vorlan_run(frame.p, "report", options.c_str(), &err)};
        EXPECT_EQ(r.p, nullptr) << column;
        EXPECT_NE(std::string(err.message()).find(column), std::string::npos) << err.message();
        vorlan_error_free(err.e);
        err.e = nullptr;
    }
}

// Square numbers: a matrix by the rule a file's are held to (row names
// matching the names, a unit diagonal, symmetry), or scores when asked.
TEST(Table, MatrixOrScores)
{
    const double r[3][3] = {{1, 0.5, 0.3}, {0.5, 1, 0.4}, {0.3, 0.4, 1}};
    const char* names[] = {"a", "b", "c"};
    Error err;
    Table t{vorlan_table_new(3, &err)};
    for (int j = 0; j < 3; ++j) {
        // Each table column is gathered from one column of r. The array r itself is stored by
        // rows, but being symmetric it reads the same by columns when it is passed to
        // vorlan_input_matrix below.
        const double column[] = {r[0][j], r[1][j], r[2][j]};
        ASSERT_EQ(vorlan_table_add_numbers(t.p, names[j], column, nullptr, &err), 0);
    }
    ASSERT_EQ(vorlan_table_set_row_names(t.p, names, &err), 0);
    Input m{vorlan_input_table(t.p, nullptr, nullptr, &err)};
    ASSERT_NE(m.p, nullptr) << err.message();
    EXPECT_EQ(json::parse(vorlan_input_json(m.p))["kind"], "correlations");
    Input cor{vorlan_input_matrix(&r[0][0], 3, names, nullptr, &err)};
    ASSERT_NE(cor.p, nullptr);
    const std::string g = R"({"groups": "x=a,b,c"})";
    EXPECT_EQ(report(m.p, g)["groups"], report(cor.p, g)["groups"]);

    // The same table is read a second time, now as three respondents on three items, so the option
    // has to win over the matching row names and the unit diagonal.
    Input scores{vorlan_input_table(t.p, nullptr, R"({"input": "scores"})", &err)};
    ASSERT_NE(scores.p, nullptr) << err.message();
    const json j = json::parse(vorlan_input_json(scores.p));
    EXPECT_EQ(j["kind"], "scores");
    EXPECT_EQ(j["respondents"], 3);
}

TEST(Table, ErrorsNameTheRowAsItsCsvTwinsLine)
{
    Error err;
    Table t{vorlan_table_new(4, &err)};
    const double a[] = {1, 2, 3, 4}, b[] = {2, 1, 4, 3};
    const char* c[] = {"1", "2", "lots", "4"};
    ASSERT_EQ(vorlan_table_add_numbers(t.p, "a", a, nullptr, &err), 0);
    ASSERT_EQ(vorlan_table_add_numbers(t.p, "b", b, nullptr, &err), 0);
    ASSERT_EQ(vorlan_table_add_texts(t.p, "c", c, &err), 0);
    Input in{vorlan_input_table(t.p, "df", nullptr, &err)};
    ASSERT_EQ(in.p, nullptr);
    EXPECT_EQ(vorlan_error_status(err.e), VORLAN_DATA);
    EXPECT_STREQ(err.message(), "df:4:3 (column 'c'): not a number: 'lots'");
    EXPECT_EQ(vorlan_error_line(err.e), 4);
}

TEST(Table, BadTablesAreErrors)
{
    Error err;
    // The table has five rows and no columns yet. After the first error it is given a column, so
    // the second call can fail only for its option, not for want of data.
    Table empty{vorlan_table_new(5, &err)};
    Input none{vorlan_input_table(empty.p, nullptr, nullptr, &err)};
    EXPECT_EQ(none.p, nullptr);
    EXPECT_EQ(vorlan_error_status(err.e), VORLAN_DATA);
    vorlan_error_free(err.e);
    err.e = nullptr;
    const double a[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(vorlan_table_add_numbers(empty.p, "a", a, nullptr, &err), 0);
    Input skip{vorlan_input_table(empty.p, nullptr, R"({"skip_rows": 2})", &err)};
    EXPECT_EQ(skip.p, nullptr);
    EXPECT_STREQ(vorlan_error_argument(err.e), "skip_rows");
}

}  // namespace
