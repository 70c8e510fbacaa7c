// Intervals of a group's coefficients from resampling its respondents: the
// percentile interval and the BCa interval (bias-corrected and accelerated,
// its acceleration from the jackknife), for alpha, raw alpha, omega_total
// of the one-factor model, the multiple-group model's omega, G6, lambda 2
// and the average inter-item correlation.
//
// Each resample draws as many respondents as there are, with replacement,
// through the counter-based generator of stats/resample.h, so that it is a
// function of the seed and its own number. Its covariances are those of
// the report (pairwise complete, n - 1 denominator, each pair's own means),
// from each group's sums and cross-products weighted by how often each
// respondent was drawn, in the respondents' order; the coefficients follow
// from them as from the whole sample's. The resamples run on the thread
// pool, each one whole on one thread into a slot of its own, and every
// later sum runs in the resamples' or the respondents' order: the intervals
// are the same bits for any number of threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "items/analyse.h"
#include "items/warnings.h"
#include "model/model.h"

namespace vorlan::analysis {

// The coefficients that have intervals, in the order of the report.
enum class Coefficient : std::size_t { alpha, raw_alpha, omega_total, omega, g6, lambda2, average_r };
inline constexpr std::size_t coefficients = 7;
// "alpha", "raw_alpha", "omega_total", "omega", "g6", "lambda2", "average_r".
const char* coefficient_name(std::size_t c);

inline constexpr std::uint64_t default_seed = 1;
inline constexpr double default_level = 0.95;
inline constexpr std::int64_t max_resamples = 1000000;

struct BootstrapOptions {
    std::int64_t resamples = 0;      // 0: none
    std::uint64_t seed = default_seed;
    double level = default_level;
    int niter = 0;                   // the model's communality iterations (omega)
    bool omega = true;               // the model was fitted: omega has intervals
    unsigned threads = 0;            // 0: every core
};

// One coefficient's interval.
struct Interval {
    enum Method { none = 0, feldt = 1, bca = 2, percentile = 3 };  // the codes of the interval_methods array
    Method method = none;            // none: no interval
    double level = default_level;
    double lower = std::numeric_limits<double>::quiet_NaN();  // the interval of METHOD
    double upper = std::numeric_limits<double>::quiet_NaN();
    // The bootstrap's: its percentile interval beside the BCa one, the
    // resamples that gave a figure, the bias correction z0 and the
    // acceleration a (NaN where BCa has none).
    double percentile_lower = std::numeric_limits<double>::quiet_NaN();
    double percentile_upper = std::numeric_limits<double>::quiet_NaN();
    std::int64_t resamples = 0;
    double bias = std::numeric_limits<double>::quiet_NaN();
    double acceleration = std::numeric_limits<double>::quiet_NaN();
};
const char* method_name(Interval::Method m);

using GroupIntervals = std::array<Interval, coefficients>;

// The intervals of every group of GROUPS from the respondents' SCORES
// (their columns the items GROUPS index), and the warnings they call for
// (resamples without a figure, BCa without a bias correction). A group of
// one item has none. SCORES holds at most 2^32 - 1 respondents.
std::vector<GroupIntervals> bootstrap_intervals(const ScoresView& scores, const std::vector<Group>& groups,
                                                const BootstrapOptions& options, std::vector<Warning>& warnings);

// The quantile P of the ascending values SORTED (M of them, M >= 1): with
// h = (M - 1) P, the value at floor(h) plus (h - floor(h)) times the step
// to the next one.
double sorted_quantile(const double* sorted, std::size_t m, double p);

}  // namespace vorlan::analysis
