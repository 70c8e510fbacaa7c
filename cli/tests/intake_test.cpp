// The intake rules: what of a file is read as items, what is left out and
// why, missing texts and codes, recoded answers, encodings, preambles and
// the shapes of matrices.
#include "read/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "util/errors.h"
#include "options/groups.h"

namespace vorlan::analysis {
namespace {

using namespace std::string_literals;

// "name:reason;..." of what was left out.
std::string left_out(const Matrix& m)
{
    std::string s;
    for (const LeftOut& l : m.left_out) s += (s.empty() ? "" : ";") + l.name + ":" + l.reason;
    return s;
}

std::string kinds(const Matrix& m)
{
    std::string s;
    for (const Note& n : m.notes) s += (s.empty() ? "" : ",") + n.kind + (n.warning ? "!" : "");
    return s;
}

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : ",") + x;
    return s;
}

// Twelve rising respondent numbers and two items that are not.
std::string with_ids(const std::string& id_header, int first)
{
    std::string s = id_header + ",a,b\n";
    for (int k = 0; k < 12; ++k)
        s += std::to_string(first + k) + "," + std::to_string(k % 5) + "," + std::to_string((k * 7) % 4) + "\n";
    return s;
}

// More rows than the layout is decided from: a, b, an empty c, a constant d.
std::string long_file()
{
    std::string s = "a,b,c,d\n";
    for (int k = 0; k < 300; ++k) s += std::to_string(k % 5) + "," + std::to_string((k * 7) % 4) + ",,4\n";
    return s;
}

IntakeOptions with(void (*set)(IntakeOptions&))
{
    IntakeOptions o;
    if (set) set(o);
    return o;
}

