// Names and numbers as the writers emit them: valid JSON, XML and CSV
// whatever bytes a header holds, and numbers that read back exactly.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "write/text.h"

namespace vorlan::analysis {
namespace {

TEST(Text, NamesAreEscapedForEachFormat)
{
    const struct {
        std::string in, json, xml, csv;
    } cases[] = {
        {"plain", "\"plain\"", "plain", "plain"},
        {"a\"b\\c", "\"a\\\"b\\\\c\"", "a&quot;b\\c", "\"a\"\"b\\c\""},
        {"x,y;z\tw", "\"x,y;z\\tw\"", "x,y;z\xEF\xBF\xBDw", "\"x,y;z\tw\""},
        {"line\nbreak\x01", "\"line\\nbreak\\u0001\"", "line\xEF\xBF\xBD" "break\xEF\xBF\xBD", "\"line\nbreak\x01\""},
        {"<&'>", "\"<&'>\"", "&lt;&amp;&apos;&gt;", "<&'>"},
        {"Größe", "\"Größe\"", "Größe", "Größe"},
        // Invalid UTF-8 (a lone continuation byte, an overlong form, a
        // surrogate, a cut sequence) becomes U+FFFD in JSON and XML.
        {"a\x80" "b\xC0\xAF" "c\xED\xA0\x80" "d\xE2\x82", "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "d\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "d\xEF\xBF\xBD\xEF\xBF\xBD", ""},
        {"", "\"\"", "", "\"\""},
        {" padded ", "\" padded \"", " padded ", "\" padded \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(json_string(c.in), c.json);
        EXPECT_EQ(xml_text(c.in), c.xml);
        if (!c.csv.empty()) EXPECT_EQ(csv_field(c.in), c.csv);
    }
}

TEST(Text, NumbersReadBackToTheSameBits)
{
    for (double x : {0.1, 1.0 / 3, -2.5e-300, 6.02214076e23, std::numeric_limits<double>::denorm_min(),
                     std::numeric_limits<double>::max(), 0.6801648736000061, -0.0}) {
        for (const std::string& s : {json_number(x), csv_number(x)}) {
            double back = 0;
            const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), back);
            EXPECT_EQ(ec, std::errc()) << s;
            EXPECT_EQ(p, s.data() + s.size()) << s;
            EXPECT_EQ(std::signbit(back), std::signbit(x)) << s;
            EXPECT_EQ(back, x) << s;
        }
    }
    EXPECT_EQ(json_number(NAN), "null");
    EXPECT_EQ(json_number(-INFINITY), "null");
    EXPECT_EQ(csv_number(NAN), "NA");
    EXPECT_EQ(csv_number(INFINITY), "Inf");
    EXPECT_EQ(csv_number(-INFINITY), "-Inf");
}

TEST(Text, ShortLabelsAndPowers)
{
    EXPECT_EQ(short_label("abcdef", 6), "abcdef");
    EXPECT_EQ(short_label("abcdefg", 6), "abcde\xE2\x80\xA6");
    EXPECT_EQ(short_label("ääääääää", 4), "äää\xE2\x80\xA6");  // cut between characters, not bytes
    EXPECT_EQ(power_text(100), "1");
    EXPECT_EQ(power_text(50), "0.5");
    EXPECT_EQ(power_text(-125), "-1.25");
    EXPECT_EQ(power_text(-2147483647), "-21474836.47");
}

}  // namespace
}  // namespace vorlan::analysis
