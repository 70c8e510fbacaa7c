// The built command, run as a user runs it: every mistake is one line on
// standard error with the right exit status and no output file left
// behind; the reports say what they show.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "model/model.h"
#include "options/groups.h"
#include "read/input.h"

namespace vorlan::cli {
using namespace vorlan::analysis;
namespace {

namespace fs = std::filesystem;

const std::string data = VORLAN_SOURCE_DIR "/examples/data/";

struct Result {
    int status;
    std::string out, err;
};

std::string slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A scratch directory per test, with the given files in it.
class Command : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Per process too: other builds of the suite may run at the same time.
        dir_ = fs::path(::testing::TempDir()) /
               ("vorlan_command_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }

    Result run(const std::string& args)
    {
        const std::string cmd = "cd '" + dir_.string() + "' && '" VORLAN_COMMAND "' " + args +
                                " >stdout.txt 2>stderr.txt";
        const int raw = std::system(cmd.c_str());
        Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), slurp(dir_ / "stdout.txt"),
              slurp(dir_ / "stderr.txt")};
        fs::remove(dir_ / "stdout.txt");
        fs::remove(dir_ / "stderr.txt");
        return r;
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
};

// Item scores of five respondents on three items.
const std::string scores = "a,b,c\n1,2,3\n2,1,3\n3,3,1\n4,5,2\n5,4,4\n";
// A correlation matrix of three items with row names.
const std::string matrix = ",a,b,c\na,1,0.5,0.3\nb,0.5,1,0.4\nc,0.3,0.4,1\n";

TEST_F(Command, EveryMistakeIsOneLineWithItsStatusAndLeavesNoFile)
{
    const struct {
        const char* what;
        std::string file;  // written as in.csv unless empty
        std::string args;
        int status;
        std::vector<std::string> words;  // all in the message
    } cases[] = {
        {"missing file", "", "report nope.csv --groups 1-2", 1, {"nope.csv", "cannot open"}},
        {"empty file", " ", "report in.csv --groups 1-2", 1, {"in.csv", "empty"}},
        {"ragged row", "a,b,c\n1,2,3\n4,5\n6,7,8\n", "report in.csv --groups 1-3", 1, {"in.csv:3:", "fields"}},
        {"non-number", "a,b,c\n1,2,3\n4,x5,6\n6,7,8\n7,8,8\n", "report in.csv --groups 1-3", 1,
         {"in.csv:3:2 (column 'b'):", "not a number: 'x5'"}},
        {"non-square matrix", ",a,b,c\na,1,0.5,0.3\nb,0.5,1,0.4\n", "report in.csv --input cor --groups 1-3", 1,
         {"in.csv", "not a square matrix"}},
        {"asymmetric matrix", ",a,b,c\na,1,0.5,0.3\nb,0.5,1,0.4\nc,0.3,0.45,1\n",
         "report in.csv --input cor --groups 1-3", 1, {"in.csv:", "not symmetric"}},
        {"repeated name in the header", "a,b,a\n1,2,3\n2,1,3\n3,3,1\n4,5,2\n", "report in.csv --groups 1-3", 1,
         {"in.csv", "repeated item name", "'a'"}},
        {"constant item in a group", "a,b,c\n1,2,3\n2,1,3\n3,3,3\n4,5,3\n", "report in.csv --groups 'x=a-c'", 1,
         {"--groups", "'c'", "left out, constant (every answer is 3)"}},
        {"constant item by position", "a,b,c\n1,2,3\n2,1,3\n3,3,3\n4,5,3\n", "report in.csv --groups 1-3", 2,
         {"--groups", "outside 1..2", "1 column of the file is left out"}},
        {"text column in a group", "t,a,b\n1,p,3\n2,x,3\n3,y,1\n4,z,2\n", "report in.csv --groups 'x=a,b'", 1,
         {"--groups", "'a'", "left out, not a number ('p' on line 2)"}},
        {"unmapped text answer", "a,b\nYes,No\nNo,No\nYes,Maybe\nNo,Yes\n", "report in.csv --recode yes=1,no=0 --groups 1-2", 1,
         {"in.csv:4:2 (column 'b'):", "not one of the recoded answers: 'Maybe'"}},
        {"too few respondents", "a,b,c\n1,2,3\n2,1,4\n", "report in.csv --input scores --groups 1-3", 1,
         {"in.csv", "too few respondents"}},
        {"unknown item name", matrix, "report in.csv --groups 'x=a,Nope'", 2,
         {"--groups", "group 'x'", "unknown item 'Nope'"}},
        {"item twice in a group", matrix, "report in.csv --groups 'x=a,b,y=b,c,2'", 2,
         {"--groups", "'b'", "listed twice in group 'y'"}},
        {"range outside the items", matrix, "report in.csv --groups 'x=1-4'", 2, {"--groups", "4", "outside 1..3"}},
        {"empty group", matrix, "report in.csv --groups 'x=,y=1-3'", 2, {"--groups", "'x'", "empty"}},
        {"power off the grid", matrix, "prop in.csv --power 0.505", 2, {"--power", "0.505", "0.01 grid"}},
        {"power beyond int32 hundredths", matrix, "prop in.csv --power 30000000", 2, {"--power", "too large"}},
        {"negative niter", matrix, "report in.csv --groups 1-3 --niter -1", 2, {"--niter"}},
        {"niter not a number", matrix, "model in.csv --groups 1-3 --niter ten", 2, {"--niter"}},
        {"unknown format", matrix, "order in.csv --format xml", 2, {"--format", "xml"}},
        {"unknown input kind", matrix, "order in.csv --input table", 2, {"--input"}},
        {"groups missing", matrix, "report in.csv", 2, {"--groups", "required"}},
        {"no subcommand", matrix, "", 2, {"subcommand"}},
        {"unknown --first", matrix, "order in.csv --first z", 2, {"--first", "'z'"}},
        {"reversed --reflect", matrix, "order in.csv --reflect -a", 2, {"--reflect"}},
        {"correlate on a matrix", matrix, "correlate in.csv", 1, {"in.csv", "not item scores"}},
        {"unwritable heat map", matrix, "order in.csv --svg no/such/dir/out.svg", 1,
         {"cannot write", "no/such/dir/out.svg"}},
        {"heat map onto the report", matrix, "order in.csv -o same.txt --svg same.txt", 2, {"--svg"}},
        {"unwritable HTML report", matrix, "model in.csv --groups 1-3 --html no/such/dir/r.html", 1,
         {"cannot write", "no/such/dir/r.html"}},
        {"HTML report onto the report", matrix, "report in.csv --groups 1-3 -o same.txt --html same.txt", 2,
         {"--html", "--output"}},
        {"HTML report onto the heat map", matrix, "report in.csv --groups 1-3 --svg same --html same", 2,
         {"--html", "--svg"}},
        {"HTML report of the order", matrix, "order in.csv --html r.html", 2, {"--html"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.file.empty()) write("in.csv", c.file);
        // Outputs asked for too, to see that none is left behind.
        const bool html = (c.args.starts_with("report") || c.args.starts_with("model")) &&
                          c.args.find("--html") == std::string::npos;
        const Result r = run(c.args + (c.args.find("--svg") == std::string::npos ? " --svg out.svg" : "") +
                             (c.args.find("-o ") == std::string::npos ? " -o out.txt" : "") +
                             (html ? " --html out.html" : ""));
        EXPECT_EQ(r.status, c.status) << r.err;
        // The error is the last line; before it there may be the line that
        // says what the input was read as.
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.back(), '\n');
        const std::size_t start = r.err.rfind('\n', r.err.size() - 2) + 1;
        const std::string error = r.err.substr(start, r.err.size() - 1 - start);
        if (start > 0) EXPECT_NE(r.err.substr(0, start).find("-delimited\n"), std::string::npos) << r.err;
        // Besides the notes on what was read.
        std::size_t lines = 0;
        for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1)
            if (r.err.compare(at, 22, "vorlan: in.csv: note: ") != 0) ++lines;
        EXPECT_LE(lines, 2u) << r.err;
        EXPECT_EQ(error.rfind("vorlan: ", 0), 0u) << error;
        for (const std::string& w : c.words) EXPECT_NE(error.find(w), std::string::npos) << w << " not in " << error;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(files(), c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{"in.csv"});
        for (const char* f : {"in.csv", "out.svg", "out.txt", "out.html"}) fs::remove(dir_ / f);
    }
}

