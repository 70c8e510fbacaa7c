// The classical item analysis of one group of items: alpha from the
// covariances and from the correlations, Guttman's lambda 6, the inter-item
// correlations, the standard error and confidence interval of alpha, and for
// each item its correlations with the total and with the rest of the group
// and the alphas without it.
//
// Everything here is computed from the group's matrices, so scores read
// pairwise and a matrix given as input are treated alike. The caller
// reflects the reverse-keyed items before (their rows and columns negated).
// A figure that cannot be had from what was given is NaN: raw figures
// without covariances, the interval without a number of respondents,
// anything of alpha for a group of one item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "stats/correlate.h"
#include "items/scale_scores.h"

namespace vorlan::analysis {

// One item's scores over the respondents who answered it: n, missing,
// mean, sd, min, max and the frequencies of at most ten distinct scores, as
// the pairwise correlations gather them.
using ItemDescriptives = ItemStats;

// One group's matrices: K items, column-major K x K.
struct GroupMatrices {
    std::size_t k = 0;
    const double* r = nullptr;    // correlations, unit diagonal (used when there are no covariances)
    const double* cov = nullptr;  // covariances of the same items, or null: when given, the
                                  // correlations are their standardised form
    std::int64_t n = 0;           // respondents behind the group; 0 when unknown
    // Only the group's alphas, G6 and correlations (the bootstrap's many
    // resamples need no more): no item rows, no lambda 2, no one-factor
    // model (those figures NaN).
    bool group_only = false;
    // Threads for the models refitted without each item (0: every core).
    unsigned threads = 1;
};

struct ItemStatistics {
    double raw_r;                 // with the raw total: cov(i, total) / sqrt(var_i var_total)
    double std_r;                 // with the total of the standardised items
    double r_drop;                // with the total of the other items (raw where there are covariances)
    double alpha_if_deleted;      // raw alpha of the other items
    double std_alpha_if_deleted;  // standardised alpha of the other items
    double r_cor;                 // with the total, the item's own variance replaced by its smc
    // The group's other figures of the other items.
    double g6_if_deleted, average_r_if_deleted, signal_noise_if_deleted, alpha_se_if_deleted;
    double var_r_if_deleted, median_r_if_deleted, omega_total_if_deleted, lambda2_if_deleted;
    double loading_1f, unique_1f;  // the one-factor model's loading and unique variance
};

// The item figures that every output gives under these names, after
// raw_r, std_r, r_drop, alpha_if_deleted and std_alpha_if_deleted.
struct NamedItemFigure {
    const char* name;
    double ItemStatistics::*field;
};
inline constexpr NamedItemFigure item_figures[] = {
    {"r_cor", &ItemStatistics::r_cor},
    {"g6_if_deleted", &ItemStatistics::g6_if_deleted},
    {"average_r_if_deleted", &ItemStatistics::average_r_if_deleted},
    {"signal_noise_if_deleted", &ItemStatistics::signal_noise_if_deleted},
    {"alpha_se_if_deleted", &ItemStatistics::alpha_se_if_deleted},
    {"var_r_if_deleted", &ItemStatistics::var_r_if_deleted},
    {"median_r_if_deleted", &ItemStatistics::median_r_if_deleted},
    {"lambda2_if_deleted", &ItemStatistics::lambda2_if_deleted},
    {"omega_total_if_deleted", &ItemStatistics::omega_total_if_deleted},
    {"loading_1f", &ItemStatistics::loading_1f},
    {"unique_1f", &ItemStatistics::unique_1f},
};

// The fit of a group's one-factor model (NaN where it has none).
struct OneFactorFit {
    double chisq, df, cfi, rmsea, srmr;
};
inline constexpr std::pair<const char*, double OneFactorFit::*> fit_figures[] = {
    {"chisq", &OneFactorFit::chisq}, {"df", &OneFactorFit::df},       {"cfi", &OneFactorFit::cfi},
    {"rmsea", &OneFactorFit::rmsea}, {"srmr", &OneFactorFit::srmr}};

struct GroupStatistics {
    std::size_t k = 0;
    std::int64_t n = 0;
    double raw_alpha;     // k/(k-1) (1 - sum of variances / variance of the total)
    double std_alpha;     // the same of the correlations
    double g6;            // 1 - sum(1 - smc_i) / sum of all correlations
    double average_r;     // mean of the correlations between distinct items
    double median_r;
    double signal_noise;  // k r / (1 - r) with r the average correlation
    double alpha_se;      // asymptotic standard error of the alpha below (raw where there is one)
    double ci_lower, ci_upper;  // Feldt's 95 % interval of that alpha
    std::vector<double> smc;    // squared multiple correlation of each item with the others
    bool singular = false;      // the correlations have no inverse: every smc is 1
    double lambda2;             // Guttman's lambda 2 (of the covariances where there are any)
    double var_r;               // variance of the correlations between distinct items
    // The one-factor model fitted by maximum likelihood.
    double omega_total, coefficient_h;
    OneFactorFit fit;
    bool one_factor_heywood = false;    // fitted, with a unique variance at or below 0
    bool one_factor_failed = false;     // three items or more, and the fit did not converge
    bool one_factor_too_large = false;  // more items than one_factor_up_to: not fitted
    std::vector<ItemStatistics> items;
};

// Groups of more items than these get no one-factor model, and no omega
// without each item, as the fits would take minutes; no median
// correlation without each item beyond median_drop_up_to.
inline constexpr std::size_t one_factor_up_to = 200;
inline constexpr std::size_t omega_drop_up_to = 60;
inline constexpr std::size_t median_drop_up_to = 1000;

// The statistics of the group M. Validates nothing: the matrices are those
// the core has checked (finite, symmetric, positive diagonal).
GroupStatistics analyse_group(const GroupMatrices& m);

}  // namespace vorlan::analysis
