// prop on any matrix of order 0..130 with any mode and power: every kernel
// this machine runs, the path without heap memory, the AVX-512 kernel on
// emulated instructions where the build has it, and the exported entry
// against the plain loop, to the last bit, with guard zones around the
// matrix. The exported entry's spare argument points into a guard zone, so
// that a read of it is caught.
#include <climits>

#include "fuzz.h"
#include "profile/profile.h"
#include "vorlan.h"

#ifdef VORLAN_FUZZ_AVX512_EMULATED
#include "avx512_emulated.h"
#endif

namespace {

using vorlan::profile::Kernel;

// Every kernel the library names; those this machine cannot run are
// skipped. A new kernel goes here once it exists.
constexpr Kernel kernels[] = {Kernel::automatic, Kernel::unbuffered, Kernel::sse2,
                              Kernel::avx,       Kernel::avx512,     Kernel::portable,
                              Kernel::neon};

std::int32_t power(FuzzedDataProvider& in)
{
    static constexpr std::int32_t special[] = {0,   100, 200, 50,      -100,     33, 150, -50,
                                               1,   -1,  300, -200,    INT32_MIN, INT32_MAX,
                                               101, 99,  5,   1000000, -33};
    if (in.ConsumeBool()) return in.ConsumeIntegral<std::int32_t>();
    return special[in.ConsumeIntegralInRange<std::size_t>(0, std::size(special) - 1)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const vf::Fill fill(in);
    const int n = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 50)
                                   : in.ConsumeIntegralInRange<int>(0, 130);
    const std::int32_t mode = in.ConsumeIntegralInRange<int>(0, 7) == 0
                                  ? in.ConsumeIntegral<std::int32_t>()
                                  : in.ConsumeIntegralInRange<std::int32_t>(0, 1);
    const std::int32_t ipow = power(in);
    const bool null_spare = in.ConsumeBool();
    vf::Entries entries(in, fill.mask, fill.special);
    const std::vector<double> input = vf::matrix(entries, n, fill.shape, fill.unit);

    const double gd = vf::guard_double();
    vf::Guarded<double> want(input, gd);
    vorlan::profile::prop(vorlan::MatrixView(want.data(), n), mode, ipow, Kernel::plain);
    want.check("prop plain");
    const std::vector<double> expected = want.values();

    for (const Kernel k : kernels) {
        if (!vorlan::profile::supported(k)) continue;
        vf::Guarded<double> got(input, gd);
        vorlan::profile::prop(vorlan::MatrixView(got.data(), n), mode, ipow, k);
        got.check("prop kernel");
        char what[64];
        std::snprintf(what, sizeof what, "prop kernel %d vs plain", int(k));
        vf::same(what, got, expected);
    }

#ifdef VORLAN_FUZZ_AVX512_EMULATED
    {
        vf::Guarded<double> got(input, gd);
        vorlan::profile::detail::prop_packed(vorlan::MatrixView(got.data(), n), mode, ipow,
                                             avx512_emulated());
        got.check("prop avx512 emulated");
        vf::same("prop avx512 emulated vs plain", got, expected);
    }
#endif

    vf::Guarded<double> exported(input, gd);
    const std::int32_t n32 = n;
    const void* spare = null_spare ? nullptr : static_cast<const void*>(exported.data() - 1);
    prop_(exported.data(), spare, &n32, &mode, &ipow);
    exported.check("prop_");
    vf::same("prop_ vs plain", exported, expected);
    return 0;
}
