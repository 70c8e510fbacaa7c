// The item analysis of every group of a report, and the warnings about the
// whole input: the one call the report makes, from what the input and the
// model hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"
#include "options/groups.h"
#include "items/items.h"
#include "items/warnings.h"

namespace vorlan::analysis {

// Item scores kept in memory: ROWS respondents by COLS items, row by row,
// NaN where missing.
struct ScoresView {
    const double* x = nullptr;
    std::int64_t rows = 0, cols = 0;
};

struct ItemAnalysisInput {
    const std::vector<std::string>* names = nullptr;  // every item, as messages name it
    const double* r = nullptr;     // correlations of every item, column-major
    const double* cov = nullptr;   // covariances of every item, or null (a correlation matrix)
    std::int64_t respondents = 0;  // scores read, or the n given with a matrix; 0 unknown
    // Scores only, each optional: answers per item, respondents with both
    // answers of each pair (column-major), and the scores themselves, for
    // the scale scores and the item-total correlations over respondents.
    const std::vector<std::int64_t>* answers = nullptr;
    const std::int64_t* pair_answers = nullptr;
    ScoresView scores;
    // Or, when the scores were not kept, the groups' scale scores formed
    // while they were read.
    const GroupScores* formed = nullptr;
    unsigned threads = 1;  // for each group's refitted models (0: every core)
};

struct ItemAnalysis {
    std::vector<GroupStatistics> groups;    // one per group, its items in the order listed
    std::vector<GroupScores::Score> score;  // per group: the scale's mean and sd (empty without scores)
    std::vector<Warning> warnings;
};

// The statistics of each of GROUPS (reverse-keyed items reflected), and the
// warnings: alphas, items against the rest, near duplicates, communalities
// that reach 1 (MODEL's, when it iterated), singular groups, a matrix that
// is not positive semidefinite, items and pairs with few answers.
ItemAnalysis analyse_items(const ItemAnalysisInput& in, const std::vector<Group>& groups, const Model& model);

}  // namespace vorlan::analysis
