// Writes the summary of a CSV file of item scores to a file, with the
// library's exactness flags: built for another platform (aarch64, Windows,
// WebAssembly), its bytes read back on x86-64 must give the same report.
#include <cstdio>
#include <exception>
#include <string>

#include "read/summary.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: summary_listing FILE.csv OUT.vsum\n");
        return 2;
    }
    try {
        vorlan::analysis::IntakeOptions options;
        options.threads = 1;
        const std::string bytes = vorlan::analysis::save_summary(vorlan::analysis::summarize_input(argv[1], options));
        std::FILE* out = std::fopen(argv[2], "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "summary_listing: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "summary_listing: %s\n", e.what());
        return 1;
    }
    return 0;
}
