/*
 * Turns names and numbers into text that the writers can put down as it is. json_string() and
 * xml_text() first repair their input through valid_utf8(), which steps along by the lengths
 * utf8_length() finds, and then escape byte by byte: the bytes of a longer character are all 0x80
 * or more, so none is mistaken for a quote or a control character. CSV fields keep their bytes
 * unrepaired. The functions share no state.
 */
#include "write/text.h"

#include <cmath>

#include <fmt/format.h>

namespace vorlan::analysis {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;       // no overlong forms
        if (c == 0xED) hi = 0x9F;       // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
    } else
        return 0;
    // Comes before any later byte is read: a sequence cut off by the end of the text counts as
    // invalid.
    if (i + len > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return len;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

std::string valid_utf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = utf8_length(s, i);
        if (len == 0) {
            out += replacement;
            // Skips one byte, not the length the lead byte announced, so that a good character
            // after a bad one survives: C3 41 gives U+FFFD and then A.
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string json_string(std::string_view s)
{
    std::string out = "\"";
    for (char ch : valid_utf8(s)) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{:04x}", c);
            else out += ch;
        }
    }
    return out + "\"";
}

std::string json_number(double x)
{
    return std::isfinite(x) ? fmt::format("{}", x) : std::string("null");
}

std::string xml_text(std::string_view s)
{
    std::string out;
    for (char ch : valid_utf8(s)) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 0x20 || c == 0x7F) out += replacement;
            else out += ch;
        }
    }
    return out;
}

std::string csv_field(std::string_view s)
{
    // Outer spaces and the empty string are quoted too, though they hold no separator.
    if (s.find_first_of(",;\t\"\r\n") == std::string_view::npos && !s.empty() &&
        s.front() != ' ' && s.back() != ' ')
        return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csv_number(double x)
{
    if (std::isnan(x)) return "NA";
    if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
    return fmt::format("{}", x);
}

std::string short_label(const std::string& s, std::size_t max_chars)
{
    std::size_t chars = 0, cut = s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // continuation byte
        // Marks where the last allowed character starts, whose place the ellipsis takes: with a
        // limit of 5, abcdefg is cut at byte 4 and becomes abcd and the ellipsis.
        if (chars + 1 == max_chars) cut = i;
        ++chars;
    }
    return chars <= max_chars ? s : s.substr(0, cut) + "\xE2\x80\xA6";
}

const char* delimiter_name(char d)
{
    switch (d) {
    case ',': return "comma";
    case ';': return "semicolon";
    case '\t': return "tab";
    default: return "other";
    }
}

std::string power_text(int hundredths)
{
    // Widened before the negation, which would overflow for the smallest int. The sign is written
    // apart because -50 / 100 is 0 and would lose it: -50 gives -0.50, then -0.5.
    const long long h = hundredths, a = h < 0 ? -h : h;
    std::string s = fmt::format("{}{}.{:02}", h < 0 ? "-" : "", a / 100, a % 100);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string count(long long n, std::string_view one, std::string_view many)
{
    return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace vorlan::analysis
