// The measurement model at large orders: column-order loops against the
// row-order loops they must equal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "model/model.h"

namespace {

using vorlan::model::Path;

struct ModelInput {
    int ni, nf;
    std::vector<std::int32_t> ind;
    std::vector<double> r;
};

// ni items in groups of 40 consecutive items, random correlations.
ModelInput make_input(int ni)
{
    ModelInput in;
    in.ni = ni;
    std::vector<std::int32_t> last;
    for (int f = 1; f <= ni; f += 40) {
        in.ind.push_back(f);
        last.push_back(std::min(ni, f + 39));
    }
    in.nf = int(last.size());
    in.ind.insert(in.ind.end(), last.begin(), last.end());
    const int n = ni + in.nf;
    in.r.assign(std::size_t(n) * n, 0.0);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-0.3, 0.7);
    for (int j = 0; j < ni; ++j)
        for (int i = 0; i <= j; ++i)
            in.r[std::size_t(j) * n + i] = in.r[std::size_t(i) * n + j] = i == j ? 1.0 : u(rng);
    return in;
}

void model(benchmark::State& state, Path path, bool residuals)
{
    const ModelInput in = make_input(int(state.range(0)));
    const int n = in.ni + in.nf;
    std::vector<double> r(in.r.size()), alpha(in.nf), omega(in.nf);
    vorlan::GroupTable ind(in.ind.data(), in.nf);
    for (auto _ : state) {
        state.PauseTiming();
        r = in.r;
        if (residuals) vorlan::model::mimm(vorlan::MatrixView(r.data(), n), ind, in.ni, 2,
                                           alpha.data(), omega.data());
        state.ResumeTiming();
        if (residuals)
            vorlan::model::resid(vorlan::MatrixView(r.data(), n), ind, in.ni, path);
        else
            vorlan::model::mimm(vorlan::MatrixView(r.data(), n), ind, in.ni, 2, alpha.data(),
                                omega.data(), path);
        benchmark::DoNotOptimize(r.data());
    }
}

void BM_mimm_fast(benchmark::State& s) { model(s, Path::fast, false); }
void BM_mimm_plain(benchmark::State& s) { model(s, Path::plain, false); }
void BM_resid_fast(benchmark::State& s) { model(s, Path::fast, true); }
void BM_resid_plain(benchmark::State& s) { model(s, Path::plain, true); }

}  // namespace

BENCHMARK(BM_mimm_fast)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mimm_plain)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_resid_fast)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_resid_plain)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);
