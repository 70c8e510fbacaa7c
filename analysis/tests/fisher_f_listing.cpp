// The bits of Feldt's F quantiles over a grid of respondents n and items k
// (n - 1 and (n - 1)(k - 1) degrees of freedom, probabilities 0.025 and
// 0.975), and of exp and log over a sweep, one line each: the cross builds
// (aarch64, Windows, WebAssembly) must print the same lines as the native
// build. Built from the quantile's one source file alone.
#include "stats/fisher_f.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

using namespace vorlan::analysis;

static std::uint64_t bits(double x)
{
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

int main()
{
    for (int n = 2; n <= 1000000; n = n < 40 ? n + 1 : n + n / 7)
        for (int k : {2, 3, 4, 5, 7, 10, 15, 24, 50, 120}) {
            const double d1 = n - 1, d2 = (n - 1.0) * (k - 1);
            std::printf("F %d %d %016" PRIx64 " %016" PRIx64 "\n", n, k, bits(fisher_f::quantile(0.975, d1, d2)),
                        bits(fisher_f::quantile(0.025, d1, d2)));
        }
    for (double x = -745; x < 710; x += 0.0937)
        std::printf("exp %016" PRIx64 " %016" PRIx64 "\n", bits(x), bits(fisher_f::exp(x)));
    for (double y = 0x1p-1074; y < 1e308; y = y < 0x1p-1022 ? 2 * y : 1.0123 * y)
        std::printf("log %016" PRIx64 " %016" PRIx64 "\n", bits(y), bits(fisher_f::log(y)));
}
