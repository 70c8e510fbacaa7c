#include "model/model.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "util/errors.h"
#include "util/quote.h"
#include "vorlan.h"

namespace vorlan::analysis {

namespace {

// Orders and counts cross the library's interface as int32.
std::int32_t i32(std::size_t n, const char* what)
{
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw DataError(fmt::format("too many {} ({})", what, n));
    return static_cast<std::int32_t>(n);
}

}  // namespace

void check_matrix(const std::vector<std::string>& names, const std::vector<double>& r, const std::string& file,
                  bool gaps)
{
    // The groups and item references look items up by name: each must be unique.
    const std::size_t n = names.size();
    if (n == 0) throw DataError(fmt::format("{}: no items", file));
    std::unordered_map<std::string_view, std::size_t> seen;
    for (std::size_t i = 0; i < n; ++i)
        if (const auto [at, fresh] = seen.emplace(names[i], i); !fresh)
            throw DataError(fmt::format("{}: repeated item name {} (items {} and {})", file, in_quotes(names[i]),
                                        at->second + 1, i + 1));
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(r[j * n + i]) && !(gaps && std::isnan(r[j * n + i]) && i != j))
                throw DataError(fmt::format("{}: the entry of {} and {} is not a finite number", file,
                                            in_quotes(names[i]), in_quotes(names[j])));
    for (std::size_t i = 0; i < n; ++i)
        if (!(r[i * n + i] > 0))
            throw DataError(fmt::format("{}: item {} has no variance (diagonal {})", file, in_quotes(names[i]),
                                        r[i * n + i]));
}

namespace {

// The runs of MD: each group's items in the order listed, then the items in no group.
void arrange(Model& md, std::size_t n, const std::vector<Group>& groups)
{
    std::vector<bool> grouped(n, false);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        md.first.push_back(md.item.size());
        for (std::size_t k = 0; k < groups[g].items.size(); ++k) {
            md.item.push_back(groups[g].items[k]);
            md.reversed.push_back(groups[g].reversed[k]);
            md.group_of.push_back(g);
            grouped[groups[g].items[k]] = true;
        }
    }
    md.first.push_back(md.item.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!grouped[i]) md.ungrouped.push_back(i);
}

}  // namespace

Model group_alphas(const std::vector<double>& r, std::size_t n, const std::vector<Group>& groups,
                   bool keep_analysed)
{
    Model md;
    md.fitted = false;
    arrange(md, n, groups);
    const std::size_t ni = md.ni(), nf = groups.size();
    md.alpha.assign(nf, 0.0);
    md.omega.assign(nf, std::numeric_limits<double>::quiet_NaN());
    // The item block in group order, reverse-keyed items reflected (a
    // change of sign, exact, as rflt_ makes it).
    const auto entry = [&](std::size_t u, std::size_t v) {
        const double x = r[md.item[v] * n + md.item[u]];
        return md.reversed[u] != md.reversed[v] ? -x : x;
    };
    if (keep_analysed) {
        md.analysed.resize(ni * ni);
        for (std::size_t v = 0; v < ni; ++v)
            for (std::size_t u = 0; u < ni; ++u) md.analysed[v * ni + u] = entry(u, v);
    }
    // Each group alone: its block and one composite, no iteration.
    for (std::size_t g = 0; g < nf; ++g) {
        const std::size_t lo = md.first[g], k = md.first[g + 1] - lo, order = k + 1;
        std::vector<double> one(order * order, 0.0);
        for (std::size_t v = 0; v < k; ++v)
            for (std::size_t u = 0; u < k; ++u) one[v * order + u] = entry(lo + u, lo + v);
        const std::int32_t k32 = i32(k, "items"), one32 = 1, none = -1;
        const std::int32_t ind[2] = {1, k32};
        double alpha = 0, omega = 0;
        mimm_(one.data(), ind, &k32, &one32, &none, &alpha, &omega);
        md.alpha[g] = alpha;
    }
    return md;
}

