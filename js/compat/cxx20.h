// The parts of the C++20 standard library that Emscripten 3.1.6's libc++
// (version 13) lacks and the routines or the analysis core use: std::bit_cast
// and std::from_chars / std::to_chars for double (the core's only). Included ahead of every
// source of the WebAssembly build (-include), and only there.
//
// from_chars reads exactly what the standard's general format reads (an
// optional '-', digits with an optional point, an optional exponent, or
// inf / infinity / nan / nan(chars), without regard to case) and rounds
// correctly through the C library's strtod; to_chars writes the shortest
// text that reads back to the same bits, fixed or scientific, whichever is
// shorter (fixed on a tie), as the standard's plain overload does.
#pragma once

#ifdef __cplusplus
#include <version>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
// The analysis core has {fmt} (FMT_HEADER_ONLY); the routines need neither.
#if defined(FMT_HEADER_ONLY)
#include <fmt/format.h>
namespace std {

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general)
{
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) ++p;
    const auto word = [&](const char* w) {
        const std::size_t n = std::strlen(w);
        if (std::size_t(last - p) < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if ((p[i] | 0x20) != w[i]) return false;
        return true;
    };
    if (word("inf")) {
        p += word("infinity") ? 8 : 3;
        value = negative ? -HUGE_VAL : HUGE_VAL;
        return {p, errc()};
    }
    if (word("nan")) {
        p += 3;
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
            if (q != last && *q == ')') p = q + 1;
        }
        value = negative ? -std::nan("") : std::nan("");
        return {p, errc()};
    }
    const auto digits = [&] {
        const char* s = p;
        while (p != last && *p >= '0' && *p <= '9') ++p;
        return p != s;
    };
    bool any = digits();
    if (p != last && *p == '.') {
        ++p;
        any = digits() || any;
    }
    if (!any) return {first, errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* mark = p++;
        if (p != last && (*p == '+' || *p == '-')) ++p;
        if (!digits()) p = mark;  // "1e" reads as "1"
    }
    const std::string text(first, p);
    errno = 0;
    const double parsed = std::strtod(text.c_str(), nullptr);
    // strtod sets ERANGE on overflow and on underflow to zero or to a
    // subnormal; from_chars calls only a result out of range.
    if (errno == ERANGE && (std::isinf(parsed) || parsed == 0)) return {p, errc::result_out_of_range};
    value = parsed;
    return {p, errc()};
}

inline to_chars_result to_chars(char* first, char* last, double value)
{
    char buf[64];
    int n = 0;
    // A whole number below 10^5 in size, as most scores are: its digits,
    // which are its shortest form (from 10^5 on, 1e+05 can be shorter).
    if (value == std::trunc(value) && std::fabs(value) < 1e5 && value != 0) {
        unsigned v = unsigned(std::fabs(value));
        char digits[8];
        int nd = 0;
        for (; v; v /= 10) digits[nd++] = char('0' + v % 10);
        if (value < 0) buf[n++] = '-';
        while (nd) buf[n++] = digits[--nd];
    } else if (std::isnan(value)) {
        n = std::snprintf(buf, sizeof buf, "%s", std::signbit(value) ? "-nan" : "nan");
    } else if (std::isinf(value)) {
        n = std::snprintf(buf, sizeof buf, "%s", value < 0 ? "-inf" : "inf");
    } else if (value == 0) {
        n = std::snprintf(buf, sizeof buf, "%s", std::signbit(value) ? "-0" : "0");
    } else {
        // The fewest significant digits that read back to VALUE, and the
        // closest such, from {fmt}'s shortest form (fixed or scientific).
        char shortest[40];
        *fmt::format_to_n(shortest, sizeof shortest - 1, "{}", value).out = 0;
        const char* s = shortest;
        const bool negative = *s == '-';
        if (negative) ++s;
        char digits[24];
        int nd = 0, whole = -1;
        for (; *s && *s != 'e'; ++s) {
            if (*s == '.') whole = nd;
            else digits[nd++] = *s;
        }
        if (whole < 0) whole = nd;
        int exponent = whole - 1 + (*s == 'e' ? std::atoi(s + 1) : 0);
        int lead = 0;
        while (lead < nd - 1 && digits[lead] == '0') ++lead, --exponent;
        std::memmove(digits, digits + lead, std::size_t(nd - lead));
        nd -= lead;
        while (nd > 1 && digits[nd - 1] == '0') --nd;
        // Scientific: d[.ddd]e±XX with two exponent digits at least.
        char e_form[40];
        int ne = 0;
        if (negative) e_form[ne++] = '-';
        e_form[ne++] = digits[0];
        if (nd > 1) {
            e_form[ne++] = '.';
            for (int i = 1; i < nd; ++i) e_form[ne++] = digits[i];
        }
        ne += std::snprintf(e_form + ne, sizeof e_form - std::size_t(ne), "e%c%02d",
                            exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        // Fixed: the same digits with the point moved, zeros where needed;
        // a whole number has all its exact digits, as printf's %.0f.
        char f_form[400];
        int nf = 0;
        if (exponent >= nd - 1) {
            nf = std::snprintf(f_form, sizeof f_form, "%.0f", value);
        } else {
            if (negative) f_form[nf++] = '-';
            if (exponent < 0) {
                f_form[nf++] = '0';
                f_form[nf++] = '.';
                for (int i = 0; i < -exponent - 1; ++i) f_form[nf++] = '0';
                for (int i = 0; i < nd; ++i) f_form[nf++] = digits[i];
            } else {
                for (int i = 0; i < nd; ++i) {
                    if (i == exponent + 1) f_form[nf++] = '.';
                    f_form[nf++] = digits[i];
                }
            }
        }
        const bool fixed = nf <= ne;
        std::memcpy(buf, fixed ? f_form : e_form, std::size_t(fixed ? nf : ne));
        n = fixed ? nf : ne;
    }
    if (last - first < n) return {last, errc::value_too_large};
    std::memcpy(first, buf, std::size_t(n));
    return {first + n, errc()};
}

}  // namespace std
#endif
#endif
#endif
