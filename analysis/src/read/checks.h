// The rules every input and every option is held to, in one place, so that
// the command, R, Python and the browser refuse the same things for the
// same reasons. docs/rules.md states each of them in a user's words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/quote.h"

namespace vorlan::analysis {

// Two mirrored entries a and b of items i and j are the same number when
// |a - b| <= symmetry_tolerance * max(|a|, |b|, sqrt(|d_i d_j|)): they agree
// to ten digits of the larger of them and of the scale of their items, as a
// matrix printed to ten or more digits does.
constexpr double symmetry_tolerance = 1e-10;
// A diagonal entry within this distance of 1 is a unit (numpy's corrcoef
// writes 0.9999999999999998); a matrix with a unit diagonal is a
// correlation matrix.
constexpr double unit_tolerance = 1e-12;
// How far a correlation, or a covariance over the product of its items'
// standard deviations, may pass +-1 by rounding before it is refused.
constexpr double range_tolerance = 1e-12;

// Communality iterations: 0 to max_niter. One iteration costs a few
// operations per grouped item, so the cap ends in a small fraction of a
// second even on a 1,000-item model.
constexpr std::int64_t max_niter = 100000;
constexpr int default_niter = 10;

// Powers of the coefficients of proportionality are whole numbers of
// hundredths, not 0, at most 2^24 hundredths in size: the routine holds the
// count of hundredths in single precision, where every whole number up to
// 2^24 is exact.
constexpr std::int64_t max_hundredths = std::int64_t{1} << 24;

// Item scores are kept beside their correlations, for the statistics of the
// respondents' scale scores, while they are at most this many values (32 MB)
// however they come in; beyond it those statistics are left out.
constexpr std::size_t kept_scores_limit = std::size_t{1} << 22;

bool mirrored(double a, double b, double di, double dj);

// Where a matrix check failed: item I and item J (0-based; J = I for a
// diagonal entry), and the message without position.
using MatrixFault = std::function<void(std::size_t i, std::size_t j, const std::string& message)>;

// Checks the square matrix R of order N (column-major) as a correlation or
// covariance matrix and makes it symmetric. NAMES names its items in
// messages. FAIL is called for the first fault and must throw:
//   - every entry finite;
//   - every diagonal entry positive;
//   - mirrored entries equal to rounding (see mirrored); each pair is then
//     replaced by the mean of its two entries, so that the result is the
//     same whichever triangle a front end stores first;
//   - a unit diagonal (each entry within unit_tolerance of 1, then set to
//     exactly 1) makes a correlation matrix, whose entries must lie in
//     [-1, 1]; any other diagonal makes a covariance matrix, whose entries
//     must not exceed the product of their items' standard deviations.
// Returns true for a covariance matrix.
bool check_square(std::vector<double>& r, std::size_t n, const std::vector<std::string>& names,
                  const MatrixFault& fail);

// The correlations of the covariance matrix C of order N: c_ij / (s_i s_j)
// with s_i = sqrt(c_ii), exactly symmetric, a unit diagonal, and within
// [-1, 1].
std::vector<double> standardised(const std::vector<double>& c, std::size_t n);

// The number of communality iterations, checked: 0 to max_niter. OPTION
// names the argument in the error; SHOWN is the value as given, when it is
// not NITER itself (a huge number read as past the cap).
int checked_niter(std::int64_t niter, const std::string& option = "niter", std::string_view shown = {});

// A power on the 0.01 grid from its decimal text ("2", "0.5", "-1.25"),
// exactly, in hundredths. Throws UsageError naming OPTION.
std::int32_t parse_power(std::string_view text, const std::string& option = "power");
// The same from a number: P * 100 must be a whole number to rounding
// (0.29 * 100 is 28.999999999999996), so 0.29 is taken and 0.123 refused.
std::int32_t power_hundredths(double p, const std::string& option = "power");

}  // namespace vorlan::analysis
