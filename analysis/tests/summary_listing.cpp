// Writes the summary of a CSV file of item scores to a file, with the
// library's exactness flags: built for another platform (aarch64, Windows,
// WebAssembly), its bytes read back on x86-64 must give the same report.
// With GROUPS (the command's --groups text), the summary carries their
// scale scores' sums, as `vorlan summarize --groups` makes it.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "items/scale_scores.h"
#include "options/groups.h"
#include "read/summary.h"
#include "stats/correlate.h"

int main(int argc, char** argv)
{
    using namespace vorlan::analysis;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: summary_listing FILE.csv OUT.vsum [GROUPS]\n");
        return 2;
    }
    try {
        IntakeOptions options;
        options.threads = 1;
        ScoresSummary s = summarize_input(argv[1], options);
        if (argc == 4) {
            // A small file: its rows are kept, and formed into the sums here.
            std::vector<std::vector<std::size_t>> items;
            std::vector<std::vector<bool>> reversed;
            for (const Group& g : parse_groups(argv[3], ItemNames(s.names)))
                items.push_back(g.items), reversed.push_back(g.reversed);
            auto scale = std::make_unique<GroupScores>(std::move(items), std::move(reversed));
            for (std::int64_t r = 0; r < s.kept_rows; ++r)
                scale->add(s.kept.data() + static_cast<std::size_t>(r) * s.names.size());
            s.scale = std::move(scale);
            s.groups = std::string("{\"groups\":\"") + argv[3] + "\"}";
        }
        const std::string bytes = save_summary(s);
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
