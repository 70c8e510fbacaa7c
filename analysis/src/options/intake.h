// The reader's options from the core's options object: the intake keys as
// given in JSON, each in the command's text form or as structure.
#pragma once

#include "read/input.h"
#include "options/options.h"

namespace vorlan::analysis {

// "missing": numbers, or text "-99,999"; "na": strings, or text "NA,-";
// "items", "exclude": strings (names, positions, ranges) or numbers
// (0-based column positions), or text "q1-q4,q9"; "skip_rows": a count;
// "recode": an object {"Agree": 4, ...}, or text "Agree=4,...". Throws
// UsageError or TypeError naming the key.
IntakeOptions intake_options(const InputOptions& options);

}  // namespace vorlan::analysis
