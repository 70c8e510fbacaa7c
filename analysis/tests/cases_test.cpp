// The conformance cases of tests/cases/cases.tsv, through the C API as
// every front end calls it: the same inputs and options must give the same
// bits, or the same error naming the same entry, from the command, R,
// Python and the browser.
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorlan_analysis.h"

namespace {

const std::string dir = VORLAN_SOURCE_DIR "/tests/cases/";

std::vector<std::string> split(const std::string& line, char sep)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) out.push_back(field);
    if (!line.empty() && line.back() == sep) out.emplace_back();
    return out;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A data file: a header of names, then numbers, NA for missing; the
// values column-major.
struct Table {
    std::vector<std::string> names;
    std::vector<double> values;
    int64_t rows = 0;
};

Table table(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    Table t;
    std::getline(in, line);
    t.names = split(line, ',');
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::vector<double> row;
        for (const std::string& v : split(line, ',')) row.push_back(v == "NA" ? NAN : std::stod(v));
        rows.push_back(row);
    }
    t.rows = static_cast<int64_t>(rows.size());
    for (std::size_t j = 0; j < t.names.size(); ++j)
        for (const auto& row : rows) t.values.push_back(row.at(j));
    return t;
}

vorlan_input* make(const std::string& input, const std::string& options, vorlan_error** err)
{
    const std::size_t colon = input.find(':');
    const std::string kind = input.substr(0, colon), path = dir + input.substr(colon + 1);
    if (kind == "csv") {
        const std::string text = slurp(path);
        const std::string name = path.substr(path.rfind('/') + 1);
        return vorlan_input_csv(text.data(), text.size(), name.c_str(), options.c_str(), err);
    }
    const Table t = table(path);
    std::vector<const char*> names;
    for (const std::string& n : t.names) names.push_back(n.c_str());
    const auto cols = static_cast<int64_t>(t.names.size());
    if (kind == "matrix") return vorlan_input_matrix(t.values.data(), cols, names.data(), options.c_str(), err);
    return vorlan_input_scores(t.values.data(), t.rows, cols, names.data(), options.c_str(), err);
}

std::string hex(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    char s[24];
    std::snprintf(s, sizeof s, "0x%016llx", static_cast<unsigned long long>(bits));
    return s;
}

const char* status_name(vorlan_status s)
{
    switch (s) {
    case VORLAN_OK: return "ok";
    case VORLAN_USAGE: return "usage";
    case VORLAN_DATA: return "data";
    case VORLAN_TYPE: return "type";
    case VORLAN_IO: return "io";
    case VORLAN_MEMORY: return "memory";
    }
    return "?";
}

TEST(Conformance, EveryCase)
{
    std::ifstream in(dir + "cases.tsv");
    ASSERT_TRUE(in) << dir << "cases.tsv";
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(split(line, '\t'),
              (std::vector<std::string>{"case", "input", "input_options", "analysis", "options", "check", "index",
                                        "expected"}));
    int rows = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line, '\t');
        ASSERT_EQ(f.size(), 8u) << line;
        SCOPED_TRACE(f[0] + " " + f[5] + " " + f[6]);
        ++rows;
        vorlan_error* err = nullptr;
        vorlan_input* input = make(f[1], f[2], &err);
        vorlan_result* result = input ? vorlan_run(input, f[3].c_str(), f[4].c_str(), &err) : nullptr;
        if (f[5] == "error") {
            EXPECT_EQ(result, nullptr);
            ASSERT_NE(err, nullptr);
            const std::string arg = vorlan_error_argument(err);
            const std::string got = std::string(status_name(vorlan_error_status(err))) + " " +
                                    (arg.empty() ? "-" : arg) + " " + std::to_string(vorlan_error_item(err)) + " " +
                                    std::to_string(vorlan_error_column(err));
            EXPECT_EQ(got, f[7]) << vorlan_error_message(err);
        } else {
            ASSERT_NE(result, nullptr) << vorlan_error_message(err);
            const double* data = nullptr;
            int64_t nr = 0, nc = 0;
            ASSERT_EQ(vorlan_result_array(result, f[5].c_str(), &data, &nr, &nc, nullptr), VORLAN_OK);
            const long index = std::stol(f[6]);
            ASSERT_LT(index, nr * nc);
            EXPECT_EQ(hex(data[index]), f[7]) << data[index];
        }
        vorlan_error_free(err);
        vorlan_result_free(result);
        vorlan_input_free(input);
    }
    EXPECT_GT(rows, 50);
}

}  // namespace
