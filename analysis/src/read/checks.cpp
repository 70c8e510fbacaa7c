/*
 * Vets the numbers an analysis starts from: a square matrix of correlations or covariances, an
 * iteration count and a power. The matrix check works in place on column-major storage: a look at
 * the diagonal decides which range rule applies, a fast tiled pass handles good input, and a
 * slower ordered pass runs when something is refused, to find what to report. Standardising relies
 * on the positive diagonal that this check demands, so it belongs after it. The power arrives as
 * text or as a double, and both routes end in the same signed whole number of hundredths. No state
 * is kept between calls.
 */
#include "read/checks.h"
#include "util/quote.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "util/errors.h"

namespace vorlan::analysis {

namespace {

// Shortest text that reads back as the same double, so a message shows 0.1 as 0.1. to_chars writes
// no terminating zero, hence the string is built from the two ends.
std::string number(double x)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    return std::string(buffer, end);
}

}  // namespace

bool mirrored(double a, double b, double di, double dj)
{
    // The items' scale as a product of square roots, which neither overflows
    // nor underflows where the product itself would.
    const double scale = std::max({std::fabs(a), std::fabs(b), std::sqrt(std::fabs(di)) * std::sqrt(std::fabs(dj))});
    // Relative to the scale, not to the entries alone: with unit variances the scale is at least
    // 1, so 0 against a tiny rounding residue still counts as equal.
    return std::fabs(a - b) <= symmetry_tolerance * scale;
}

namespace {

// The checks of check_square() over both triangles, in tiles (so that the
// upper triangle is read a cache line at a time, not an entry per line),
// each pair made its mean as there. False, at the first fault, when any
// entry would be refused: the ordered pass then names the first fault.
bool square_fine(std::vector<double>& r, std::size_t n, bool unit)
{
    const auto at = [&](std::size_t i, std::size_t j) -> double& { return r[j * n + i]; };
    constexpr std::size_t tile = 32;
    // Starting i0 at j0 and i past j visits each pair below the diagonal once. With n = 40, the
    // tiles start at (0, 0), (32, 0) and (32, 32), as row and column.
    for (std::size_t j0 = 0; j0 < n; j0 += tile)
        for (std::size_t i0 = j0; i0 < n; i0 += tile)
            for (std::size_t j = j0; j < std::min(n, j0 + tile); ++j)
                for (std::size_t i = std::max(i0, j + 1); i < std::min(n, i0 + tile); ++i) {
                    const double lower = at(i, j), upper = at(j, i);
                    // Finiteness is tested first because a NaN would make the maximum inside
                    // mirrored() unreliable.
                    if (!std::isfinite(lower) || !std::isfinite(upper) || !mirrored(lower, upper, at(i, i), at(j, j)))
                        return false;
                    // Halving before adding keeps two entries near the largest double from
                    // overflowing; equal entries are kept bit for bit.
                    const double mean = lower == upper ? lower : 0.5 * lower + 0.5 * upper;
                    if (unit ? !(std::fabs(mean) <= 1.0 + range_tolerance)
                             : !(std::fabs(mean) <= std::sqrt(at(i, i)) * std::sqrt(at(j, j)) * (1.0 + range_tolerance)))
                        return false;
                    // Written only once the pair has passed, so after a later failure the ordered
                    // pass still sees the refused pair as given. Pairs already averaged are equal
                    // there and stay unchanged.
                    at(i, j) = at(j, i) = mean;
                }
    return true;
}

}  // namespace

// Returns true for a covariance matrix, false when every diagonal entry is 1 within tolerance. On
// acceptance r is exactly symmetric, and a unit diagonal is exactly 1. An empty matrix passes and
// returns false.
bool check_square(std::vector<double>& r, std::size_t n, const std::vector<std::string>& names,
                  const MatrixFault& fail)
{
    const auto at = [&](std::size_t i, std::size_t j) -> double& { return r[j * n + i]; };
    // The diagonal first: the tiled pass needs it finite and positive.
    bool diagonal = true, unit = true;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = at(i, i);
        diagonal = diagonal && std::isfinite(d) && d > 0;
        unit = unit && std::fabs(d - 1.0) <= unit_tolerance;
    }
    if (diagonal && square_fine(r, n, unit)) {
        if (unit)
            for (std::size_t i = 0; i < n; ++i) at(i, i) = 1.0;
        return !unit;
    }
    // Something is refused: the checks in their order, for the first fault.
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(at(i, j)))
                fail(i, j, fmt::format("the entry of {} and {} is {}, not a finite number", in_quotes(names[i]),
                                       in_quotes(names[j]), number(at(i, j))));
    // Comes before the pairs, whose bound takes square roots of these entries.
    for (std::size_t i = 0; i < n; ++i) {
        const double d = at(i, i);
        if (!(d > 0))
            fail(i, i, fmt::format("diagonal entry {} of {} is not positive (an item needs a variance)", number(d),
                                   in_quotes(names[i])));
    }
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = j + 1; i < n; ++i) {
            const double lower = at(i, j), upper = at(j, i);
            if (!mirrored(lower, upper, at(i, i), at(j, j)))
                fail(i, j, fmt::format("not symmetric: the entry of {} and {} is {} below the diagonal and {} above it",
                                       in_quotes(names[i]), in_quotes(names[j]), number(lower), number(upper)));
            const double mean = lower == upper ? lower : 0.5 * lower + 0.5 * upper;
            // Stored before the range check, so the value tested and reported is the mean of the
            // two entries.
            at(i, j) = at(j, i) = mean;
            if (unit) {
                if (!(std::fabs(mean) <= 1.0 + range_tolerance))
                    fail(i, j, fmt::format("the correlation of {} and {} is {}, outside [-1, 1]", in_quotes(names[i]),
                                           in_quotes(names[j]), number(mean)));
            } else {
                const double bound = std::sqrt(at(i, i)) * std::sqrt(at(j, j));
                if (!(std::fabs(mean) <= bound * (1.0 + range_tolerance)))
                    fail(i, j, fmt::format("the covariance of {} and {} is {}, more than the product of their "
                                           "standard deviations ({}): a correlation outside [-1, 1]",
                                           in_quotes(names[i]), in_quotes(names[j]), number(mean), number(bound)));
            }
        }
    if (unit)
        for (std::size_t i = 0; i < n; ++i) at(i, i) = 1.0;
    return !unit;
}

