// Concurrent calls on distinct matrices: every thread must get the result
// that a lone call gives.
#include <thread>
#include <vector>

#include "testing.h"
#include "vorlan.h"

namespace {

// One model-and-residuals problem: its extended matrix and group table.
struct Job {
    std::vector<double> r;
    // The nf first item numbers of the groups, then their nf last ones, 1-based and inclusive.
    std::vector<std::int32_t> ind;
    std::int32_t ni, nf, niter;

    // Works on copies of r, so a job can be run again from the same input. All results are joined
    // into one vector, letting a single bitwise comparison cover them.
    std::vector<double> run() const
    {
        std::vector<double> out = r, alpha(nf), omega(nf);
        mimm_(out.data(), ind.data(), &ni, &nf, &niter, alpha.data(), omega.data());
        resid_(out.data(), ind.data(), &ni, &nf);
        out.insert(out.end(), alpha.begin(), alpha.end());
        out.insert(out.end(), omega.begin(), omega.end());

        // Order, rearrange and reflect the item correlations.
        std::vector<double> items = r;
        const std::int32_t n = ni + nf, two = 2, list[2] = {1, ni};
        std::vector<std::int32_t> ord(n);
        std::int32_t ifirst = 0;
        ordr_(items.data(), ord.data(), &n, &ifirst);
        rrdr_(items.data(), ord.data(), &n, &n);
        rflt_(items.data(), list, &two, &n);
        out.insert(out.end(), items.begin(), items.end());
        // The 32-bit indices convert to double exactly, so no difference is lost.
        out.insert(out.end(), ord.begin(), ord.end());

        // Proportionality coefficients, large enough for the vector kernel.
        std::vector<double> prof = r;
        // A niter of -1 gives mode 1 and ipow -50; 6 gives mode 0 and ipow 300.
        const std::int32_t mode = niter & 1, ipow = 50 * niter;
        prop_(prof.data(), nullptr, &n, &mode, &ipow);
        out.insert(out.end(), prof.begin(), prof.end());
        return out;
    }
};

Job make_job(std::uint32_t seed)
{
    vt::Values v(seed, 0.01);
    Job job;
    job.ni = v.integer(20, 120);
    std::vector<std::int32_t> first, last;
    // Splits items 1 to ni into adjacent groups of 1 to 16. With ni 20 and f 18, a draw of 7 is
    // cut to l = 20, and f = 21 ends the loop.
    for (int f = 1; f <= job.ni;) {
        const int l = std::min(job.ni, f + v.integer(0, 15));
        first.push_back(f);
        last.push_back(l);
        f = l + 1;
    }
    job.nf = std::int32_t(first.size());
    job.niter = v.integer(-1, 6);
    job.ind = first;
    job.ind.insert(job.ind.end(), last.begin(), last.end());
    vt::Matrix m = v.matrix(job.ni + job.nf);
    job.r = m.a;
    return job;
}

TEST(Threads, ConcurrentCallsOnDistinctMatricesAgree)
{
    constexpr int threads = 16, rounds = 20;
    std::vector<Job> jobs;
    std::vector<std::vector<double>> expected;
    // Reference results are computed before any thread starts, so they come from lone calls.
    for (int t = 0; t < threads; ++t) {
        jobs.push_back(make_job(1000 + t));
        expected.push_back(jobs.back().run());
    }
    // One counter per thread, sized up front, so the increments need no lock.
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it.
        pool.emplace_back([&, t] {
            for (int k = 0; k < rounds; ++k)
                if (!vt::same_bits(jobs[t].run(), expected[t])) ++mismatches[t];
        });
    }
    // Joining first makes the counters' final values visible here.
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
