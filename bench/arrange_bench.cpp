// Matrix arrangement at n = 200, 1000 and 1600: each routine beside its
// plain path and the loop as the algorithm is stated.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "arrange/arrange.h"
#include "vorlan.h"

namespace {

using vorlan::arrange::Path;

// A symmetric correlation-like matrix with unit diagonal, or with every
// entry drawn independently.
std::vector<double> correlations(int n, std::uint32_t seed, bool symmetric = true)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> r(std::size_t(n) * n);
    for (int j = 0; j < n; ++j) {
        r[std::size_t(j) * n + j] = 1.0;
        for (int i = 0; i < j; ++i) {
            r[std::size_t(j) * n + i] = u(rng);
            r[std::size_t(i) * n + j] = symmetric ? r[std::size_t(j) * n + i] : u(rng);
        }
    }
    return r;
}

std::vector<std::int32_t> shuffled(int n, std::uint32_t seed)
{
    std::vector<std::int32_t> ord(n);
    std::iota(ord.begin(), ord.end(), 1);
    std::shuffle(ord.begin(), ord.end(), std::mt19937(seed));
    return ord;
}

// The chained order as stated: row sums along rows, and each step scans
// every variable, skipping the placed ones by a flag.
void ordr_stated(const double* r, std::int32_t* ord, int n, std::int32_t* ifirst,
                 std::vector<char>& placed)
{
    auto at = [&](int i, int j) { return r[std::size_t(j - 1) * n + (i - 1)]; };
    if (*ifirst == 0) {
        float best = 0.0f;
        *ifirst = 1;
        for (int j = 1; j <= n; ++j) {
            float s = 0.0f;
            for (int i = 1; i <= n; ++i) s = float(double(s) + at(j, i) * at(j, i));
            if (s > best) {
                best = s;
                *ifirst = j;
            }
        }
    }
    std::fill(placed.begin(), placed.end(), 0);
    ord[0] = *ifirst;
    placed[*ifirst] = 1;
    for (int p = 2; p <= n; ++p) {
        const int prev = ord[p - 2];
        float best = 0.0f;
        int choice = 0;
        for (int j = 1; j <= n; ++j) {
            if (placed[j]) continue;
            if (choice == 0) choice = j;
            if (std::fabs(at(prev, j)) > double(best)) {
                best = float(std::fabs(at(prev, j)));
                choice = j;
            }
        }
        placed[choice] = 1;
        ord[p - 1] = choice;
    }
}

// ifirst = 0 (row sums and chain) or 1 (the chain alone), on a symmetric
// or a non-symmetric matrix.
template <bool symmetric, std::int32_t first>
void BM_ordr(benchmark::State& st)
{
    const int n = int(st.range(0));
    std::vector<double> r = correlations(n, 1, symmetric);
    std::vector<std::int32_t> ord(n);
    for (auto _ : st) {
        std::int32_t ifirst = first, nn = n;
        ordr_(r.data(), ord.data(), &nn, &ifirst);
        benchmark::DoNotOptimize(ord.data());
    }
}

template <bool symmetric>
void BM_ordr_plain(benchmark::State& st)
{
    const int n = int(st.range(0));
    std::vector<double> r = correlations(n, 1, symmetric);
    std::vector<std::int32_t> ord(n);
    for (auto _ : st) {
        std::int32_t ifirst = 0;
        vorlan::arrange::ordr(vorlan::MatrixView(r.data(), n), ord.data(), &ifirst, Path::plain);
        benchmark::DoNotOptimize(ord.data());
    }
}

template <bool symmetric>
void BM_ordr_stated(benchmark::State& st)
{
    const int n = int(st.range(0));
    std::vector<double> r = correlations(n, 1, symmetric);
    std::vector<std::int32_t> ord(n);
    std::vector<char> placed(n + 1);
    for (auto _ : st) {
        std::int32_t ifirst = 0;
        ordr_stated(r.data(), ord.data(), n, &ifirst, placed);
        benchmark::DoNotOptimize(ord.data());
    }
}

// Rearranging by a random permutation; each pass rearranges the previous
// result again, which costs the same.
template <int path>
void BM_rrdr(benchmark::State& st)
{
    const int n = int(st.range(0));
    std::vector<double> r = correlations(n, 2);
    std::vector<std::int32_t> ord = shuffled(n, 3);
    for (auto _ : st) {
        vorlan::MatrixView view(r.data(), n);
        vorlan::IndexVector o(ord.data());
        if (path == 0) {
            std::int32_t nn = n;
            rrdr_(r.data(), ord.data(), &nn, &nn);
        } else if (path == 1) {
            vorlan::arrange::rrdr(view, o, n, Path::plain);
        } else {
            vorlan::arrange::rrdr_in_place(view, o, n);
        }
        benchmark::ClobberMemory();
    }
}

// Reflecting every variable once.
void BM_rflt(benchmark::State& st)
{
    const int n = int(st.range(0));
    std::vector<double> r = correlations(n, 4);
    std::vector<std::int32_t> list = shuffled(n, 5);
    for (auto _ : st) {
        std::int32_t nn = n;
        rflt_(r.data(), list.data(), &nn, &nn);
        benchmark::ClobberMemory();
    }
}

// The same as written: r(j, v) negated into both triangles, one entry at a
// time.
void BM_rflt_stated(benchmark::State& st)
{
    const int n = int(st.range(0));
    std::vector<double> r = correlations(n, 4);
    std::vector<std::int32_t> list = shuffled(n, 5);
    for (auto _ : st) {
        for (std::int32_t v : list)
            for (int j = 1; j <= n; ++j) {
                if (j == v) continue;
                const double x = -r[std::size_t(v - 1) * n + (j - 1)];
                r[std::size_t(v - 1) * n + (j - 1)] = x;
                r[std::size_t(j - 1) * n + (v - 1)] = x;
            }
        benchmark::ClobberMemory();
    }
}

}  // namespace

#define ARRANGE_SIZES ->Arg(200)->Arg(1000)->Arg(1600)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_ordr<true, 0>)->Name("BM_ordr")ARRANGE_SIZES;
BENCHMARK(BM_ordr<true, 1>)->Name("BM_ordr_chain")ARRANGE_SIZES;
BENCHMARK(BM_ordr_plain<true>)->Name("BM_ordr_plain")ARRANGE_SIZES;
BENCHMARK(BM_ordr_stated<true>)->Name("BM_ordr_stated")ARRANGE_SIZES;
BENCHMARK(BM_ordr<false, 0>)->Name("BM_ordr_nonsym")ARRANGE_SIZES;
BENCHMARK(BM_ordr_plain<false>)->Name("BM_ordr_nonsym_plain")ARRANGE_SIZES;
BENCHMARK(BM_ordr_stated<false>)->Name("BM_ordr_nonsym_stated")ARRANGE_SIZES;
BENCHMARK(BM_rrdr<0>)->Name("BM_rrdr")ARRANGE_SIZES;
BENCHMARK(BM_rrdr<1>)->Name("BM_rrdr_plain")ARRANGE_SIZES;
BENCHMARK(BM_rrdr<2>)->Name("BM_rrdr_in_place")ARRANGE_SIZES;
BENCHMARK(BM_rflt)ARRANGE_SIZES;
BENCHMARK(BM_rflt_stated)ARRANGE_SIZES;
#undef ARRANGE_SIZES
