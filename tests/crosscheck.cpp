// Random cases through the loaded library, every output written as the
// bits of its values: one build's listing must equal another's (x86-64
// Linux against Windows and against aarch64, here) line for line.
//
//   vorlan_crosscheck LIBRARY SEED COUNT > listing
//
// Built with VORLAN_CROSSCHECK_LINKED, the routines are linked in instead
// of loaded (the WebAssembly build, run under Node).
//
// The cases come from the Mersenne twister's raw output, which the C++
// standard fixes, so every platform draws the same ones. Lines of prop_
// at powers other than 1, 2, -1 and 0.5 start with "pow": there the last
// place belongs to the platform's pow.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vorlan.h"
#ifndef VORLAN_CROSSCHECK_LINKED
#include "loader.h"
#endif

namespace {

struct Draw {
    std::mt19937 rng;
    explicit Draw(std::uint32_t seed) : rng(seed) {}

    std::uint32_t bits() { return rng(); }
    int integer(int lo, int hi) { return lo + int(rng() % std::uint32_t(hi - lo + 1)); }
    // In [-1, 1) on a grid of 2^-23, with one value in 32 special.
    double value()
    {
        const std::uint32_t u = rng();
        if (u % 32 != 0) return double(std::int32_t(rng() >> 8) - (1 << 23)) * 0x1p-23;
        switch (u / 32 % 8) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return -std::numeric_limits<double>::quiet_NaN();
        case 2: return std::numeric_limits<double>::infinity();
        case 3: return -0.0;
        case 4: return 0.0;
        case 5: return double(float(0.1));
        case 6: return 0.7;
        default: return double(std::int32_t(rng())) * 0x1p-31;  // full 31-bit grid
        }
    }
    // Symmetric with unit diagonal, or every entry drawn.
    std::vector<double> matrix(int n, bool raw)
    {
        std::vector<double> r(std::size_t(n) * n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                if (raw) r[std::size_t(j) * n + i] = value();
                else if (i == j) r[std::size_t(j) * n + i] = 1.0;
                else if (i < j) r[std::size_t(j) * n + i] = r[std::size_t(i) * n + j] = value();
            }
        return r;
    }
};

void put(const char* tag, int k, const std::vector<double>& v)
{
    std::printf("%s %d", tag, k);
    for (double x : v) {
        std::uint64_t u;
        std::memcpy(&u, &x, sizeof u);
        std::printf(" %016" PRIx64, u);
    }
    std::printf("\n");
}

void put(const char* tag, int k, const std::vector<std::int32_t>& v)
{
    std::printf("%s %d", tag, k);
    for (std::int32_t x : v) std::printf(" %" PRId32, x);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LIBRARY SEED COUNT\n", argv[0]);
        return 2;
    }
#ifdef VORLAN_CROSSCHECK_LINKED
    // Built with the routines linked in (WebAssembly has no loader): the
    // LIBRARY argument is only a name.
    auto* mimm = &mimm_;
    auto* resid = &resid_;
    auto* ordr = &ordr_;
    auto* rrdr = &rrdr_;
    auto* rflt = &rflt_;
    auto* prop = &prop_;
#else
    vt::Module lib(argv[1]);
    if (!lib.loaded()) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], lib.error().c_str());
        return 1;
    }
    auto* mimm = lib.get<decltype(mimm_)>("mimm_");
    auto* resid = lib.get<decltype(resid_)>("resid_");
    auto* ordr = lib.get<decltype(ordr_)>("ordr_");
    auto* rrdr = lib.get<decltype(rrdr_)>("rrdr_");
    auto* rflt = lib.get<decltype(rflt_)>("rflt_");
    auto* prop = lib.get<decltype(prop_)>("prop_");
    if (!mimm || !resid || !ordr || !rrdr || !rflt || !prop) {
        std::fprintf(stderr, "%s lacks a routine\n", argv[1]);
        return 1;
    }
#endif
    Draw d(std::uint32_t(std::strtoul(argv[2], nullptr, 10)));
    const int count = std::atoi(argv[3]);
    const std::int32_t exact_powers[] = {0, 100, 200, -100, 50};

    for (int k = 0; k < count; ++k) {
        // The model and its residuals: consecutive groups covering the items.
        {
            const std::int32_t ni = d.integer(1, 40), niter = d.integer(0, 12);
            std::vector<std::int32_t> first, last;
            for (std::int32_t f = 1; f <= ni;) {
                const std::int32_t l = std::min(ni, f + d.integer(0, 7));
                first.push_back(f);
                last.push_back(l);
                f = l + 1;
            }
            const std::int32_t nf = std::int32_t(first.size()), n = ni + nf;
            std::vector<std::int32_t> ind = first;
            ind.insert(ind.end(), last.begin(), last.end());
            std::vector<double> r = d.matrix(n, false), alpha(nf), omega(nf);
            if (d.bits() % 4 == 0)
                for (std::int32_t i = 0; i < ni; ++i) r[std::size_t(i) * n + i] = d.value();
            mimm(r.data(), ind.data(), &ni, &nf, &niter, alpha.data(), omega.data());
            put("mimm", k, r);
            put("alpha", k, alpha);
            put("omega", k, omega);
            resid(r.data(), ind.data(), &ni, &nf);
            put("resid", k, r);
        }
        // Order, then rearrange by it and by a random order; reflect.
        {
            const std::int32_t n = d.integer(1, 60);
            std::vector<double> r = d.matrix(n, d.bits() % 2 == 0);
            std::vector<std::int32_t> ord(n);
            std::int32_t ifirst = d.bits() % 2 ? 0 : d.integer(1, n);
            ordr(r.data(), ord.data(), &n, &ifirst);
            ord.push_back(ifirst);
            put("ordr", k, ord);
            ord.pop_back();
            rrdr(r.data(), ord.data(), &n, &n);
            put("rrdr", k, r);
            const std::int32_t nord = d.integer(0, n);
            std::vector<std::int32_t> pick(std::max(nord, 1));
            for (auto& p : pick) p = d.integer(1, n);
            rrdr(r.data(), pick.data(), &nord, &n);
            put("rrdr2", k, r);
            const std::int32_t nlist = d.integer(0, 5);
            std::vector<std::int32_t> list(std::max(nlist, 1));
            for (auto& v : list) v = d.integer(1, n);
            rflt(r.data(), list.data(), &nlist, &n);
            put("rflt", k, r);
        }
        // Coefficients of proportionality, small orders and kernel sizes.
        {
            const std::int32_t n = d.bits() % 8 == 0 ? d.integer(40, 160) : d.integer(1, 48);
            const std::int32_t mode = d.integer(0, 1);
            const bool exact = d.bits() % 4 != 0;
            const std::int32_t ipow = exact ? exact_powers[d.integer(0, 4)] : d.integer(-300, 300);
            std::vector<double> r = d.matrix(n, false);
            prop(r.data(), nullptr, &n, &mode, &ipow);
            const bool powered = !(ipow == 0 || ipow == 100 || ipow == 200 || ipow == -100 ||
                                   ipow == 50);
            put(powered ? "pow" : "prop", k, r);
        }
    }
    return 0;
}