Model run_model(const std::vector<double>& input, std::size_t n, const std::vector<Group>& groups, int niter,
                bool residuals, bool keep_analysed)
{
    Model md;
    md.niter = niter;
    arrange(md, n, groups);

    const std::size_t ni = md.item.size(), nf = groups.size(), order = ni + nf;
    const std::int32_t ni32 = i32(ni, "items"), nf32 = i32(nf, "groups"), order32 = i32(order, "items");

    // The grouped items in group order: the leading ni x ni block of a copy
    // of the input, rearranged, becomes the item block of the extended matrix.
    md.r.assign(order * order, 0.0);
    {
        std::vector<double> work = input;
        std::vector<std::int32_t> ord(ni);
        for (std::size_t u = 0; u < ni; ++u) ord[u] = static_cast<std::int32_t>(md.item[u] + 1);
        const std::int32_t n32 = i32(n, "items");
        rrdr_(work.data(), ord.data(), &ni32, &n32);
        for (std::size_t v = 0; v < ni; ++v)
            for (std::size_t u = 0; u < ni; ++u) md.r[v * order + u] = work[v * n + u];
    }
    // Reverse-keyed items are reflected before the model; the composite rows
    // and columns are still empty and are ignored by the model on entry.
    std::vector<std::int32_t> flip;
    for (std::size_t u = 0; u < ni; ++u)
        if (md.reversed[u]) flip.push_back(static_cast<std::int32_t>(u + 1));
    const std::int32_t nflip = i32(flip.size(), "items");
    rflt_(md.r.data(), flip.data(), &nflip, &order32);
    if (keep_analysed) {
        md.analysed.resize(ni * ni);
        for (std::size_t v = 0; v < ni; ++v)
            for (std::size_t u = 0; u < ni; ++u) md.analysed[v * ni + u] = md.r[v * order + u];
    }

    // Each group is the run first[g]+1 .. first[g+1] (1-based): consecutive,
    // non-empty, ascending and covering every model item, as the residuals
    // need.
    std::vector<std::int32_t> ind(2 * nf);
    for (std::size_t g = 0; g < nf; ++g) {
        ind[g] = static_cast<std::int32_t>(md.first[g] + 1);
        ind[nf + g] = static_cast<std::int32_t>(md.first[g + 1]);
    }
    md.alpha.assign(nf, 0.0);
    md.omega.assign(nf, 0.0);
    // The model without iteration gives the observed composites: the
    // correlations of the unit-weighted sums. A negative count asks the
    // routine for omega with the diagonal as given, so that omega is a
    // number at zero iterations too.
    const std::int32_t none = -1;
    const auto observed = [&](const std::vector<double>& r) {
        md.composites_observed.resize(nf * nf);
        for (std::size_t h = 0; h < nf; ++h)
            for (std::size_t g = 0; g < nf; ++g) md.composites_observed[h * nf + g] = r[(ni + h) * order + ni + g];
    };
    if (niter > 0) {
        std::vector<double> plain = md.r;
        std::vector<double> alpha(nf), omega(nf);
        mimm_(plain.data(), ind.data(), &ni32, &nf32, &none, alpha.data(), omega.data());
        observed(plain);
        const std::int32_t iter32 = niter;
        mimm_(md.r.data(), ind.data(), &ni32, &nf32, &iter32, md.alpha.data(), md.omega.data());
    } else {
        mimm_(md.r.data(), ind.data(), &ni32, &nf32, &none, md.alpha.data(), md.omega.data());
        observed(md.r);
    }
    md.communality.resize(ni);
    for (std::size_t u = 0; u < ni; ++u) md.communality[u] = md.r[u * order + u];
    if (residuals) {
        resid_(md.r.data(), ind.data(), &ni32, &nf32);
        md.has_residuals = true;
    }
    return md;
}

std::vector<std::size_t> chained_order(const std::vector<double>& r, std::size_t n, std::size_t first)
{
    const std::int32_t n32 = i32(n, "variables");
    std::vector<std::int32_t> ord(n);
    std::int32_t ifirst = first == std::string::npos ? 0 : static_cast<std::int32_t>(first + 1);
    ordr_(r.data(), ord.data(), &n32, &ifirst);
    std::vector<std::size_t> out(n);
    for (std::size_t p = 0; p < n; ++p) out[p] = static_cast<std::size_t>(ord[p] - 1);
    return out;
}

std::vector<double> rearranged(const std::vector<double>& r, std::size_t n,
                               const std::vector<std::size_t>& order)
{
    std::vector<double> out = r;
    std::vector<std::int32_t> ord(order.size());
    for (std::size_t p = 0; p < order.size(); ++p) ord[p] = static_cast<std::int32_t>(order[p] + 1);
    const std::int32_t n32 = i32(n, "variables"), nord = i32(order.size(), "variables");
    rrdr_(out.data(), ord.data(), &nord, &n32);
    return out;
}

void reflect(std::vector<double>& r, std::size_t n, const std::vector<std::size_t>& list)
{
    std::vector<std::int32_t> l(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) l[k] = static_cast<std::int32_t>(list[k] + 1);
    const std::int32_t n32 = i32(n, "variables"), nl = i32(l.size(), "variables");
    rflt_(r.data(), l.data(), &nl, &n32);
}

void proportionality(std::vector<double>& r, std::size_t n, bool whole, std::int32_t ipow)
{
    const std::int32_t n32 = i32(n, "variables"), mode = whole ? 1 : 0;
    prop_(r.data(), nullptr, &n32, &mode, &ipow);
    // Two variables without their own entries have empty profiles: what the
    // routine leaves there is rounding remainders (0 for some correlations,
    // NaN for others), not a coefficient.
    if (!whole && n == 2) r[1] = r[2] = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace vorlan::analysis