// Divides each covariance by both standard deviations: 3 with variances 4 and 9 gives 3 / (2 * 3)
// = 0.5. The clamp removes the slight excess over 1 that check_square() tolerates, and the
// diagonal is set rather than computed, to avoid rounding.
std::vector<double> standardised(const std::vector<double>& c, std::size_t n)
{
    std::vector<double> s(n), r(n * n);
    for (std::size_t i = 0; i < n; ++i) s[i] = std::sqrt(c[i * n + i]);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i)
            r[j * n + i] = i == j ? 1.0 : std::clamp(c[j * n + i] / (s[i] * s[j]), -1.0, 1.0);
    return r;
}

int checked_niter(std::int64_t niter, const std::string& option, std::string_view shown)
{
    // Tested at 64 bits, before the cast, so a huge count cannot wrap into range. The message
    // quotes the caller's own text when there is some.
    if (niter < 0 || niter > max_niter)
        throw UsageError(fmt::format("{}: {} is outside 0 to {} (the number of communality iterations; at most {})",
                                     option_name(option), shown.empty() ? std::to_string(niter) : std::string(shown), max_niter,
                                     max_niter),
                         option);
    return static_cast<int>(niter);
}

// Works on the digits alone, so no binary rounding enters: "-1.25" gives 100 + 20 + 5, then the
// sign, -125. ".5" and "2." are accepted; a lone sign or point, spaces and exponents are not.
std::int32_t parse_power(std::string_view text, const std::string& option)
{
    const auto bad = [&](const std::string& why) {
        return UsageError(fmt::format("{}: {} {}", option_name(option), in_quotes(text), why), option);
    };
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const std::size_t dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    // Without a point, dot + 1 would wrap to 0 and take the whole text as decimals too, hence the
    // explicit empty view.
    const std::string_view frac = dot == s.npos ? std::string_view() : s.substr(dot + 1);
    const auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if ((whole.empty() && frac.empty()) || !digits(whole) || !digits(frac))
        throw bad("is not a decimal number such as 2, 0.5 or -1.25");
    // Hundredths, exactly: digits past the second decimal must be zeros.
    for (std::size_t k = 2; k < frac.size(); ++k)
        if (frac[k] != '0') throw bad("is off the 0.01 grid (the power is a whole number of hundredths)");
    std::int64_t hundredths = 0;
    for (char c : whole) {
        hundredths = hundredths * 10 + (c - '0');
        // Stops a long run of digits from overflowing. The value is already past the limit, so the
        // check below still refuses it.
        if (hundredths > max_hundredths) break;
    }
    hundredths *= 100;
    if (frac.size() >= 1) hundredths += 10 * (frac[0] - '0');
    if (frac.size() >= 2) hundredths += frac[1] - '0';
    if (hundredths > max_hundredths)
        throw bad(fmt::format("is too large: at most {} in size ({} hundredths)", max_hundredths / 100.0,
                              max_hundredths));
    if (hundredths == 0) throw bad("would make every coefficient 1; give a power other than 0");
    return static_cast<std::int32_t>(negative ? -hundredths : hundredths);
}

std::int32_t power_hundredths(double p, const std::string& option)
{
    const auto bad = [&](const std::string& why) {
        return UsageError(fmt::format("{}: {} {}", option_name(option), number(p), why), option);
    };
    if (!std::isfinite(p)) throw bad("is not a finite number");
    const double x = p * 100;
    // The half step admits a value that rounding pushed just over the limit; one truly between the
    // two fails the grid test below.
    if (std::fabs(x) > static_cast<double>(max_hundredths) + 0.5)
        throw bad(fmt::format("is too large: at most {} in size ({} hundredths)", max_hundredths / 100.0,
                              max_hundredths));
    const double k = std::nearbyint(x);
    // Multiplying by 100 is inexact: 0.29 may give 28.999999999999996, which is taken as 29, while
    // 1.255 lies half a step off and is refused. The relative part takes over above k = 1000.
    if (std::fabs(x - k) > std::max(1e-9, 1e-12 * std::fabs(k)))
        throw bad("is off the 0.01 grid (the power is a whole number of hundredths)");
    // Also catches a power too small to tell from 0, such as 1e-12.
    if (k == 0) throw bad("would make every coefficient 1; give a power other than 0");
    return static_cast<std::int32_t>(k);
}

}  // namespace vorlan::analysis
