// rflt on any matrix and any list it accepts (repeats, nlist <= 0, n <= 0)
// against the reflection as stated, bit for bit (signed zeros and NaN
// payloads included), with guard zones around both arrays.
#include <bit>

#include "arrange/arrange.h"
#include "fuzz.h"
#include "vorlan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const vf::Fill fill(in);
    const int n = in.ConsumeIntegralInRange<int>(-2, 120);
    const int nlist = in.ConsumeIntegralInRange<int>(0, 15) == 0
                          ? in.ConsumeIntegralInRange<int>(-2, 0)
                          : in.ConsumeIntegralInRange<int>(0, 2 * std::max(n, 1));
    std::vector<std::int32_t> list(nlist > 0 ? std::size_t(nlist) : 0, 1);
    if (n > 0)
        for (auto& v : list) v = in.ConsumeIntegralInRange<std::int32_t>(1, n);
    vf::Entries entries(in, fill.mask, fill.special);
    const std::vector<double> input = vf::matrix(entries, n, fill.shape, fill.unit);

    // The reflection as stated: each listed v in turn, column v's
    // off-diagonal entries flipped in the sign bit and copied to row v.
    std::vector<double> want = input;
    if (n > 0) {
        for (const std::int32_t v : list) {
            for (int j = 1; j <= n; ++j) {
                if (j == v) continue;
                double& c = want[std::size_t(v - 1) * n + (j - 1)];
                c = std::bit_cast<double>(std::bit_cast<std::uint64_t>(c) ^ (1ULL << 63));
                want[std::size_t(j - 1) * n + (v - 1)] = c;
            }
        }
    }

    const double gd = vf::guard_double();
    vf::Guarded<std::int32_t> vars(list, vf::guard_int);
    vf::Guarded<double> internal(input, gd), exported(input, gd);
    vorlan::arrange::rflt(vorlan::MatrixView(internal.data(), n), vorlan::IndexVector(vars.data()),
                          nlist);
    const std::int32_t nlist32 = nlist, n32 = n;
    rflt_(exported.data(), vars.data(), &nlist32, &n32);

    internal.check("rflt");
    exported.check("rflt_");
    vars.check("rflt list");
    vf::same("rflt list changed", vars, list);
    vf::same("rflt vs reference", internal, want);
    vf::same("rflt_ vs reference", exported, want);
    return 0;
}