TEST_F(Command, AFailedRunKeepsTheOldOutput)
{
    write("in.csv", matrix);
    write("out.txt", "old report\n");
    EXPECT_EQ(run("report in.csv --groups 'x=1-4' -o out.txt").status, 2);
    EXPECT_EQ(slurp(dir_ / "out.txt"), "old report\n");
    EXPECT_EQ(run("report in.csv --groups 'x=1-3' -o out.txt").status, 0);
    EXPECT_NE(slurp(dir_ / "out.txt").find("vorlan report: in.csv"), std::string::npos);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.csv", "out.txt"}));
}

TEST_F(Command, ReportOnTheBundledTests)
{
    const Result r = run("report '" + data + "harman24.csv' --groups @'" + data + "harman24.groups' --svg h.svg --html h.html");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("correlation matrix"), std::string::npos) << r.err;  // what auto took, and why
    for (const char* label : {"5 groups of 24 items", "10 communality iterations", "standardised alpha",
                              "Observed composite correlations", "Model composite correlations", "Loadings", "Largest residual correlations",
                              "Chained order", "mathematical"})
        EXPECT_NE(r.out.find(label), std::string::npos) << label;
    const std::string svg = slurp(dir_ / "h.svg");
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    EXPECT_NE(svg.find(">ArithmeticProblems<"), std::string::npos);
    // The HTML page holds the same heat map and the report's tables.
    const std::string html = slurp(dir_ / "h.html");
    EXPECT_NE(html.find(svg.substr(svg.find("<svg"))), std::string::npos);
    for (const char* part : {"<caption>Reliability of each group</caption>", "<caption>Observed composite correlations",
                             "<section id=\"residuals\">", "<section id=\"order\">", "</html>"})
        EXPECT_NE(html.find(part), std::string::npos) << part;

    const Result none = run("report '" + data + "harman24.csv' --groups @'" + data + "harman24.groups' --niter 0");
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.out.find("0 communality iterations"), std::string::npos);
    // Without iterations the observed composites are the model's: one table.
    EXPECT_NE(none.out.find("Observed composite correlations"), std::string::npos);
    EXPECT_EQ(none.out.find("Model composite correlations"), std::string::npos);
}