TEST(Intake, WhatIsReadAndWhatIsLeftOut)
{
    const struct {
        const char* what;
        std::string text;
        IntakeOptions options;
        const char* names;     // the items
        const char* left_out;  // name:reason
        const char* notes;     // note kinds, ! for a warning
    } cases[] = {
        {"default missing texts; a first answer of #N/A keeps the first column an item",
         "a,b,c\n#N/A,1,2\n1,N/A,3\nNaN,null,1\nNULL,.,-\n2,,3\n3,2,1\n1,3,2\n2,1,1\n", {}, "a,b,c", "", ""},
        {"--na replaces the list", "a,b\nx,1\n1,2\n2,x\n3,1\n2,3\n", with([](IntakeOptions& o) { o.na = {"x"}; }), "a,b", "",
         ""},
        {"an empty header cell makes row names, even of numbers",
         ",a,b\n0,1,2\n1,2,1\n2,3,3\n3,1,1\n", {}, "a,b", "column 1:row_names", "row_names"},
        {"a first column without a number makes row names", "who,a,b\nx,1,2\ny,2,1\nz,3,3\nw,1,1\n", {}, "a,b",
         "who:row_names", "row_names"},
        {"an ID header", with_ids("Respondent_ID", 7), {}, "a,b", "Respondent_ID:identifier", "identifier"},
        {"whole numbers rising by one", with_ids("serial_number", 1001), {}, "a,b", "serial_number:identifier",
         "identifier"},
        {"--items keeps an identifier", with_ids("id", 1), with([](IntakeOptions& o) { o.items = {"id-b"}; }),
         "id,a,b", "", ""},
        {"--items by position, the rest left out", with_ids("id", 1),
         with([](IntakeOptions& o) { o.items = {"2,3"}; }), "a,b", "id:excluded", "left_out"},
        {"--exclude by name", "a,b,c\n1,2,3\n2,1,1\n3,3,2\n1,1,1\n", with([](IntakeOptions& o) { o.exclude = {"b"}; }),
         "a,c", "b:excluded", "left_out"},
        {"text columns in no group", "when,a,b,note\n2024-03-12 14:52:19,1,2,ok\n2024-03-12 15:00:00,2,1,\n"
                                     "2024-03-13 09:00:00,3,3,late\n2024-03-13 10:00:00,1,1,x\n",
         {}, "a,b", "when:row_names;note:text", "row_names,left_out"},
        {"a constant column", "a,b,c\n1,2,7\n2,1,7\n3,3,7\n1,1,7\n", {}, "a,b", "c:constant", "left_out"},
        {"an empty column", "a,b,c\n1,2,\n2,1,\n3,3,\n1,1,\n", {}, "a,b", "c:empty", "left_out"},
        {"empty and constant columns of a long file", long_file(), {}, "a,b", "c:empty;d:constant",
         "left_out,left_out"},
        {"a second header row of question texts", "a,b,c\nHow old?,Your height?,\"Weight, kg?\"\n1,2,3\n2,1,1\n3,3,2\n",
         {}, "a,b,c", "", "labels"},
        {"a trailing delimiter on every line", "a,b,\n1,2,\n2,1,\n3,3,\n", {}, "a,b", "", ""},
        {"a sep= line", "sep=;\na;b\n1,5;2\n2;1\n3;3\n", {}, "a,b", "", ""},
        {"--skip-rows passes over a preamble", "Survey export\nwave 2, a \"pilot\"\na,b\n1,2\n2,1\n3,3\n",
         with([](IntakeOptions& o) { o.skip_rows = 2; }), "a,b", "", ""},
        {"names in Windows-1252", "Qualit\xE4t,Gr\xF6\xDF" "e\n1,2\n2,1\n3,3\n", {}, "Qualität,Größe", "",
         "encoding"},
        {"UTF-16 LE with its mark", "\xFF\xFE" "a\0,\0\xE4\0\n\0" "1\0,\0" "2\0\n\0" "2\0,\0" "1\0\n\0" "3\0,\0" "3\0\n\0"s,
         {}, "a,ä", "", "encoding"},
        {"UTF-16 BE with its mark", "\xFE\xFF\0a\0,\0b\0\n\0" "1\0,\0" "2\0\n\0" "2\0,\0" "1\0\n\0" "3\0,\0" "3\0\n"s, {},
         "a,b", "", "encoding"},
        {"a usual code far outside the answers", "a,b\n1,2\n2,-99\n3,3\n2,1\n-99,2\n", {}, "a,b", "",
         "missing_code!"},
        {"no warning once it is a missing code", "a,b\n1,2\n2,-99\n3,3\n2,1\n-99,2\n",
         with([](IntakeOptions& o) { o.missing = {-99}; }), "a,b", "", ""},
        {"a usual code within the answers' range is an answer", "a,b\n1,2\n9,3\n8,3\n10,1\n5,2\n", {}, "a,b", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Matrix m = read_input_data(c.text, "in.csv", c.options);
        EXPECT_EQ(joined(m.names), c.names);
        EXPECT_EQ(left_out(m), c.left_out);
        EXPECT_EQ(kinds(m), c.notes);
    }
}

// Missing texts and codes are missing: the correlations equal those of the
// same file with NA in their place, on the fast path (plain rows) as on
// the general one (quoted fields), and recoded answers equal their scores.
// A web survey's export: question codes, then the question texts (with
// commas and quotes), then the import ids, over the tool's records of each
// response before the answers and a comment after them.
TEST(Intake, WebSurveyExport)
{
    const std::string path = std::string(VORLAN_SOURCE_DIR) + "/cli/tests/data/web_survey.csv";
    const Matrix m = read_input(path, InputKind::automatic);
    EXPECT_EQ(joined(m.names), "Q1_1,Q1_2,Q1_3,Q1_4,Q2_1,Q2_2,Q2_3");
    ASSERT_EQ(m.labels.size(), 7u);
    EXPECT_EQ(m.labels[1], "How much do you agree with each statement? - My work gives me a sense of \"purpose\"");
    EXPECT_EQ(m.respondents, 40);
    EXPECT_EQ(left_out(m), "StartDate:metadata;EndDate:metadata;Status:metadata;IPAddress:metadata;Progress:metadata;"
                           "Duration (in seconds):metadata;Finished:metadata;RecordedDate:metadata;"
                           "ResponseId:identifier;RecipientLastName:metadata;RecipientFirstName:metadata;"
                           "RecipientEmail:metadata;ExternalReference:metadata;LocationLatitude:metadata;"
                           "LocationLongitude:metadata;DistributionChannel:metadata;UserLanguage:metadata;Q3:text");
    EXPECT_EQ(kinds(m), "import_ids,identifier,left_out,left_out,labels");
    EXPECT_NE(m.notes[0].message.find("line 3"), std::string::npos) << m.notes[0].message;

    // The ids alone under the codes, or above the texts, are passed over
    // too; a row that cannot be read is named by its own line and content.
    const std::string ids = "a,b,c\n{\"ImportId\":\"QID1\"},{\"ImportId\":\"QID2\"},\n";
    const std::string rows = "1,2,3\n2,1,1\n3,3,2\n1,1,1\n";
    for (const std::string& text : {ids + rows, ids + "Age?,Height?,\"Weight, kg?\"\n" + rows}) {
        const Matrix w = read_input_data(text, "in.csv", InputKind::automatic);
        EXPECT_EQ(joined(w.names), "a,b,c");
        EXPECT_EQ(w.respondents, 4);
    }
    try {
        read_input_data(ids + rows + "2,x,1\n", "in.csv", InputKind::automatic);
        ADD_FAILURE();
    } catch (const DataError& e) {
        EXPECT_STREQ(e.what(), "in.csv:7:2 (column 'b'): not a number: 'x'");
    }
}

TEST(Intake, MissingAndRecodedAreTheirValues)
{
    std::string na = "a,b,c\n", coded = na, quoted = "\"a\",\"b\",\"c\"\n", words = na;
    const char* answer[] = {"no", "Maybe", " YES "};
    for (int k = 0; k < 500; ++k) {
        const int x = k % 3, y = (k * 7) % 3, z = (k * k) % 3;
        const bool gap = k % 17 == 0, code = k % 23 == 0;
        na += std::to_string(x) + "," + (gap || code ? "NA" : std::to_string(y)) + "," + std::to_string(z) + "\n";
        coded += std::to_string(x) + "," + (gap ? "#N/A" : code ? "-99" : std::to_string(y)) + "," + std::to_string(z) + "\n";
        quoted += "\"" + std::to_string(x) + "\"," + (gap ? "\"\"" : code ? "999" : std::to_string(y)) + ",\"" +
                  std::to_string(z) + "\"\n";
        words += std::string(answer[x]) + "," + (gap || code ? "N/A" : std::string(answer[y])) + "," + answer[z] + "\n";
    }
    IntakeOptions codes;
    codes.missing = {-99, 999};
    IntakeOptions recode;
    recode.recode = {{"No", 0}, {"maybe", 1}, {"yes", 2}};
    const Matrix want = read_input_data(na, "na.csv", IntakeOptions{});
    for (const auto& [text, options] : {std::pair{coded, codes}, std::pair{quoted, codes}, std::pair{words, recode}}) {
        const Matrix m = read_input_data(text, "in.csv", options);
        EXPECT_EQ(m.r, want.r);
        EXPECT_EQ(m.min_pairwise, want.min_pairwise);
        EXPECT_TRUE(m.notes.empty()) << m.notes.front().message;
    }
}

// The same text from a file, read in chunks, across the decoding of UTF-16
// and a preamble.
TEST(Intake, FilesReadAsBuffers)
{
    std::string utf8 = "preamble\n\xEF\xBB\xBFq1\tq2\n";
    for (int k = 0; k < 3000; ++k) utf8 += std::to_string(k % 5) + "\t" + std::to_string((k * 3) % 4) + "\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : utf8.substr(0, 9) + utf8.substr(12)) utf16 += {c, '\0'};
    IntakeOptions o;
    o.skip_rows = 1;
    const Matrix memory = read_input_data(utf8.substr(9), "in.csv", IntakeOptions{});
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    std::fwrite(utf16.data(), 1, utf16.size(), file.get());
    std::fflush(file.get());
    const Matrix m = read_input("/proc/self/fd/" + std::to_string(fileno(file.get())), o);
    EXPECT_EQ(joined(m.names), "q1,q2");
    EXPECT_EQ(m.r, memory.r);
    EXPECT_EQ(m.respondents, 3000);
}

TEST(Intake, MatricesByShape)
{
    const struct {
        const char* what;
        std::string text;
        const char* why;
        bool covariance;
        std::vector<double> r;
    } cases[] = {
        {"a lower triangle with row names", ",a,b,c\na,1,,\nb,0.5,1,\nc,0.25,0.125,1\n",
         "square, lower triangle, unit diagonal: a correlation matrix", false, {1, 0.5, 0.25, 0.5, 1, 0.125, 0.25, 0.125, 1}},
        {"an upper triangle", "a,b,c\n1,0.5,0.25\n,1,0.125\n,,1\n",
         "square, upper triangle, unit diagonal: a correlation matrix", false, {1, 0.5, 0.25, 0.5, 1, 0.125, 0.25, 0.125, 1}},
        {"a lower triangle of covariances", "a;b\n4;\n1,5;9\n", "square, lower triangle, diagonal not all 1: a covariance matrix",
         true, {4, 1.5, 1.5, 9}},
        {"a diagonal within 1e-12 of 1", "a,b\n0.9999999999999998,0.5\n0.5,1.0000000000002\n",
         "square, symmetric, diagonal within 1e-12 of 1: a correlation matrix", false, {1, 0.5, 0.5, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Matrix m = read_input_data(c.text, "in.csv", IntakeOptions{});
        EXPECT_EQ(m.kind, InputKind::cor);
        EXPECT_EQ(m.why, c.why);
        EXPECT_EQ(m.covariance, c.covariance);
        EXPECT_EQ(m.r, c.r);
    }
    // A diagonal just beyond 1e-12 of 1 is a covariance matrix's.
    EXPECT_TRUE(read_input_data("a,b\n0.999999999998,0.5\n0.5,1\n", "in.csv", IntakeOptions{}).covariance);
}

TEST(Intake, Faults)
{
    const struct {
        const char* what;
        std::string text;
        IntakeOptions options;
        const char* message;
    } cases[] = {
        {"an answer not recoded", "a,b\nYes,No\nno,yes\nyes,Perhaps\n",
         with([](IntakeOptions& o) { o.recode = {{"yes", 1}, {"no", 0}}; }),
         "in.csv:4:2 (column 'b'): not a number and not one of the recoded answers: 'Perhaps'"},
        {"a stray text in a column of numbers", "a,b\n1,2\n2,3\n3,x\n1,1\n2,2\n", {},
         "in.csv:4:2 (column 'b'): not a number: 'x'"},
        {"Windows-1252 in the message", "a,b\n1,2\n2,3\n3,\xE9t\xE9\n1,1\n2,2\n", {},
         "in.csv:4:2 (column 'b'): not a number: 'été'"},
        {"every column left out", "id,when\n1,today\n2,today\n", {},
         "in.csv: no items: every column is left out ('id': an identifier (its name); 'when': not a number ('today' "
         "on line 2); text answers get their scores with --recode)"},
        {"a lower triangle with a gap", ",a,b,c\na,1,,\nb,,1,\nc,0.2,0.1,1\n",
         with([](IntakeOptions& o) { o.input = InputKind::cor; }),
         "in.csv:2:3 (column 'b'): missing value in a matrix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            read_input_data(c.text, "in.csv", c.options);
            ADD_FAILURE() << "no error";
        } catch (const DataError& e) {
            EXPECT_EQ(named(e.what(), Naming{FrontEnd::command, {}}), c.message);
        }
    }
    // Options that name no column, and text forms that do not parse.
    IntakeOptions unknown;
    unknown.items = {"a,zz"};
    EXPECT_THROW(read_input_data("a,b\n1,2\n2,1\n3,3\n", "in.csv", unknown), UsageError);
    EXPECT_THROW(parse_missing_codes("-99,x", "missing"), UsageError);
    EXPECT_THROW(parse_recode("Agree=4,Disagree", "recode"), UsageError);
    EXPECT_THROW(parse_recode("Agree=4, agree =5", "recode"), UsageError);
    EXPECT_EQ(parse_missing_codes(" -99, 999 ,9.5", "missing"), (std::vector<double>{-99, 999, 9.5}));
}

// Groups may give a range by names, and naming a column that was left out
// says why it is not an item.
TEST(Intake, GroupsAndLeftOutColumns)
{
    const Matrix m = read_input_data("id,sat1,sat2,sat3,sat4,t\n1,1,2,3,1,x\n2,2,1,3,3,y\n3,3,3,1,2,z\n4,1,1,1,2,w\n"
                                     "5,2,3,2,1,v\n6,3,2,1,1,u\n7,1,2,3,3,t\n8,2,2,2,1,s\n9,3,1,1,2,r\n10,1,1,2,3,q\n",
                                     "in.csv", IntakeOptions{});
    ItemNames names(m.names, m.left_out);
    const std::vector<Group> g = parse_groups("sat=sat2-sat4,one=sat1", names);
    EXPECT_EQ(g[0].items, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_THROW(parse_groups("x=sat4-sat2", names), UsageError);
    try {
        parse_groups("x=sat1,t", names);
        ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
        EXPECT_EQ(named(e.what(), Naming{FrontEnd::command, {}}),
                  "--groups: group 'x': 't' is not an item of the input: it is left out, not a number ('x' on line 2)");
    }
    EXPECT_THROW(parse_groups("x=id-sat2", names), DataError);
}

TEST(Intake, LabelsAreOneLineEach)
{
    const Matrix m = read_input_data("a,b\n\"How old\nare you?\",Height\n1,2\n2,1\n3,3\n", "in.csv", IntakeOptions{});
    EXPECT_EQ(m.labels, (std::vector<std::string>{"How old are you?", "Height"}));
    EXPECT_EQ(m.respondents, 3);
}

}  // namespace
}  // namespace vorlan::analysis
