// prop_ against the plain loop in the same run, and against the inner
// products a BLAS gives (cblas_dsyrk, double, no rounding contract).
//
// Each figure is the time of the call alone: the input is copied in
// before the clock starts. The prop benchmarks report
//   x_plain  how many times faster than the plain loop (timed once per
//            order and mode, in the same run),
//   x_dsyrk  how many times slower than single-threaded cblas_dsyrk on the
//            same matrix (when OpenBLAS is there),
//   ns_term  nanoseconds per product of the inner products, n * n(n-1)/2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <random>
#include <utility>
#include <vector>

#include "profile/profile.h"

#ifdef VORLAN_BENCH_OPENBLAS
#include <cblas.h>
extern "C" void openblas_set_num_threads(int);
extern "C" char* openblas_get_corename(void);
extern "C" char* openblas_get_config(void);
#endif

namespace {

using vorlan::profile::Kernel;
using Clock = std::chrono::steady_clock;

// A symmetric matrix with unit diagonal and entries in [-1, 1].
std::vector<double> correlations(int n)
{
    std::mt19937 rng(n);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(std::size_t(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) a[std::size_t(j) * n + i] = a[std::size_t(i) * n + j] =
                                        i == j ? 1.0 : u(rng);
    return a;
}

const char* kernel_name(Kernel k)
{
    switch (k) {
    case Kernel::plain: return "plain";
    case Kernel::sse2: return "sse2";
    case Kernel::avx: return "avx";
    case Kernel::avx512: return "avx512";
    case Kernel::neon: return "neon";
    case Kernel::portable: return "portable";
    default: return "other";
    }
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double run_once(const std::vector<double>& input, std::vector<double>& work, int n, int mode,
                Kernel k)
{
    std::memcpy(work.data(), input.data(), input.size() * sizeof(double));
    const auto t0 = Clock::now();
    vorlan::profile::prop(vorlan::MatrixView(work.data(), n), mode, 0, k);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(work.data());
    return seconds(t0, t1);
}

// The plain loop's time for an order and mode, measured once per run (the
// best of a few for small orders).
double plain_seconds(int n, int mode)
{
    static std::map<std::pair<int, int>, double> cache;
    const auto key = std::make_pair(n, mode);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const std::vector<double> input = correlations(n);
    std::vector<double> work(input.size());
    const int reps = n <= 200 ? 20 : n <= 1000 ? 2 : 1;
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        const double s = run_once(input, work, n, mode, Kernel::plain);
        best = s < best ? s : best;
    }
    return cache[key] = best;
}

#ifdef VORLAN_BENCH_OPENBLAS
double dsyrk_once(const std::vector<double>& a, std::vector<double>& c, int n)
{
    const auto t0 = Clock::now();
    cblas_dsyrk(CblasColMajor, CblasLower, CblasNoTrans, n, n, 1.0, a.data(), n, 0.0, c.data(),
                n);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(c.data());
    return seconds(t0, t1);
}

double dsyrk_seconds(int n)
{
    static std::map<int, double> cache;
    if (auto it = cache.find(n); it != cache.end()) return it->second;
    openblas_set_num_threads(1);
    const std::vector<double> a = correlations(n);
    std::vector<double> c(a.size());
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const double s = dsyrk_once(a, c, n);
        best = s < best ? s : best;
    }
    return cache[n] = best;
}

void BM_dsyrk(benchmark::State& state)
{
    const int n = int(state.range(0));
    openblas_set_num_threads(1);
    const std::vector<double> a = correlations(n);
    std::vector<double> c(a.size());
    for (auto _ : state) state.SetIterationTime(dsyrk_once(a, c, n));
    state.SetLabel(std::string("OpenBLAS ") + openblas_get_corename() + ", 1 thread");
}

// Which kernel OpenBLAS took (its own choice for the processor, unless
// OPENBLAS_CORETYPE names one), in the benchmark's context lines.
const bool openblas_context = [] {
    benchmark::AddCustomContext("openblas_corename", openblas_get_corename());
    benchmark::AddCustomContext("openblas_config", openblas_get_config());
    return true;
}();
BENCHMARK(BM_dsyrk)->ArgName("n")->Arg(50)->Arg(200)->Arg(1000)->Arg(2000)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

void report(benchmark::State& state, int n, double total, double plain)
{
    const double per_call = total / double(state.iterations());
    const double terms = double(n) * n * (n - 1) / 2.0;
    state.counters["ns_term"] = per_call / terms * 1e9;
    if (plain > 0) state.counters["x_plain"] = plain / per_call;
#ifdef VORLAN_BENCH_OPENBLAS
    state.counters["x_dsyrk"] = per_call / dsyrk_seconds(n);
#endif
}

// prop_ as a host calls it: the kernel chosen per call.
void BM_prop(benchmark::State& state)
{
    const int n = int(state.range(0)), mode = int(state.range(1));
    const double plain = plain_seconds(n, mode);
    const std::vector<double> input = correlations(n);
    std::vector<double> work(input.size());
    double total = 0;
    for (auto _ : state) {
        const double s = run_once(input, work, n, mode, Kernel::automatic);
        state.SetIterationTime(s);
        total += s;
    }
    report(state, n, total, plain);
    state.SetLabel(kernel_name(vorlan::profile::choose(n)));
}
BENCHMARK(BM_prop)->ArgNames({"n", "mode"})->ArgsProduct({{50, 200, 1000, 2000}, {0, 1}})
    ->UseManualTime()->Unit(benchmark::kMillisecond);

// Each vector kernel of this build at large orders, where the machine runs
// it: the AVX-512 kernel against the AVX one on the same processor.
void BM_prop_kernel(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Kernel k = Kernel(state.range(1));
    if (!vorlan::profile::supported(k)) {
        state.SkipWithError("this machine does not run the kernel");
        return;
    }
    const std::vector<double> input = correlations(n);
    std::vector<double> work(input.size());
    double total = 0;
    for (auto _ : state) {
        const double s = run_once(input, work, n, 0, k);
        state.SetIterationTime(s);
        total += s;
    }
    report(state, n, total, 0);
    state.SetLabel(kernel_name(k));
}
BENCHMARK(BM_prop_kernel)->ArgNames({"n", "kernel"})
    ->ArgsProduct({{1000, 2000}, {int(Kernel::sse2), int(Kernel::avx), int(Kernel::avx512),
                                  int(Kernel::neon)}})
    ->UseManualTime()->Unit(benchmark::kMillisecond);

// The plain loop itself, for the record (the ratios above time it once).
void BM_prop_plain(benchmark::State& state)
{
    const int n = int(state.range(0)), mode = int(state.range(1));
    const std::vector<double> input = correlations(n);
    std::vector<double> work(input.size());
    for (auto _ : state) state.SetIterationTime(run_once(input, work, n, mode, Kernel::plain));
}
BENCHMARK(BM_prop_plain)->ArgNames({"n", "mode"})->ArgsProduct({{50, 200, 1000}, {0, 1}})
    ->UseManualTime()->Unit(benchmark::kMillisecond);

// Small orders, every path: where the plain loop stops being the faster.
void BM_prop_small(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Kernel k = Kernel(state.range(1));
    const std::vector<double> input = correlations(n);
    std::vector<double> work(input.size());
    for (auto _ : state) state.SetIterationTime(run_once(input, work, n, 1, k));
}
BENCHMARK(BM_prop_small)->ArgNames({"n", "kernel"})
    ->ArgsProduct({{4, 8, 12, 16, 20, 24, 32, 48, 64},
                   {int(Kernel::automatic), int(Kernel::plain), int(Kernel::sse2),
                    int(Kernel::avx)}})
    ->UseManualTime()->Unit(benchmark::kMicrosecond);

// The run-time choice of kernel: cpuid and xgetbv, which a virtual machine
// may trap.
void BM_detect(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(vorlan::profile::choose(1000));
}
BENCHMARK(BM_detect);

}  // namespace
