// The heat map stays small for thousands of variables whatever the values,
// and shows labels, values and missing values for a few.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cstring>

#include "write/heatmap.h"

namespace vorlan::analysis {
namespace {

std::string render(const HeatMap& map)
{
    char* buf = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buf, &size);
    write_heatmap(f, map);
    std::fclose(f);
    std::string s(buf, size);
    std::free(buf);
    return s;
}

std::size_t occurrences(const std::string& s, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

TEST(HeatMap, TwoThousandVariablesOfTheWorstPatternStaySmall)
{
    // A checkerboard of strong positive and negative values: no two
    // neighbouring cells share a colour, so no run can be merged.
    const std::size_t n = 2000;
    std::vector<double> r(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) r[j * n + i] = ((i / 5 + j / 5) % 2 ? -0.9 : 0.9);
    HeatMap map;
    map.title = "worst case";
    map.labels.assign(n, "item");
    map.r = r.data();
    map.ld = n;
    map.outlines = {{0, 1000}, {1000, 2000}};
    const std::string svg = render(map);
    EXPECT_LT(svg.size(), 4u << 20);
    RecordProperty("bytes", static_cast<int>(svg.size()));
    EXPECT_EQ(occurrences(svg, ">item<"), 0u);  // no labels
    EXPECT_NE(svg.find("mean of a block of 5 x 5"), std::string::npos);
    EXPECT_EQ(occurrences(svg, "<rect x="), 2u + 21u + 1u);  // outlines, legend colours and frame
}

TEST(HeatMap, FewVariablesShowLabelsValuesAndMissingValues)
{
    const std::vector<double> r = {1, -0.5, NAN, -0.5, 1, 0.25, NAN, 0.25, 1};
    HeatMap map;
    map.title = "t<&>";
    map.labels = {"a<b", "Q&A", std::string("bad\xFF")};
    map.r = r.data();
    map.ld = 3;
    const std::string svg = render(map);
    EXPECT_NE(svg.find("t&lt;&amp;&gt;"), std::string::npos);
    EXPECT_NE(svg.find(">a&lt;b<"), std::string::npos);
    EXPECT_NE(svg.find(">Q&amp;A<"), std::string::npos);
    EXPECT_NE(svg.find(">bad\xEF\xBF\xBD<"), std::string::npos);  // invalid UTF-8 replaced
    EXPECT_NE(svg.find(">-.50<"), std::string::npos);
    EXPECT_NE(svg.find(">.25<"), std::string::npos);
    EXPECT_EQ(occurrences(svg, ">NaN<"), 3u);  // two cells and the legend
    // Zero is white, 1 the darkest red, -0.5 the middle blue.
    EXPECT_NE(svg.find("fill=\"#f7f7f7\""), std::string::npos);
    EXPECT_NE(svg.find("<path fill=\"#b2182b\""), std::string::npos);
    EXPECT_NE(svg.find("<path fill=\"#92c5de\""), std::string::npos);
}

// Each outlined group's name is written once, beside its block and clear
// of the matrix, and the legend moves right to make room for it.
TEST(HeatMap, NamesEachOutlinedGroupBesideItsBlock)
{
    const std::vector<double> r(16, 0.5);
    HeatMap map;
    map.labels = {"a", "b", "c", "d"};
    map.r = r.data();
    map.ld = 4;
    map.outlines = {{0, 3}, {3, 4}};
    const std::string plain = render(map);
    map.outline_names = {"spatial<", "verbal"};
    const std::string named = render(map);
    EXPECT_EQ(occurrences(named, ">spatial&lt;</text>"), 1u);
    EXPECT_EQ(occurrences(named, ">verbal</text>"), 1u);
    EXPECT_EQ(occurrences(plain, ">verbal</text>"), 0u);
    // The text sits right of the matrix (4 cells of 40 px after the labels),
    // at the middle of its block's rows.
    const auto attribute = [&](const std::string& svg, const std::string& before, const char* name) {
        const std::size_t at = svg.rfind("<text", svg.find(before));
        const std::size_t v = svg.find(std::string(name) + "=\"", at) + std::strlen(name) + 2;
        return std::stod(svg.substr(v, svg.find('"', v) - v));
    };
    const double first_cell_x = attribute(named, ">.50<", "x") - 20;  // the first value is centred in its cell
    EXPECT_GT(attribute(named, ">verbal<", "x"), first_cell_x + 4 * 40);
    EXPECT_NEAR(attribute(named, ">spatial&lt;<", "y") - attribute(named, ">verbal<", "y"), -2 * 40, 1e-9);
    // The legend's first swatch moved right.
    const auto legend = [&](const std::string& svg) { return attribute(svg, ">-1</text>", "x"); };
    EXPECT_GT(legend(named), legend(plain));
}

TEST(HeatMap, ScaleFollowsValuesBeyondOne)
{
    const std::vector<double> r = {4, 1.5, 1.5, 2.25};  // a covariance matrix
    HeatMap map;
    map.labels = {"x", "y"};
    map.r = r.data();
    map.ld = 2;
    const std::string svg = render(map);
    EXPECT_NE(svg.find(">-4<"), std::string::npos);  // the legend runs from -4 to 4
    EXPECT_NE(svg.find(">2.25<"), std::string::npos);
}

}  // namespace
}  // namespace vorlan::analysis
