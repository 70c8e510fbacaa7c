// The command on files as real tools export them: each row of
// tests/fixtures/exports/expected.tsv says what it must make of one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

const std::string dir = std::string(VORLAN_SOURCE_DIR) + "/tests/fixtures/exports/";

std::vector<std::string> split(const std::string& s, char at)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, at)) out.push_back(cur);
    if (!s.empty() && s.back() == at) out.emplace_back();
    return out;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(const std::string& args)
{
    const std::string out = testing::TempDir() + std::to_string(getpid()) + "_exports_out.json",
                      err = testing::TempDir() + std::to_string(getpid()) + "_exports_err.txt";
    const std::string command = "cd '" + dir + "' && '" + VORLAN_COMMAND + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

TEST(Exports, TheCommandSaysWhatTheTableSays)
{
    std::ifstream table(dir + "expected.tsv");
    ASSERT_TRUE(table) << dir << "expected.tsv";
    std::string line;
    std::vector<std::string> columns;
    int rows = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = split(line, '\t');
        if (columns.empty()) {
            columns = f;
            ASSERT_EQ(columns.size(), 10u);
            continue;
        }
        ASSERT_EQ(f.size(), columns.size()) << line;
        const std::string &file = f[0], &args = f[1], &kind = f[3], &delimiter = f[4], &items = f[5],
                          &left_out = f[6], &warnings = f[7], &alphas = f[8], &says = f[9];
        SCOPED_TRACE(file + " " + args);
        ++rows;
        const Outcome r = run("model " + file + " " + args + " --format json");
        ASSERT_EQ(r.status, std::stoi(f[2])) << r.err;
        if (r.status != 0) {
            EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
            continue;
        }
        const nlohmann::json j = nlohmann::json::parse(r.out);
        const nlohmann::json& input = j["input"];
        EXPECT_EQ(input["kind"], kind);
        EXPECT_EQ(input["delimiter"], delimiter == "\\t" ? "\t" : delimiter);
        EXPECT_EQ(input["items"], std::stoi(items));
        std::string left;
        if (input.contains("left_out"))
            for (const auto& l : input["left_out"])
                left += (left.empty() ? "" : ";") + l["name"].get<std::string>() + ":" + l["reason"].get<std::string>();
        EXPECT_EQ(left.empty() ? "-" : left, left_out);
        if (warnings == "-") {
            EXPECT_TRUE(j["warnings"].empty()) << j["warnings"].dump();
        } else {
            for (const std::string& want : split(warnings, ',')) {
                bool found = false;
                for (const auto& w : j["warnings"]) found = found || w["kind"] == want;
                EXPECT_TRUE(found) << want << " not among " << j["warnings"].dump();
            }
        }
        if (alphas != "-") {
            for (const std::string& pair : split(alphas, ',')) {
                const std::size_t eq = pair.find('=');
                const std::string group = pair.substr(0, eq);
                const double want = std::stod(pair.substr(eq + 1));
                bool found = false;
                for (const auto& g : j["groups"])
                    if (g["name"] == group) {
                        found = true;
                        EXPECT_NEAR(g["alpha"].get<double>(), want, 5e-5) << group;
                    }
                EXPECT_TRUE(found) << group;
            }
        }
        if (says != "-") EXPECT_NE(r.out.find(says), std::string::npos) << says << " not in " << r.out;
    }
    EXPECT_GE(rows, 10);
}

}  // namespace
