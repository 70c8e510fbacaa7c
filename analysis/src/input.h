// Reading the command's input: a CSV of item scores or a correlation or
// covariance matrix, turned into one matrix of the items.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "correlate.h"

namespace vorlan::analysis {

enum class InputKind { automatic, cor, scores };

struct Matrix {
    std::vector<std::string> names;  // one per item, from the header row
    std::vector<double> r;           // order names.size(), column-major
    InputKind kind = InputKind::cor; // what the file was read as
    std::string why;                 // why `automatic` took that kind
    char delimiter = ',';            // the detected field delimiter
    bool covariance = false;         // a matrix input whose diagonal is not all 1
    // Item scores only: respondents (data rows) read, and the smallest
    // number of respondents with both scores of a pair (pairwise complete).
    std::int64_t respondents = 0;
    std::int64_t min_pairwise = 0;
    // Item scores only, for the item analysis: the pairwise covariances and
    // counts (column-major, as r) and each item's descriptives.
    std::vector<double> cov;
    std::vector<std::int64_t> counts;
    std::vector<ItemStats> item_stats;
    std::vector<double> scores;  // respondents x items, row by row, NaN missing; empty when too many to keep
};

// Progress of a long read: called now and then with the bytes read so far
// and the file's size (0 when unknown).
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Reads FILE as KIND. Throws DataError with FILE:LINE:COLUMN for bad data
// (missing or empty file, ragged row, non-number, non-square or asymmetric
// matrix, repeated name, constant item, too few respondents) and
// std::bad_alloc when memory runs out.
// PATH "-" reads the standard input. THREADS for the correlations of item
// scores: 0 uses every core (the results are the same for any number).
Matrix read_input(const std::string& path, InputKind kind, const Progress& progress = {}, unsigned threads = 0);

// The same from a buffer in memory; NAME stands for the file in errors.
Matrix read_input_data(std::string_view data, const std::string& name, InputKind kind,
                       const Progress& progress = {}, unsigned threads = 0);

}  // namespace vorlan::analysis
