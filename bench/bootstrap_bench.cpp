// The bootstrap intervals at the size a large survey has: 1,000 resamples of
// five groups of ten items, 10,000 respondents, on every core and on one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "items/bootstrap.h"

namespace {

using namespace vorlan::analysis;

// Scores 1 to 5 of ROWS respondents on five groups of ten items, each group
// the sum of a factor and noise (a fixed linear congruential stream).
std::vector<double> survey(std::size_t rows, std::size_t items)
{
    std::vector<double> x(rows * items);
    std::uint64_t s = 88172645463325252ull;
    const auto next = [&] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>(s >> 61);  // 0 to 7
    };
    for (std::size_t r = 0; r < rows; ++r) {
        int factor[5];
        for (int& f : factor) f = next() % 3;
        for (std::size_t i = 0; i < items; ++i) x[r * items + i] = 1 + factor[i / 10 % 5] + next() % 3;
    }
    return x;
}

void BM_Bootstrap(benchmark::State& state)
{
    const std::size_t rows = 10000, items = 50;
    const std::vector<double> x = survey(rows, items);
    std::vector<Group> groups;
    for (std::size_t g = 0; g < 5; ++g) {
        Group gr{"g" + std::to_string(g + 1), {}, std::vector<bool>(10, false)};
        for (std::size_t i = 0; i < 10; ++i) gr.items.push_back(g * 10 + i);
        groups.push_back(gr);
    }
    BootstrapOptions o;
    o.resamples = state.range(0);
    o.niter = 10;
    o.threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        std::vector<Warning> warnings;
        benchmark::DoNotOptimize(
            bootstrap_intervals(ScoresView{x.data(), static_cast<std::int64_t>(rows), 50}, groups, o, warnings));
    }
    state.counters["resamples/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Threads 0: every core.
BENCHMARK(BM_Bootstrap)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
