// The vorlan command: parses the command line, checks every argument
// against the input before any routine runs, and writes the results.
#pragma once

namespace vorlan::cli {

// Runs the command; returns the exit status (0, 1 for bad data, 2 for a
// usage error). Every failure is one line on standard error.
int run(int argc, char** argv);

}  // namespace vorlan::cli
