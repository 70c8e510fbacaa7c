// Results that look wrong, said in the report instead of passed over in
// silence. Each check appends its findings; the thresholds are the ones
// below, and docs/item-analysis.md states them for users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::analysis {

// A result that looks wrong, said in the report and in every front end.
struct Warning {
    std::string kind;     // a short, stable key ("nonfinite", ...)
    std::string message;  // one sentence for the user
    std::vector<std::string> items;
    std::vector<std::string> groups;
};


// Kinds:
//   negative_alpha      a group's alpha or raw alpha is below 0
//   low_alpha           ... is below low_alpha_limit (but not negative)
//   negative_item_rest  an item correlates negatively with the rest of its group
//   near_duplicate      two items correlate beyond duplicate_limit in absolute value
//   heywood             a communality reaches heywood_limit
//   singular            a group's correlations have no inverse (an item is a
//                       linear combination of the others)
//   not_psd             a group's correlations have a negative eigenvalue
//   few_answers         an item, or a pair of items, has fewer than few_answers_limit answers
//   one_factor          a group's one-factor model has a unique variance at or below 0, did
//                       not converge, or was not fitted for the size of the group
inline constexpr double low_alpha_limit = 0.1;
inline constexpr double duplicate_limit = 0.95;
inline constexpr double heywood_limit = 1 - 1e-9;
inline constexpr double psd_tolerance = 1e-9;  // an eigenvalue above -this counts as 0
inline constexpr std::int64_t few_answers_limit = 30;
// Checks of pairs name this many pairs, then one warning counts the rest.
inline constexpr std::size_t pairs_named = 20;

// The name to write in --groups to mark NAME reverse-keyed: -NAME, quoted
// when the name would not read back as one token.
std::string reverse_marked(const std::string& name);

// Alpha (standardised) and raw alpha (NaN when there is none) of GROUP.
void warn_alpha(std::vector<Warning>& out, const std::string& group, double alpha, double raw_alpha);

// The items of GROUP with their correlations with the rest of the group
// (R_DROP; NaN skipped) and whether each was reversed.
void warn_item_rest(std::vector<Warning>& out, const std::string& group, const std::vector<std::string>& items,
                    const std::vector<bool>& reversed, const std::vector<double>& r_drop);

// The correlations R (order NAMES.size(), column-major) of the analysed items.
void warn_near_duplicates(std::vector<Warning>& out, const double* r, const std::vector<std::string>& names);

// Communalities of ITEMS (the model's diagonal after its iterations).
void warn_heywood(std::vector<Warning>& out, const std::vector<std::string>& items,
                  const std::vector<double>& communality);

// GROUP's one-factor model: the items whose unique variance is at or below
// 0 (HEYWOOD, with their values), or no convergence (FAILED), or more items
// than LIMIT (TOO_LARGE).
void warn_one_factor(std::vector<Warning>& out, const std::string& group, const std::vector<std::string>& heywood,
                     const std::vector<double>& unique, bool failed, bool too_large, std::size_t limit);

// GROUP's correlations have no inverse (GroupStatistics::singular).
void warn_singular(std::vector<Warning>& out, const std::string& group, const std::vector<std::string>& items);

// Warns when R (order N, column-major), the correlations of GROUP's items,
// has an eigenvalue below -psd_tolerance, naming the group, and returns its
// smallest eigenvalue (0 when there is none below). Up to
// eigenvalues_up_to items the eigenvalue is computed; beyond, it is
// bracketed between powers of ten (the bound is returned).
inline constexpr std::size_t eigenvalues_up_to = 1000;
double warn_not_psd(std::vector<Warning>& out, const double* r, std::size_t n, const std::string& group = {});

// Answers per item (COUNT) and, when PAIRS is not null, respondents with
// both answers of each pair (order NAMES.size(), column-major).
void warn_few_answers(std::vector<Warning>& out, const std::vector<std::string>& names,
                      const std::vector<std::int64_t>& count, const std::int64_t* pairs);

}  // namespace vorlan::analysis
