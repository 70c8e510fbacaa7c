// Reliability coefficients of one group's items as pure functions of the
// group's covariance matrix (or correlation matrix): Guttman's lambda 2,
// the variance of the inter-item correlations, and the one-factor model
// fitted by maximum likelihood with its omega, Hancock and Mueller's H and
// its fit. Each takes a k x k column-major matrix of the group's items,
// reverse-keyed items already reflected, and validates nothing.
//
// Every sum is in a fixed order, in plain loops (no library kernel that
// picks its order by the caches), and the one logarithm is the core's own,
// so that the results are the same bits on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlan::analysis {

// Guttman's lambda 2: (1'V1 - tr V + sqrt(k/(k-1) * sum over i != j of
// V_ij^2)) / 1'V1. NaN for fewer than two items or a total of 0.
double lambda2(const double* v, std::size_t k);

// The variance of the correlations between distinct items, each pair once
// (i < j), with the divisor pairs - 1. V may be covariances: it is
// standardised first. NaN for fewer than two pairs (k < 3).
double var_r(const double* v, std::size_t k);

// The one-factor model V = l l' + diag(u), fitted by maximum likelihood
// (normal likelihood): the minimum of F = log|S| + tr(V S^-1) - log|V| - k
// over l and u, with S the model's matrix. Unique variances are not held
// above zero (a Heywood case shows as u_i <= 0). The sign of l makes its
// sum not below zero.
struct OneFactor {
    bool fitted = false;     // k >= 3 and the fit converged
    bool heywood = false;    // some unique variance at or below 0
    int iterations = 0;
    std::vector<double> loading, unique;
    double omega_total;      // (sum l)^2 / ((sum l)^2 + sum u)
    double coefficient_h;    // 1 / (1 + 1 / sum(s_i^2 / (1 - s_i^2))), s the standardised loadings
    double fmin;             // F at the minimum: NaN when V is not positive definite
    // With N respondents (else NaN): chisq = N F; df = k(k+1)/2 - 2k; the
    // comparative fit index against the model of uncorrelated items; RMSEA
    // sqrt(max(0, (chisq - df) / (N df))); SRMR the root mean square of the
    // standardised residuals (V - S)_ij / sqrt(V_ii V_jj), i <= j.
    double chisq, df, cfi, rmsea, srmr;
};

// The model of the K items of V (column-major). N: respondents, 0 unknown
// (no chisq, cfi or rmsea then). START: loadings and unique variances to
// begin from (k of each), or null.
OneFactor one_factor(const double* v, std::size_t k, std::int64_t n = 0, const OneFactor* start = nullptr);

// omega_total of the one-factor model of V: NaN when it has none (fewer
// than three items, no convergence).
double omega_total(const double* v, std::size_t k);

}  // namespace vorlan::analysis
