// The conformance cases of tests/cases/cases.tsv, through the C API as
// every front end calls it: the same inputs and options must give the same
// bits, or the same error naming the same entry, from the command, R,
// Python and the browser.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// Seconds since 1970-01-01 00:00 UTC of an ISO 8601 time "YYYY-MM-DDTHH:MM:SSZ".
double seconds(const std::string& t)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::sscanf(t.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    // Days from the civil date (proleptic Gregorian).
    y -= mo <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const double days = static_cast<double>(era) * 146097 + doe - 719468;
    return days * 86400 + h * 3600 + mi * 60 + s;
}

// A data frame as frames/NAME.json describes it, handed over column by
// column as a front end hands over its own.
vorlan_input* frame(const std::string& path, const std::string& options, vorlan_error** err)
{
    const nlohmann::json f = nlohmann::json::parse(slurp(path + ".json"));
    const auto& columns = f.at("columns");
    const auto rows = static_cast<int64_t>(columns.at(0).at("values").size());
    vorlan_table* t = vorlan_table_new(rows, err);
    if (!t) return nullptr;
    int status = 0;
    for (const auto& c : columns) {
        if (status != 0) break;
        const std::string name = c.at("name"), kind = c.at("kind");
        const auto& v = c.at("values");
        std::vector<uint8_t> missing(static_cast<std::size_t>(rows), 0);
        for (std::size_t r = 0; r < v.size(); ++r) missing[r] = v[r].is_null();
        if (kind == "number" || kind == "datetime") {
            std::vector<double> x(v.size(), NAN);
            for (std::size_t r = 0; r < v.size(); ++r)
                if (!v[r].is_null()) x[r] = kind == "number" ? v[r].get<double>() : seconds(v[r].get<std::string>());
            status = kind == "number" ? vorlan_table_add_numbers(t, name.c_str(), x.data(), missing.data(), err)
                                      : vorlan_table_add_datetimes(t, name.c_str(), x.data(), missing.data(), err);
        } else if (kind == "integer") {
            std::vector<int64_t> x(v.size(), 0);
            for (std::size_t r = 0; r < v.size(); ++r)
                if (!v[r].is_null()) x[r] = v[r].get<int64_t>();
            status = vorlan_table_add_integers(t, name.c_str(), x.data(), missing.data(), err);
        } else if (kind == "logical") {
            std::vector<uint8_t> x(v.size(), 0);
            for (std::size_t r = 0; r < v.size(); ++r)
                if (!v[r].is_null()) x[r] = v[r].get<bool>();
            status = vorlan_table_add_logicals(t, name.c_str(), x.data(), missing.data(), err);
        } else if (kind == "text") {
            std::vector<std::string> text(v.size());
            std::vector<const char*> x(v.size(), nullptr);
            for (std::size_t r = 0; r < v.size(); ++r)
                if (!v[r].is_null()) text[r] = v[r].get<std::string>(), x[r] = text[r].c_str();
            status = vorlan_table_add_texts(t, name.c_str(), x.data(), err);
        } else {  // category: the labels' codes among the levels
            const std::vector<std::string> levels = c.at("levels");
            std::vector<const char*> labels;
            for (const std::string& l : levels) labels.push_back(l.c_str());
            std::vector<int32_t> codes(v.size(), -1);
            for (std::size_t r = 0; r < v.size(); ++r)
                if (!v[r].is_null())
                    codes[r] = static_cast<int32_t>(
                        std::find(levels.begin(), levels.end(), v[r].get<std::string>()) - levels.begin());
            status = vorlan_table_add_categories(t, name.c_str(), codes.data(), labels.data(),
                                                 static_cast<int32_t>(labels.size()), c.value("ordered", false), err);
        }
    }
    if (status == 0 && f.contains("row_names")) {
        const std::vector<std::string> names = f.at("row_names");
        std::vector<const char*> x;
        for (const std::string& n : names) x.push_back(n.c_str());
        status = vorlan_table_set_row_names(t, x.data(), err);
    }
    vorlan_input* in = status == 0 ? vorlan_input_table(t, "data", options.c_str(), err) : nullptr;
    vorlan_table_free(t);
    return in;
}

// The checks of what was read and warned of, as cases.tsv writes them.
std::string other_check(const std::string& check, const vorlan_input* input, const vorlan_result* result)
{
    std::vector<std::string> got;
    if (check == "warnings") {
        for (int64_t i = 0; i < vorlan_result_warning_count(result); ++i)
            got.push_back(nlohmann::json::parse(vorlan_result_warning(result, i)).at("kind"));
        std::sort(got.begin(), got.end());
    } else {
        const nlohmann::json read = nlohmann::json::parse(vorlan_input_json(input));
        if (check == "items") {
            for (const auto& name : read.at("items")) got.push_back(name);
        } else if (read.contains("left_out")) {
            for (const auto& c : read.at("left_out"))
                got.push_back(c.at("name").get<std::string>() + ":" + c.at("reason").get<std::string>());
        }
    }
    std::string out;
    for (const std::string& g : got) out += (out.empty() ? "" : ",") + g;
    return out.empty() ? "-" : out;
}

vorlan_input* make(const std::string& input, const std::string& options, vorlan_error** err)
{
    const std::size_t colon = input.find(':');
    const std::string kind = input.substr(0, colon), path = dir + input.substr(colon + 1);
    if (kind == "frame") return frame(path, options, err);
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
    // VORLAN_CASES names another file of the same form (pending.tsv, say).
    const char* other = std::getenv("VORLAN_CASES");
    const std::string file = other ? other : dir + "cases.tsv";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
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
        } else if (f[5] == "warnings" || f[5] == "left_out" || f[5] == "items") {
            ASSERT_NE(result, nullptr) << vorlan_error_message(err);
            EXPECT_EQ(other_check(f[5], input, result), f[7]);
        } else {
            ASSERT_NE(result, nullptr) << vorlan_error_message(err);
            const double* data = nullptr;
            int64_t nr = 0, nc = 0;
            ASSERT_EQ(vorlan_result_array(result, f[5].c_str(), &data, &nr, &nc, nullptr), VORLAN_OK);
            const long index = std::stol(f[6]);
            ASSERT_LT(index, nr * nc);
            // An estimate that an independent computation gives only to a
            // tolerance: "0x...~TOL", within TOL of that value.
            const std::size_t tilde = f[7].find('~');
            if (tilde == std::string::npos) {
                EXPECT_EQ(hex(data[index]), f[7]) << data[index];
            } else {
                const std::uint64_t bits = std::stoull(f[7].substr(2, tilde - 2), nullptr, 16);
                double want;
                std::memcpy(&want, &bits, sizeof want);
                EXPECT_LE(std::fabs(data[index] - want), std::stod(f[7].substr(tilde + 1))) << hex(data[index]);
            }
        }
        vorlan_error_free(err);
        vorlan_result_free(result);
        vorlan_input_free(input);
    }
    if (!other) EXPECT_GT(rows, 50);
}

}  // namespace