// The JSON numbers read back to the bits the routines produced, on both
// bundled matrices with their published groups.
TEST_F(Command, JsonNumbersReadBackExactly)
{
    const struct {
        const char* file;
        std::string groups;
        const char* order;  // the start of the chained order
    } cases[] = {
        {"harman24.csv", "@" + data + "harman24.groups", "[\"WordMeaning\","},
        {"ability6.csv", "non-verbal=1-4,verbal=5-6", "[\"general\",\"reading\","},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Matrix m = read_input(data + c.file, InputKind::cor);
        const std::vector<Group> groups = parse_groups(c.groups, ItemNames(m.names));
        const Model md = run_model(m.r, m.names.size(), groups, 10, true, false);

        const Result r = run("report '" + data + c.file + "' --groups '" + c.groups + "' --format json");
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        std::vector<double> alpha, omega, communality;
        for (const auto& g : j["groups"]) {
            alpha.push_back(g["alpha"].get<double>());
            omega.push_back(g["omega"].get<double>());
        }
        for (const auto& l : j["loadings"]) communality.push_back(l["communality"].get<double>());
        EXPECT_EQ(alpha, md.alpha);
        EXPECT_EQ(omega, md.omega);
        EXPECT_EQ(communality, md.communality);
        EXPECT_EQ(j["order"].dump().rfind(c.order, 0), 0u) << j["order"].dump();
    }

    // Omega is a number with no iterations too.
    const Result none = run("model '" + data + "harman24.csv' --groups @'" + data + "harman24.groups' --niter 0 --format json");
    // (The parsed object is named: a range-for over a member of a temporary
    // would read it after it is destroyed.)
    const nlohmann::json parsed = nlohmann::json::parse(none.out);
    for (const auto& g : parsed["groups"]) EXPECT_TRUE(g["omega"].is_number());
}

