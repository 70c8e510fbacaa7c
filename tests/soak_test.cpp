// Soak: 16 threads call random routines on random orders up to 600 for a
// fixed time (VORLAN_SOAK_SECONDS, default 60) and hold every result to
// the plain loop. Meanwhile the resident memory is sampled once a second;
// the highest value of the last minute (the last half of a shorter run)
// may not exceed that of the first by more than the allowance below, which
// a leak of even a small scratch vector per call would.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <thread>

#include "arrange/arrange.h"
#include "model/model.h"
#include "profile/profile.h"
#include "testing.h"
#include "vorlan.h"

namespace {

using Clock = std::chrono::steady_clock;

double resident_mib()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int seconds()
{
    const char* s = std::getenv("VORLAN_SOAK_SECONDS");
    return s ? std::max(4, std::atoi(s)) : 60;
}

// Orders spread over 1..600 on a log scale, so that small and large both
// come up often.
int order(vt::Values& v)
{
    std::uniform_real_distribution<double> u(0.0, std::log(600.0));
    return std::min(600, int(std::exp(u(v.rng()))));
}

std::vector<std::int32_t> runs(vt::Values& v, int ni)
{
    std::vector<std::int32_t> first, last;
    for (int f = 1; f <= ni;) {
        const int l = std::min(ni, f + v.integer(0, 20));
        first.push_back(f);
        last.push_back(l);
        f = l + 1;
    }
    first.insert(first.end(), last.begin(), last.end());
    return first;
}

// One call of a random routine through its exported entry, checked against
// the plain loop; returns whether they agree.
bool one_call(vt::Values& v)
{
    const int n = order(v);
    switch (v.integer(0, 4)) {
    case 0: {  // mimm_ and resid_ on consecutive groups
        const int ni = std::max(1, n - n / 8);
        const std::vector<std::int32_t> ind = runs(v, ni);
        const std::int32_t nf = std::int32_t(ind.size() / 2), ni32 = ni;
        const std::int32_t niter = v.integer(-1, 12);
        vt::Matrix a = v.matrix(ni + nf);
        vt::Matrix b = a;
        std::vector<double> alpha_a(nf), omega_a(nf), alpha_b(nf), omega_b(nf);
        mimm_(a.data(), ind.data(), &ni32, &nf, &niter, alpha_a.data(), omega_a.data());
        const vorlan::MatrixView vb(b.data(), ni + nf);
        const vorlan::GroupTable groups(ind.data(), nf);
        vorlan::model::mimm(vb, groups, ni, niter, alpha_b.data(), omega_b.data(),
                            vorlan::model::Path::plain);
        resid_(a.data(), ind.data(), &ni32, &nf);
        vorlan::model::resid(vb, groups, ni, vorlan::model::Path::plain);
        return vt::same_values(a.a, b.a) && vt::same_values(alpha_a, alpha_b) &&
               vt::same_values(omega_a, omega_b);
    }
    case 1: {  // ordr_
        vt::Matrix r = v.matrix(n, v.integer(0, 1) == 1);
        std::vector<std::int32_t> a(n), b(n);
        std::int32_t first_a = v.integer(0, 1) ? v.integer(1, n) : 0, first_b = first_a;
        const std::int32_t n32 = n;
        ordr_(r.data(), a.data(), &n32, &first_a);
        vorlan::arrange::ordr(vorlan::MatrixView(r.data(), n), b.data(), &first_b,
                              vorlan::arrange::Path::plain);
        return a == b && first_a == first_b;
    }
    case 2: {  // rrdr_
        vt::Matrix a = v.matrix(n, true);
        vt::Matrix b = a;
        const std::int32_t nord = v.integer(0, n), n32 = n;
        std::vector<std::int32_t> ord(std::max(1, int(nord)));
        for (auto& o : ord) o = v.integer(1, n);
        rrdr_(a.data(), ord.data(), &nord, &n32);
        vorlan::arrange::rrdr(vorlan::MatrixView(b.data(), n), vorlan::IndexVector(ord.data()),
                              nord, vorlan::arrange::Path::plain);
        return vt::same_bits(a.a, b.a);
    }
    case 3: {  // rflt_, against the reflection written out
        vt::Matrix a = v.matrix(n, true);
        vt::Matrix b = a;
        const std::int32_t nlist = v.integer(0, 8), n32 = n;
        std::vector<std::int32_t> list(std::max(1, int(nlist)));
        for (auto& l : list) l = v.integer(1, n);
        rflt_(a.data(), list.data(), &nlist, &n32);
        for (int m = 0; m < nlist; ++m)
            for (int j = 1; j <= n; ++j)
                if (j != list[m]) b(list[m], j) = b(j, list[m]) = -b(j, list[m]);
        return vt::same_bits(a.a, b.a);
    }
    default: {  // prop_
        vt::Matrix a = v.matrix(n);
        vt::Matrix b = a;
        const std::int32_t mode = v.integer(0, 1), n32 = n;
        const std::int32_t powers[] = {0, 200, 50, -100, 33, 150};
        const std::int32_t ipow = powers[v.integer(0, 5)];
        prop_(a.data(), nullptr, &n32, &mode, &ipow);
        vorlan::profile::prop(vorlan::MatrixView(b.data(), n), mode, ipow,
                              vorlan::profile::Kernel::plain);
        return vt::same_bits(a.a, b.a);
    }
    }
}

TEST(Soak, SixteenThreadsAgreeWithThePlainLoopsWithoutGrowing)
{
    // Large blocks always straight from the system and back, so that the
    // resident size follows what is in use rather than the allocator's
    // moving threshold.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    constexpr int threads = 16;
    const int total = seconds();
    const auto start = Clock::now(), stop = start + std::chrono::seconds(total);
    std::atomic<long> calls{0}, mismatches{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            vt::Values v(7000 + t, 0.02);
            while (Clock::now() < stop) {
                if (!one_call(v)) mismatches.fetch_add(1);
                calls.fetch_add(1);
            }
        });
    }
    std::vector<double> rss;  // one sample a second
    while (Clock::now() < stop) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        rss.push_back(resident_mib());
    }
    for (auto& th : pool) th.join();

    const std::size_t window = std::min<std::size_t>(60, rss.size() / 2);
    const double first = std::accumulate(rss.begin(), rss.begin() + window, 0.0) / window;
    const double last = std::accumulate(rss.end() - window, rss.end(), 0.0) / window;
    std::printf("soak: %ld calls in %d s on %d threads, %ld mismatches; resident memory "
                "%.1f MiB on average in the first %zu s, %.1f MiB in the last %zu s\n",
                calls.load(), total, threads, mismatches.load(), first, window, last, window);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(calls.load(), threads);
    EXPECT_LE(last, first * 1.10 + 8.0) << "resident memory grew";
}

}  // namespace
