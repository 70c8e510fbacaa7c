// Small text helpers shared by the writers: names made safe for JSON, XML
// and CSV, and numbers written so that they read back to the same bits.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::analysis {

// S with every byte sequence that is not valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view s);

// A JSON string literal, quotes included.
std::string json_string(std::string_view s);
// The shortest decimal that reads back to X; null when X is not finite.
std::string json_number(double x);

// Text for XML content or attribute values; control characters become U+FFFD.
std::string xml_text(std::string_view s);

// A CSV field, quoted when it holds a delimiter, a quote or a line break.
std::string csv_field(std::string_view s);
// The shortest decimal that reads back to X; NA, Inf or -Inf otherwise.
std::string csv_number(double x);

// S cut to at most MAX characters (not bytes), ending in an ellipsis when cut.
std::string short_label(const std::string& s, std::size_t max_chars);

// "comma", "semicolon", "tab".
const char* delimiter_name(char d);

// A power given in hundredths as a short decimal: 200 -> "2", -125 -> "-1.25".
std::string power_text(int hundredths);

// "1 item", "2 items".
std::string count(long long n, std::string_view one, std::string_view many);

}  // namespace vorlan::analysis