TEST_F(Command, OrderPropAndCorrelate)
{
    write("in.csv", matrix);
    write("s.csv", scores);
    Result r = run("order in.csv --first c --reflect b --format csv");
    ASSERT_EQ(r.status, 0) << r.err;
    // From c the strongest link is b (0.4), then a; b reflected.
    EXPECT_EQ(r.out, "\"\",c,b,a\nc,1,-0.4,0.3\nb,-0.4,1,-0.5\na,0.3,-0.5,1\n");
    r = run("prop in.csv --whole --power 2 --format csv");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "\"\",a,b,c");
    r = run("correlate s.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 11), "\"\",a,b,c\na,");
    // Its output reads back as the same matrix.
    write("c.csv", r.out);
    const Result again = run("correlate c.csv --input cor");
    EXPECT_EQ(again.status, 1);  // a matrix, not scores
    const Matrix back = read_input((dir_ / "c.csv").string(), InputKind::cor);
    const Matrix first = read_input((dir_ / "s.csv").string(), InputKind::scores);
    EXPECT_EQ(back.r, first.r);
}

// The version is the project's, and the intake flags reach the reader.
TEST_F(Command, VersionAndIntakeFlags)
{
    Result r = run("--version");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("vorlan ") + VORLAN_VERSION + "\n");
    write("in.csv", "preamble\nid,a,b,c,d\n1,1,2,Yes,x\n2,2,1,no,x\n3,3,-9,yes,x\n4,1,1,No,x\n5,-9,2,no,x\n");
    r = run("correlate in.csv --skip-rows 1 --missing -9 --recode yes=1,no=0 --exclude d --format json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"items\":3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"reason\":\"identifier\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"reason\":\"excluded\""), std::string::npos) << r.out;
    r = run("correlate in.csv --skip-rows 1 --items a-c --recode yes=1,no=0 --na x --format json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"items\":3"), std::string::npos) << r.out;
    r = run("correlate in.csv --skip-rows 1 --recode yes");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("recode"), std::string::npos) << r.err;
}

// Parts of a file, given together or summarised and merged in another
// order, give the file's figures; the JSON differs only in the name of
// what was read.
TEST_F(Command, PartsAndSummariesGiveTheFilesFigures)
{
    std::string all = "id,a,b,c,d\n", p1 = all, p2 = all, p3 = all;
    for (int r = 0; r < 300; ++r) {
        const std::string line = fmt::format("{},{},{},{},{}\n", r + 1, r % 5 + 1, (r * 7 + r / 9) % 5 + 1,
                                             r % 11 == 0 ? "NA" : std::to_string((r / 3) % 4 + 1),
                                             (r * 3 + r / 5) % 6 + 1);
        all += line;
        (r < 40 ? p1 : r < 200 ? p2 : p3) += line;
    }
    write("all.csv", all);
    write("p1.csv", p1);
    write("p2.csv", p2);
    write("p3.csv", p3);
    const auto body = [](const std::string& json) { return json.substr(json.find("\"kind\"")); };
    const Result one = run("report all.csv --groups x=a-b,y=c-d --format json");
    ASSERT_EQ(one.status, 0) << one.err;
    const Result parts = run("report p1.csv p2.csv p3.csv --groups x=a-b,y=c-d --format json");
    ASSERT_EQ(parts.status, 0) << parts.err;
    ASSERT_EQ(run("summarize p3.csv p1.csv -o a.vsum").status, 0);
    ASSERT_EQ(run("summarize p2.csv -o b.vsum").status, 0);
    const Result sums = run("report b.vsum a.vsum --groups x=a-b,y=c-d --format json");
    ASSERT_EQ(sums.status, 0) << sums.err;
    EXPECT_EQ(body(parts.out), body(one.out));
    EXPECT_EQ(body(sums.out), body(one.out));
    const Result mixed = run("correlate b.vsum p1.csv p3.csv");
    EXPECT_EQ(mixed.out, run("correlate all.csv").out);
    // A part of another layout, a damaged summary and a summary of other
    // intake options are errors naming the file.
    write("other.csv", "id,a,c,b,d\n1,1,2,3,4\n");
    Result r = run("report p1.csv other.csv --groups x=a-b");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("other.csv: its header differs from that of p1.csv: column 3 is 'b' there and 'c' here"),
              std::string::npos)
        << r.err;
    std::string bytes = slurp(dir_ / "b.vsum");
    bytes[bytes.size() - 9] ^= 1;
    write("bad.vsum", bytes);
    r = run("correlate bad.vsum");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.vsum: a damaged summary"), std::string::npos) << r.err;
    r = run("correlate b.vsum --missing 9");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("b.vsum: a summary read with other intake options"), std::string::npos) << r.err;
}

