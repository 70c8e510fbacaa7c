// The polychoric correlations alone, from scores in memory: 10,000
// respondents x 60 items of five categories (the size the command is timed
// on against psych's polychoric()), on one thread and on every core
// (threads 0). The counters give the time per pair and per respondent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "stats/polychoric.h"

namespace {

using vorlan::analysis::CorrelationKind;
using vorlan::analysis::OrdinalResult;

// Scores 1 to 5 of ITEMS items on three factors, 1 % missing.
std::vector<double> make_scores(std::size_t rows, std::size_t items)
{
    std::mt19937_64 rng(31);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform;
    const double cuts[] = {-1.5, -0.5, 0.3, 1.2};
    std::vector<double> x(rows * items);
    for (std::size_t r = 0; r < rows; ++r) {
        const double f[3] = {normal(rng), normal(rng), normal(rng)};
        for (std::size_t i = 0; i < items; ++i) {
            const double z = 0.6 * f[i % 3] + 0.3 * f[(i + 1) % 3] + 0.7 * normal(rng);
            const double v = 1.0 + static_cast<double>(std::upper_bound(std::begin(cuts), std::end(cuts), z) - std::begin(cuts));
            x[r * items + i] = uniform(rng) < 0.01 ? NAN : v;
        }
    }
    return x;
}

void BM_Polychoric(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const auto items = static_cast<std::size_t>(state.range(1));
    const auto threads = static_cast<unsigned>(state.range(2));
    const std::vector<double> x = make_scores(rows, items);
    for (auto _ : state) {
        OrdinalResult out;
        vorlan::analysis::ordinal_correlations(x.data(), rows, items, CorrelationKind::polychoric, 0, threads, out);
        benchmark::DoNotOptimize(out.r.data());
    }
    const double pairs = static_cast<double>(items * (items - 1) / 2);
    state.counters["per_pair"] = benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
    state.counters["per_respondent"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Polychoric)
    ->ArgNames({"rows", "items", "threads"})
    ->Args({10000, 60, 1})
    ->Args({10000, 60, 0})
    ->Args({2800, 25, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
