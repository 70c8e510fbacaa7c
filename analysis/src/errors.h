// The two kinds of failure the command reports. Each carries one line that
// already names where the fault is: the argument, or FILE:LINE:COLUMN.
#pragma once

#include <stdexcept>
#include <string>

namespace vorlan::analysis {

// A mistake on the command line (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bad data in an input file, or data the analysis cannot use (exit status 1).
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace vorlan::analysis
