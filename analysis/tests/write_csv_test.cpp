// The correlation matrix as CSV: a large one's rows are formatted on
// several threads, and the text is the same bytes for any number of them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "run/core.h"

namespace vorlan::analysis {
namespace {

TEST(WriteCsv, MatrixSameOnAnyNumberOfThreads)
{
    // 500 items: past the size where the rows go to threads, in two
    // batches and a part; a few names that need quotes, NaN and infinities.
    const std::size_t n = 500;
    Result r;
    r.analysis = Analysis::correlate;
    for (std::size_t i = 0; i < n; ++i) r.source.names.push_back(i % 97 == 5 ? "q," + std::to_string(i) : "q" + std::to_string(i));
    r.matrix.resize(n * n);
    for (std::size_t k = 0; k < n * n; ++k) r.matrix[k] = std::sin(static_cast<double>(k)) / 3;
    r.matrix[7] = std::numeric_limits<double>::quiet_NaN();
    r.matrix[n * n - 3] = std::numeric_limits<double>::infinity();
    r.threads = 1;
    const std::string one = render_csv(r);
    EXPECT_EQ(one.substr(0, 8), "\"\",q0,q1");
    EXPECT_NE(one.find("\n\"q,5\","), std::string::npos);
    std::size_t lines = 0;
    for (const char c : one) lines += c == '\n';
    EXPECT_EQ(lines, n + 1);
    for (const int threads : {2, 3, 16, 0}) {
        r.threads = threads;
        EXPECT_EQ(render_csv(r), one) << threads << " threads";
    }
}

}  // namespace
}  // namespace vorlan::analysis
