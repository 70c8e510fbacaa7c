// resid on the matrix that mimm leaves, for groups that split the items
// into consecutive runs: the tiled loop against the row-by-row loop, and
// the exported entry, with guard zones around every array.
#include "fuzz.h"
#include "model/model.h"
#include "vorlan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const vf::Fill fill(in);
    const int ni = in.ConsumeIntegralInRange<int>(1, 160);
    const std::int32_t niter = in.ConsumeIntegralInRange<std::int32_t>(-1, 12);
    const int width = in.ConsumeIntegralInRange<int>(1, 40);  // largest group
    std::vector<std::int32_t> first, last;
    for (int f = 1; f <= ni;) {
        const int l = std::min(ni, f + in.ConsumeIntegralInRange<int>(0, width - 1));
        first.push_back(f);
        last.push_back(l);
        f = l + 1;
    }
    const int nf = int(first.size()), n = ni + nf;
    std::vector<std::int32_t> ind = first;
    ind.insert(ind.end(), last.begin(), last.end());

    vf::Entries entries(in, fill.mask, fill.special);
    std::vector<double> r = vf::matrix(entries, n, fill.shape, fill.unit);
    std::vector<double> alpha(nf), omega(nf);
    vorlan::model::mimm(vorlan::MatrixView(r.data(), n), vorlan::GroupTable(ind.data(), nf), ni,
                        niter, alpha.data(), omega.data(), vorlan::model::Path::plain);

    const double gd = vf::guard_double();
    vf::Guarded<std::int32_t> table(ind, vf::guard_int);
    vf::Guarded<double> plain(r, gd), fast(r, gd), exported(r, gd);
    const vorlan::GroupTable groups(table.data(), nf);
    vorlan::model::resid(vorlan::MatrixView(plain.data(), n), groups, ni,
                         vorlan::model::Path::plain);
    vorlan::model::resid(vorlan::MatrixView(fast.data(), n), groups, ni,
                         vorlan::model::Path::fast);
    const std::int32_t ni32 = ni, nf32 = nf;
    resid_(exported.data(), table.data(), &ni32, &nf32);

    for (auto* g : {&plain, &fast, &exported}) g->check("resid");
    table.check("resid ind");
    vf::same("resid ind changed", table, ind);
    vf::same("resid, fast vs plain", fast, plain.values(), vf::nan_any_in_sums());
    vf::same("resid_ vs fast", exported, fast.values());
    // Only the item block is written.
    for (int j = 1; j <= n; ++j)
        for (int i = ni + 1; i <= n; ++i) {
            const std::size_t row = std::size_t(j - 1) * n + (i - 1);
            const std::size_t col = std::size_t(i - 1) * n + (j - 1);
            vf::same("resid wrote a composite entry", fast.data() + row, r.data() + row, 1);
            vf::same("resid wrote a composite entry", fast.data() + col, r.data() + col, 1);
        }
    return 0;
}