// Past the scores kept in memory, the scale scores' statistics come from
// sums formed as the rows are read, in a file and in summaries made with
// the groups alike: half-point scores, missing answers and a reverse-keyed
// item give the file's bits from its parts merged in either order.
TEST_F(Command, ScaleScoresOfAnySizeFromPartsGiveTheFilesBits)
{
    const int rows = 110000;  // x 40 items: past the 4,194,304 scores kept
    std::string head = "q1";
    for (int i = 2; i <= 40; ++i) head += fmt::format(",q{}", i);
    head += "\n";
    std::string part[3] = {head, head, head};
    std::uint32_t state = 7;
    for (int r = 0; r < rows; ++r) {
        std::string line;
        const int trait = static_cast<int>((state = state * 1103515245u + 12345u) >> 16) % 3;
        for (int i = 0; i < 40; ++i) {
            const std::uint32_t v = (state = state * 1103515245u + 12345u) >> 16;
            if (i > 0) line += ',';
            if (v % 13 == 0) continue;
            line += fmt::format("{}", 1 + trait + static_cast<int>(v % 3) + (i == 1 && v % 2 ? 0.5 : 0.0));
        }
        part[r < 20000 ? 0 : r < 70000 ? 1 : 2] += line + "\n";
    }
    write("p1.csv", part[0]);
    write("p2.csv", part[1]);
    write("p3.csv", part[2]);
    write("all.csv", part[0] + part[1].substr(head.size()) + part[2].substr(head.size()));
    const std::string groups = "--groups a=q1-q20,b=-q21,q22-q40 --format json";
    // Each group's n, mean and sd and its items' raw_r (the pairwise sums of
    // the half-point item are added in doubles, in the order of the parts).
    const auto stats = [](const std::string& json) {
        std::vector<double> out;
        const nlohmann::json report = nlohmann::json::parse(json);  // kept whole while its groups are read
        for (const auto& g : report["groups"]) {
            for (const char* key : {"n", "mean", "sd"}) out.push_back(g[key].is_null() ? -1.0 : g[key].get<double>());
            for (const auto& it : g["item_analysis"]) out.push_back(it["raw_r"].get<double>());
        }
        return out;
    };
    const Result one = run("report all.csv " + groups);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out.find("\"mean\":null"), std::string::npos);
    EXPECT_NE(one.out.find("\"sd\":0."), std::string::npos);
    ASSERT_EQ(run("summarize p1.csv p2.csv -o a.vsum " + groups).status, 0);
    ASSERT_EQ(run("summarize p3.csv -o b.vsum " + groups).status, 0);
    ASSERT_EQ(run("summarize p2.csv -o c.vsum " + groups).status, 0);
    ASSERT_EQ(run("summarize p3.csv p1.csv -o d.vsum " + groups).status, 0);
    EXPECT_EQ(stats(run("report a.vsum b.vsum " + groups).out), stats(one.out));
    EXPECT_EQ(stats(run("report c.vsum d.vsum " + groups).out), stats(one.out));
    EXPECT_EQ(stats(run("report p3.csv p2.csv p1.csv " + groups).out), stats(one.out));
    // Summaries made without the groups, or with others, have no figures of
    // their scale scores for data this large.
    ASSERT_EQ(run("summarize p1.csv p2.csv p3.csv -o none.vsum").status, 0);
    EXPECT_NE(run("report none.vsum " + groups).out.find("\"mean\":null"), std::string::npos);
    EXPECT_NE(run("report a.vsum b.vsum --groups a=q1-q20 --format json").out.find("\"mean\":null"),
              std::string::npos);
}

