// ordr on any matrix of order 1..300 (symmetric, mirrored magnitudes with
// either sign, or every entry its own) and any valid ifirst: both paths and
// the exported entry against the chain as stated, with guard zones. The
// matrix is only read, and the order is always a permutation.
#include <cmath>

#include "arrange/arrange.h"
#include "fuzz.h"
#include "vorlan.h"

namespace {

// The chain as stated, one candidate after the other in ascending index;
// the lowest unplaced variable when nothing beats 0.
std::vector<std::int32_t> reference(const std::vector<double>& r, int n, std::int32_t& ifirst)
{
    auto at = [&](int i, int j) { return r[std::size_t(j - 1) * n + (i - 1)]; };
    if (ifirst == 0) {
        float best = 0.0f;
        ifirst = 1;
        for (int j = 1; j <= n; ++j) {
            float s = 0.0f;
            for (int i = 1; i <= n; ++i) s = float(double(s) + at(j, i) * at(j, i));
            if (s > best) {
                best = s;
                ifirst = j;
            }
        }
    }
    std::vector<bool> placed(n + 1, false);
    std::vector<std::int32_t> ord{ifirst};
    placed[ifirst] = true;
    while (int(ord.size()) < n) {
        const int prev = ord.back();
        float best = 0.0f;
        int choice = 0;
        for (int j = 1; j <= n; ++j) {
            if (placed[j]) continue;
            if (choice == 0) choice = j;
            const double a = std::fabs(at(prev, j));
            if (a > double(best)) {
                best = float(a);
                choice = j;
            }
        }
        // The lowest unplaced variable stays the choice unless one beat 0.
        ord.push_back(choice);
        placed[choice] = true;
    }
    return ord;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const vf::Fill fill(in);
    const int n = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(1, 40)
                                   : in.ConsumeIntegralInRange<int>(-2, 300);
    const std::int32_t given = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<int>(1, std::max(n, 1));
    vf::Entries entries(in, fill.mask, fill.special);
    const std::vector<double> input = vf::matrix(entries, n, fill.shape, fill.unit);

    const double gd = vf::guard_double();
    const std::size_t len = n > 0 ? std::size_t(n) : 0;
    vf::Guarded<double> r(input, gd);
    vf::Guarded<std::int32_t> plain(len, vf::guard_int), fast(len, vf::guard_int),
        exported(len, vf::guard_int);
    vf::Guarded<std::int32_t> first_p(1, vf::guard_int), first_f(1, vf::guard_int),
        first_e(1, vf::guard_int);
    first_p.data()[0] = first_f.data()[0] = first_e.data()[0] = given;

    const vorlan::MatrixView view(r.data(), n);
    vorlan::arrange::ordr(view, plain.data(), first_p.data(), vorlan::arrange::Path::plain);
    vorlan::arrange::ordr(view, fast.data(), first_f.data(), vorlan::arrange::Path::fast);
    const std::int32_t n32 = n;
    ordr_(r.data(), exported.data(), &n32, first_e.data());

    for (auto* g : {&plain, &fast, &exported, &first_p, &first_f, &first_e}) g->check("ordr");
    r.check("ordr r");
    vf::same("ordr wrote r", r, input);
    if (n < 1) {
        // Nothing read or written, ifirst included.
        vf::same("ordr_ changed ifirst with n < 1", first_e.data(), &given, 1);
        return 0;
    }
    std::int32_t want_first = given;
    const std::vector<std::int32_t> want = reference(input, n, want_first);
    vf::same("ordr plain vs reference", plain, want);
    vf::same("ordr fast vs reference", fast, want);
    vf::same("ordr_ vs reference", exported, want);
    for (auto* f : {&first_p, &first_f, &first_e})
        vf::same("ordr ifirst vs reference", f->data(), &want_first, 1);
    return 0;
}
