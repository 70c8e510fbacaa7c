// The analyses behind the subcommands: each one prepares the arrays that a
// routine's preconditions ask for, calls it, and maps its result back to
// the input's items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::analysis {

// A group of items: its name, its items and which of them are reverse-keyed.
struct Group {
    std::string name;
    std::vector<std::size_t> items;  // 0-based input positions, in the order given
    std::vector<bool> reversed;      // one flag per item
};

// The multiple-group model of the grouped items. When groups share items
// there is no model (FITTED is false): each group has its alpha, omega is
// NaN, and R, communality and composites_observed are empty.
struct Model {
    bool fitted = true;
    // The items the model was given, in group order: each group one run, its
    // items in the order listed. item[u] is the input position of model item u.
    std::vector<std::size_t> item;
    std::vector<bool> reversed;         // reflected before the model
    std::vector<std::size_t> group_of;  // group of model item u
    std::vector<std::size_t> first;     // first model item of each group; first[nf] = ni
    std::vector<std::size_t> ungrouped; // input positions of the items in no group
    int niter = 0;
    std::vector<double> alpha, omega;   // per group; omega with the diagonal as given when niter == 0
    // The extended matrix of order ni + nf after the model (and residuals):
    // items then one composite per group, column-major.
    std::vector<double> r;
    std::vector<double> communality;    // the item diagonal the model left
    std::vector<double> composites_observed;  // nf x nf: the unit-weighted sums' correlations (no iteration)
    std::vector<double> analysed;       // ni x ni block the model was given (when kept), reflected
    bool has_residuals = false;

    std::size_t ni() const { return item.size(); }
    std::size_t nf() const { return alpha.size(); }
    std::size_t order() const { return ni() + nf(); }
    // Model item u's loading on composite g: its covariance with the
    // composite over the composite's standard deviation.
    double loading(std::size_t u, std::size_t g) const { return r[(ni() + g) * order() + u]; }
    double composite(std::size_t g, std::size_t h) const { return r[(ni() + h) * order() + ni() + g]; }
    // Residual correlation of model items u and v (has_residuals only).
    double residual(std::size_t u, std::size_t v) const { return r[v * order() + u]; }
    double composite_observed(std::size_t g, std::size_t h) const { return composites_observed[h * nf() + g]; }
};

// Checks that the matrix R of the items NAMES (column-major) can be
// analysed: names unique, every entry finite and every item's variance
// (its diagonal) positive; with GAPS, a NaN off the diagonal is a pair
// without a correlation (item scores). FILE names the input in errors.
// Throws DataError.
void check_matrix(const std::vector<std::string>& names, const std::vector<double>& r, const std::string& file,
                  bool gaps = false);

// Arranges the grouped items of R (order N, column-major) into runs in
// group order, reflects the reverse-keyed ones, runs the model with NITER
// communality iterations and, when RESIDUALS, the residual correlations.
// KEEP_ANALYSED keeps the item block as the model saw it (for the heat
// map). GROUPS and NITER must be valid (checked by parse_groups and
// checked_niter), the groups sharing no item. The composites with no
// iteration are kept beside those after the iterations.
Model run_model(const std::vector<double>& r, std::size_t n, const std::vector<Group>& groups, int niter,
                bool residuals, bool keep_analysed);

// For groups that share items, which no model can have: each group's alpha
// from the routine on the group alone (the same bits as in a model, which
// takes it from the group's own block), omega NaN, and the item runs and
// their block (when KEEP_ANALYSED) with a shared item in each of its groups.
Model group_alphas(const std::vector<double>& r, std::size_t n, const std::vector<Group>& groups,
                   bool keep_analysed);

// The chained order of the N variables of R (column-major), 0-based;
// FIRST is the starting variable or npos for the one with the largest row
// sum of squares.
std::vector<std::size_t> chained_order(const std::vector<double>& r, std::size_t n,
                                       std::size_t first = std::string::npos);

// R rearranged to the variables ORDER (0-based), as a new matrix.
std::vector<double> rearranged(const std::vector<double>& r, std::size_t n,
                               const std::vector<std::size_t>& order);

// R with the listed variables reflected.
void reflect(std::vector<double>& r, std::size_t n, const std::vector<std::size_t>& list);

// Proportionality coefficients of R, in place: WHOLE uses whole profiles,
// otherwise each pair's own entries are left out; IPOW is the power in
// hundredths (non-zero).
void proportionality(std::vector<double>& r, std::size_t n, bool whole, std::int32_t ipow);

}  // namespace vorlan::analysis