// The long form of a file, its rows shuffled and its missing answers
// absent, gives the file's figures; a pair given twice names both lines.
TEST_F(Command, LongFormInAnyOrderGivesTheFilesFigures)
{
    std::string wide = "id,q1,q2,q3,q10\n";
    std::vector<std::string> rows;
    for (int r = 0; r < 200; ++r) {
        const int s[4] = {r % 5 + 1, (r * 7 + r / 9) % 5 + 1, (r / 3) % 4 + 1, (r * 3 + r / 5) % 6 + 1};
        const char* items[4] = {"q1", "q2", "q3", "q10"};
        wide += std::to_string(r + 1);
        for (int i = 0; i < 4; ++i) {
            const bool gap = (r + i) % 17 == 0;
            wide += "," + (gap ? std::string("NA") : std::to_string(s[i]));
            if (!gap) rows.push_back(std::to_string(r + 1) + "," + items[i] + "," + std::to_string(s[i]) + "\n");
        }
        wide += "\n";
    }
    std::mt19937 rng(7);
    std::shuffle(rows.begin(), rows.end(), rng);
    std::string long_form = "person,item,score\n";
    for (const std::string& row : rows) long_form += row;
    write("wide.csv", wide);
    write("long.csv", long_form);
    const auto groups = [](const std::string& json) {
        return json.substr(json.find("\"items\":["), json.find("\"warnings\"") - json.find("\"items\":["));
    };
    const Result one = run("report wide.csv --groups x=q1-q2,y=q3,q10 --format json");
    const Result other = run("report long.csv --long person,item,score --groups x=q1-q2,y=q3,q10 --format json");
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(groups(other.out), groups(one.out));
    EXPECT_EQ(run("correlate long.csv --long person,item,score").out, run("correlate wide.csv").out);
    write("twice.csv", long_form + rows[3]);
    const Result r = run("correlate twice.csv --long person,item,score");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("answers item"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("twice, on line "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("and on line " + std::to_string(rows.size() + 2)), std::string::npos) << r.err;
}

// The warnings reach the terminal whenever the report is not the text on
// standard output: the first ten, then how many more and in which files.
TEST_F(Command, WarningsSayWhereTheyAre)
{
    // 24 items of which every other one is reversed: each has a negative
    // item-rest correlation, and more.
    std::string many = "i1";
    for (int j = 2; j <= 24; ++j) many += ",i" + std::to_string(j);
    many += "\n";
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 24; ++j) {
            const int b = (i * 7 + j) % 5 + 1;
            many += (j ? "," : "") + std::to_string(j % 2 ? 6 - b : b);
        }
        many += "\n";
    }
    write("many.csv", many);
    write("few.csv", "a,b,c\n1,2,3\n2,3,1\n3,1,2\n-99,2,3\n1,2,2\n2,2,3\n3,1,1\n1,3,2\n2,1,1\n3,3,3\n");
    const auto lines = [](const std::string& err, const std::string& start) {
        std::vector<std::string> out;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(start, 0) == 0) out.push_back(line);
        return out;
    };
    Result r = run("report many.csv --groups all=1-24 -o out.txt --html r.html");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.err, "vorlan: warning: ").size(), 10u) << r.err;
    std::vector<std::string> rest = lines(r.err, "vorlan: and ");
    ASSERT_EQ(rest.size(), 1u) << r.err;
    EXPECT_NE(rest[0].find(" more warnings in out.txt and r.html"), std::string::npos) << rest[0];
    r = run("report many.csv --groups all=1-24 --format csv");
    ASSERT_EQ(r.status, 0) << r.err;
    rest = lines(r.err, "vorlan: and ");
    ASSERT_EQ(rest.size(), 1u) << r.err;
    EXPECT_NE(rest[0].find(" more warnings in the report on standard output"), std::string::npos) << rest[0];
    // No file holds them (the heat map alone): every one is listed.
    r = run("report many.csv --groups all=1-24 --format svg");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(lines(r.err, "vorlan: warning: ").size(), 10u) << r.err;
    EXPECT_TRUE(lines(r.err, "vorlan: and ").empty()) << r.err;
    // A few: each, and where the report holds them.
    r = run("report few.csv --groups x=a,b,c -o out.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> warned = lines(r.err, "vorlan: warning: ");
    ASSERT_FALSE(warned.empty());
    EXPECT_NE(warned[0].find("(--missing -99)"), std::string::npos) << warned[0];
    EXPECT_EQ(lines(r.err, "vorlan: " + std::to_string(warned.size()) + " warnings written to out.txt").size(), 1u)
        << r.err;
    // The text report on standard output shows them itself.
    r = run("report few.csv --groups x=a,b,c");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(lines(r.err, "vorlan: warning").empty()) << r.err;
    EXPECT_NE(r.out.find("(--missing -99)"), std::string::npos);
}

}  // namespace
}  // namespace vorlan::cli
