// mimm on any group table it accepts (overlapping, unordered, empty and
// single-item groups, first items beyond ni, last items below 1) and any
// niter: the column-order sums against the row-order loop, and the exported
// entry against both, with guard zones around every array.
#include "fuzz.h"
#include "model/model.h"
#include "vorlan.h"

namespace {

using vorlan::model::Path;

// A first item: mostly within 1..ni, sometimes past it (an empty group).
std::int32_t first_item(FuzzedDataProvider& in, int ni)
{
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return in.ConsumeIntegralInRange<std::int32_t>(ni + 1, ni + 3);
    case 1: return INT32_MAX;
    default: return in.ConsumeIntegralInRange<std::int32_t>(1, ni);
    }
}

// A last item: mostly near first, sometimes before it or far below 1.
std::int32_t last_item(FuzzedDataProvider& in, int ni, std::int32_t first)
{
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: return INT32_MIN;
    case 1: return in.ConsumeIntegralInRange<std::int32_t>(-3, 0);
    case 2: return first > ni ? ni : first - 1;  // empty
    default: return in.ConsumeIntegralInRange<std::int32_t>(std::min(first, std::int32_t(ni)), ni);
    }
}

std::int32_t iterations(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return INT32_MIN;
    case 1: return in.ConsumeIntegralInRange<std::int32_t>(-3, -1);
    case 2: return 0;
    default: return in.ConsumeIntegralInRange<std::int32_t>(1, 30);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const vf::Fill fill(in);
    const int ni = in.ConsumeIntegralInRange<int>(1, 96);
    const int nf = in.ConsumeIntegralInRange<int>(0, 16);
    const std::int32_t niter = iterations(in);
    const bool runs = in.ConsumeBool();  // consecutive runs, as the residuals need
    std::vector<std::int32_t> ind(2 * std::size_t(nf));
    for (int g = 0, next = 1; g < nf; ++g) {
        if (runs && next <= ni) {
            ind[g] = next;
            ind[nf + g] = g == nf - 1 ? ni : in.ConsumeIntegralInRange<std::int32_t>(next, ni);
            next = ind[nf + g] + 1;
        } else {
            ind[g] = first_item(in, ni);
            ind[nf + g] = last_item(in, ni, ind[g]);
        }
    }
    const int n = ni + nf;
    vf::Entries entries(in, fill.mask, fill.special);
    const std::vector<double> input = vf::matrix(entries, n, fill.shape, fill.unit);

    const double gd = vf::guard_double();
    vf::Guarded<std::int32_t> table(ind, vf::guard_int);
    vf::Guarded<double> plain(input, gd), fast(input, gd), exported(input, gd);
    vf::Guarded<double> alpha_p(nf, gd), alpha_f(nf, gd), alpha_e(nf, gd);
    vf::Guarded<double> omega_p(nf, gd), omega_f(nf, gd), omega_e(nf, gd);
    const vorlan::GroupTable groups(table.data(), nf);

    vorlan::model::mimm(vorlan::MatrixView(plain.data(), n), groups, ni, niter, alpha_p.data(),
                        omega_p.data(), Path::plain);
    vorlan::model::mimm(vorlan::MatrixView(fast.data(), n), groups, ni, niter, alpha_f.data(),
                        omega_f.data(), Path::fast);
    const std::int32_t ni32 = ni, nf32 = nf;
    mimm_(exported.data(), table.data(), &ni32, &nf32, &niter, alpha_e.data(), omega_e.data());

    for (auto* g : {&plain, &fast, &exported, &alpha_p, &alpha_f, &alpha_e, &omega_p, &omega_f,
                    &omega_e})
        g->check("mimm");
    table.check("mimm ind");
    vf::same("mimm ind changed", table, ind);
    const bool nan_any = vf::nan_any_in_sums();
    vf::same("mimm r, fast vs plain", fast, plain.values(), nan_any);
    vf::same("mimm alpha, fast vs plain", alpha_f, alpha_p.values(), nan_any);
    vf::same("mimm omega, fast vs plain", omega_f, omega_p.values(), nan_any);
    vf::same("mimm_ r vs fast", exported, fast.values());
    vf::same("mimm_ alpha vs fast", alpha_e, alpha_f.values());
    vf::same("mimm_ omega vs fast", omega_e, omega_f.values());
    return 0;
}
