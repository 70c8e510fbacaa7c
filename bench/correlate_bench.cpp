// The correlation pass alone, without reading a file: 100,000 respondents'
// whole scores 1 to 5 with 1 % missing, fed from memory, on one thread and
// on every core (threads 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "stats/correlate.h"

namespace {

using vorlan::analysis::PairwiseCorrelation;
using vorlan::analysis::PairwiseResult;

constexpr std::size_t respondents = 100000, pool = 4096;

// POOL rows of scores, handed out in turn.
std::vector<double> make_rows(std::size_t items)
{
    std::mt19937_64 rng(3);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform;
    std::vector<double> rows(pool * items);
    for (std::size_t r = 0; r < pool; ++r) {
        const double trait = normal(rng);
        for (std::size_t i = 0; i < items; ++i) {
            const double v = std::clamp(std::round(3 + 0.7 * trait + 0.9 * normal(rng)), 1.0, 5.0);
            rows[r * items + i] = uniform(rng) < 0.01 ? NAN : v;
        }
    }
    return rows;
}

void BM_Correlate(benchmark::State& state)
{
    const auto items = static_cast<std::size_t>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    const std::vector<double> rows = make_rows(items);
    for (auto _ : state) {
        PairwiseCorrelation c(items, threads);
        for (std::size_t r = 0; r < respondents; ++r) {
            std::copy_n(rows.data() + (r % pool) * items, items, c.slot());
            c.commit();
        }
        PairwiseResult result;
        c.finish(result);
        benchmark::DoNotOptimize(result.correlations.data());
        state.counters["threads"] = c.threads();
    }
}
BENCHMARK(BM_Correlate)
    ->ArgNames({"items", "threads"})
    ->Args({200, 1})
    ->Args({200, 0})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
