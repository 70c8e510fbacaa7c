// Polychoric and tetrachoric correlations of ordinal item scores, by the
// two-step estimator: each item's thresholds from its own marginal
// proportions (over every respondent who answered it), then each pair's
// correlation by maximum likelihood of its contingency table under the
// bivariate normal with those thresholds fixed, over the respondents who
// answered both items (pairwise, as the Pearson correlations).
//
// The bivariate normal probabilities come from Owen's T function of
// Boost.Math in plain double arithmetic (no wider type): P(X <= h, Y <= k)
// = (Phi(h) + Phi(k)) / 2 - T(h, a_h) - T(k, a_k) - beta. The correlation
// is the root of the likelihood's derivative (the score, whose terms are
// bivariate normal densities over cell probabilities), bracketed in
// (-0.99, 0.99) or in steps out towards +-1, found by Boost's TOMS 748 to
// an interval of 1e-14 and given on a grid of 2^-34 (within 3e-11 of the
// root), which keeps the last bits of the platform's exp and atan out of it.
//
// Threads: each task takes whole pairs (its table and its root), and every
// figure of a pair is computed by one task in a fixed order, so the matrix
// is the same to the last bit for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vorlan::analysis {

enum class CorrelationKind { pearson, polychoric, tetrachoric };
// "pearson", "polychoric", "tetrachoric".
const char* correlation_name(CorrelationKind kind);

// Categories an item may have for a polychoric correlation.
constexpr std::size_t max_categories = 10;
// The bracket of the root: an estimate that reaches either end is taken
// as +-1 (the likelihood still rises there).
constexpr double rho_bound = 1 - 0x1p-30;

// P(X <= H, Y <= K) for the standard bivariate normal with correlation
// RHO (|RHO| < 1); H and K may be infinite.
double bivariate_normal(double h, double k, double rho);
// Its density at (H, K): the derivative of bivariate_normal in RHO. Zero
// where H or K is infinite.
double bivariate_density(double h, double k, double rho);
// The thresholds of an item whose categories were answered COUNTS times
// (K of them): the normal quantiles of the cumulative proportions, K - 1.
std::vector<double> thresholds(const std::vector<std::int64_t>& counts);

// The maximum-likelihood correlation of a table of R x C cells (row-major;
// counts, with whatever was added to empty cells) under row thresholds A
// (R - 1) and column thresholds B (C - 1). BOUND is set when the
// likelihood still rises at an end of (-1, 1): the estimate is then +-1.
double pair_correlation(const double* table, std::size_t rows, std::size_t cols, const double* a, const double* b,
                        bool& bound);

struct OrdinalResult {
    std::vector<double> r;                         // n x n, column-major, unit diagonal
    std::vector<std::vector<double>> thresholds;   // per item
    std::vector<std::vector<double>> categories;   // per item: its scores in increasing order
    // The pairs (i < j) whose table has a row or column of no respondent
    // (before the correction), and those whose estimate runs to +-1.
    std::vector<std::pair<std::size_t, std::size_t>> empty, bounded;
};

// What stops the estimate: an item with too many categories, or, for
// tetrachoric correlations, one that has other than two.
struct OrdinalProblem {
    enum Kind { none, too_many, not_binary } kind = none;
    std::size_t item = 0;
    std::size_t categories = 0;
};

// What the estimate needs of the scores of N items, formed a block of rows
// at a time as they are read, so that its memory grows with the items and
// their categories, never with the respondents: each item's distinct
// scores (in the order first met, up to max_categories) with how often
// each was given, and each pair's contingency table (the respondents per
// pair of categories, a missing score as a category of its own). Plain
// integer counts: tables of any split of the rows, merged in any order,
// are those of all the rows read at once. An item past max_categories
// keeps only its further distinct scores (for the message that refuses
// it), and its tables no longer count.
class OrdinalTables {
public:
    // Cells of a pair's table: max_categories and the missing category,
    // squared (row-major, the first item's category first).
    static constexpr std::size_t side = max_categories + 1;
    static constexpr std::uint8_t missing = max_categories;

    struct Item {
        std::vector<double> values;                   // in the order first met
        std::vector<std::int64_t> counts;             // per value
        std::set<double> beyond;                      // further distinct values
    };

    explicit OrdinalTables(std::size_t n = 0);
    std::size_t items() const { return items_.size(); }
    std::int64_t rows() const { return rows_; }
    const Item& item(std::size_t i) const { return items_[i]; }
    // Item I's distinct scores, however many.
    std::size_t distinct(std::size_t i) const { return items_[i].values.size() + items_[i].beyond.size(); }
    // The table of items I < J: side x side cells, in the codes of the
    // items' values (their order first met).
    const std::int64_t* table(std::size_t i, std::size_t j) const { return cells_.data() + pair(i, j) * side * side; }

    // ROWS rows of items() scores each (row by row, NaN missing) added.
    // THREADS (0: every core) count the pairs' tables; the counts are the
    // same for any number.
    void add(const double* x, std::size_t rows, unsigned threads);
    // OTHER's rows (of the same items) added.
    void merge(const OrdinalTables& other);
    // The tables of the items KEEP (positions among these, increasing).
    OrdinalTables subset(const std::vector<std::size_t>& keep) const;

private:
    static std::size_t pair(std::size_t i, std::size_t j) { return j * (j - 1) / 2 + i; }
    // The code of V among item I's values, a new one when there is room;
    // missing once it has too many.
    std::uint8_t code(std::size_t i, double v);
    std::vector<Item> items_;
    std::vector<std::int64_t> cells_;
    std::int64_t rows_ = 0;
};

// The correlations of the items of TABLES. Every item has at least two
// distinct scores (constant items are left out before). CORRECT is added
// to every empty cell of each pair's table. THREADS: 0 for every core. OUT
// is left untouched when there is a problem.
OrdinalProblem ordinal_correlations(const OrdinalTables& tables, CorrelationKind kind, double correct,
                                    unsigned threads, OrdinalResult& out);
// The same of the ROWS x N scores X (row by row, NaN missing).
OrdinalProblem ordinal_correlations(const double* x, std::size_t rows, std::size_t n, CorrelationKind kind,
                                    double correct, unsigned threads, OrdinalResult& out);

// The nearest positive definite correlation matrix of R (order N,
// column-major, replaced), by the eigenvalue fix: eigenvalues below 1e-12
// become 1e-10, all are rescaled to sum to N, the matrix is rebuilt from
// its eigenvectors and scaled back to a unit diagonal. Returns false (R
// untouched) when R has no eigenvalue below the double epsilon.
bool smooth_correlations(std::vector<double>& r, std::size_t n);

}  // namespace vorlan::analysis
