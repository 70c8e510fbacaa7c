// rrdr on any matrix of order 0..160 and any order vector it accepts
// (permutations, repeats, orders shorter than the matrix, nord <= 0): the
// fast path, the plain loop, the path without heap memory and the exported
// entry, all to the last bit, with guard zones around every array.
#include "arrange/arrange.h"
#include "fuzz.h"
#include "vorlan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const vf::Fill fill(in);
    const int n = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 40)
                                   : in.ConsumeIntegralInRange<int>(0, 160);
    const int nord = in.ConsumeIntegralInRange<int>(0, 15) == 0
                         ? in.ConsumeIntegralInRange<int>(-2, 0)
                         : in.ConsumeIntegralInRange<int>(0, n);
    std::vector<std::int32_t> ord(nord > 0 ? std::size_t(nord) : 0);
    if (n > 0) {
        if (in.ConsumeBool()) {
            // A permutation of n, cut to nord: a shuffle by the input.
            std::vector<std::int32_t> perm(n);
            for (int k = 0; k < n; ++k) perm[k] = k + 1;
            for (int k = n - 1; k > 0; --k) std::swap(perm[k], perm[in.ConsumeIntegralInRange<int>(0, k)]);
            std::copy(perm.begin(), perm.begin() + ord.size(), ord.begin());
        } else {
            for (auto& o : ord) o = in.ConsumeIntegralInRange<std::int32_t>(1, n);
        }
    }
    vf::Entries entries(in, fill.mask, fill.special);
    const std::vector<double> input = vf::matrix(entries, n, fill.shape, fill.unit);

    const double gd = vf::guard_double();
    vf::Guarded<std::int32_t> order(ord, vf::guard_int);
    vf::Guarded<double> plain(input, gd), fast(input, gd), in_place(input, gd), exported(input, gd);
    const vorlan::IndexVector v(order.data());
    using vorlan::arrange::Path;
    vorlan::arrange::rrdr(vorlan::MatrixView(plain.data(), n), v, nord, Path::plain);
    vorlan::arrange::rrdr(vorlan::MatrixView(fast.data(), n), v, nord, Path::fast);
    vorlan::arrange::rrdr_in_place(vorlan::MatrixView(in_place.data(), n), v, nord);
    const std::int32_t nord32 = nord, n32 = n;
    rrdr_(exported.data(), order.data(), &nord32, &n32);

    for (auto* g : {&plain, &fast, &in_place, &exported}) g->check("rrdr");
    order.check("rrdr ord");
    vf::same("rrdr ord changed", order, ord);
    vf::same("rrdr fast vs plain", fast, plain.values());
    vf::same("rrdr in place vs plain", in_place, plain.values());
    vf::same("rrdr_ vs plain", exported, plain.values());
    // Outside the leading block nothing changes.
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            if (i > nord || j > nord) {
                const std::size_t k = std::size_t(j - 1) * n + (i - 1);
                vf::same("rrdr wrote outside the block", plain.data() + k, input.data() + k, 1);
            }
    return 0;
}
