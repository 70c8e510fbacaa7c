// The command's model: groups in any order, reverse-keyed items and items
// in no group must give the routines' own results on the hand-arranged
// matrix, mapped back to the items.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/model.h"
#include "options/groups.h"
#include "read/input.h"
#include "vorlan.h"

namespace vorlan::analysis {
namespace {

Matrix harman24() { return read_input(VORLAN_SOURCE_DIR "/examples/data/harman24.csv", InputKind::cor); }

// The first N items of M.
Matrix leading(const Matrix& m, std::size_t n)
{
    Matrix out = m;
    const std::size_t all = m.names.size();
    out.names.resize(n);
    out.r.assign(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) out.r[j * n + i] = m.r[j * all + i];
    return out;
}

// The routines called directly on the items ARRANGED (0-based input
// positions) with those in FLIP negated, groups of the given SIZES in turn.
struct Direct {
    std::vector<double> r, alpha, omega;
    std::size_t ni, nf;
    double at(std::size_t i, std::size_t j) const { return r[j * (ni + nf) + i]; }
};

Direct direct(const Matrix& m, const std::vector<std::size_t>& arranged, const std::vector<bool>& flip,
              const std::vector<std::int32_t>& sizes, int niter)
{
    const std::size_t n = m.names.size(), ni = arranged.size(), nf = sizes.size(), order = ni + nf;
    Direct d{std::vector<double>(order * order, 0.0), std::vector<double>(nf), std::vector<double>(nf), ni, nf};
    for (std::size_t v = 0; v < ni; ++v)
        for (std::size_t u = 0; u < ni; ++u) {
            const double x = m.r[arranged[v] * n + arranged[u]];
            d.r[v * order + u] = (u != v && flip[u] != flip[v]) ? -x : x;
        }
    std::vector<std::int32_t> ind(2 * nf);
    std::int32_t last = 0;
    for (std::size_t g = 0; g < nf; ++g) {
        ind[g] = last + 1;
        last += sizes[g];
        ind[nf + g] = last;
    }
    const std::int32_t ni32 = static_cast<std::int32_t>(ni), nf32 = static_cast<std::int32_t>(nf), it = niter;
    mimm_(d.r.data(), ind.data(), &ni32, &nf32, &it, d.alpha.data(), d.omega.data());
    resid_(d.r.data(), ind.data(), &ni32, &nf32);
    return d;
}

// Every result of MD equals the direct call's, to the bit.
void expect_same(const Model& md, const Direct& d)
{
    ASSERT_EQ(md.ni(), d.ni);
    ASSERT_EQ(md.nf(), d.nf);
    EXPECT_EQ(md.alpha, d.alpha);
    EXPECT_EQ(md.omega, d.omega);
    for (std::size_t g = 0; g < d.nf; ++g) {
        for (std::size_t h = 0; h < d.nf; ++h) EXPECT_EQ(md.composite(g, h), d.at(d.ni + g, d.ni + h));
        for (std::size_t u = 0; u < d.ni; ++u) EXPECT_EQ(md.loading(u, g), d.at(u, d.ni + g));
    }
    for (std::size_t v = 0; v < d.ni; ++v)
        for (std::size_t u = 0; u < d.ni; ++u) EXPECT_EQ(md.residual(u, v), d.at(u, v)) << u << ", " << v;
}

TEST(Model, GroupsInAnyOrderWithReversedItemsAreArrangedIntoRuns)
{
    const Matrix m = harman24();
    const ItemNames items(m.names);
    // Verbal first, spatial split around it with Cubes reverse-keyed, and
    // items 10-24 left out.
    const std::vector<Group> groups = parse_groups("verbal=9,5-8,spatial=4,-Cubes,1,3", items);
    const Model md = run_model(m.r, m.names.size(), groups, 10, true, true);
    EXPECT_EQ(md.item, (std::vector<std::size_t>{8, 4, 5, 6, 7, 3, 1, 0, 2}));
    EXPECT_EQ(md.first, (std::vector<std::size_t>{0, 5, 9}));
    EXPECT_EQ(md.ungrouped.size(), 15u);
    EXPECT_EQ(md.ungrouped.front(), 9u);
    const std::vector<bool> flip = {false, false, false, false, false, false, true, false, false};
    EXPECT_EQ(md.reversed, flip);
    expect_same(md, direct(m, md.item, flip, {5, 4}, 10));
    // The reflected item loads negatively on its own composite, as the
    // reversed item should.
    EXPECT_LT(md.loading(6, 1), 0);
    // The kept block is the matrix the model saw: reflected, unit diagonal.
    EXPECT_EQ(md.analysed[6 * 9 + 7], -m.r[1 * 24 + 0]);
    EXPECT_EQ(md.analysed[6 * 9 + 6], 1.0);
}

// The faults of the old example host: "1-5,6-9" on 10 items read past the
// residuals' table, "6-10,1-5" gave other residuals than "1-5,6-10".
TEST(Model, GroupTablesForResidualsAreAlwaysValid)
{
    const Matrix m = leading(harman24(), 10);
    const ItemNames items(m.names);
    const Model part = run_model(m.r, m.names.size(), parse_groups("1-5,6-9", items), 10, true, false);
    EXPECT_EQ(part.ungrouped, (std::vector<std::size_t>{9}));
    expect_same(part, direct(m, {0, 1, 2, 3, 4, 5, 6, 7, 8}, std::vector<bool>(9), {5, 4}, 10));

    const Model ab = run_model(m.r, m.names.size(), parse_groups("1-5,6-10", items), 10, true, false);
    const Model ba = run_model(m.r, m.names.size(), parse_groups("6-10,1-5", items), 10, true, false);
    EXPECT_EQ(ab.alpha[0], ba.alpha[1]);
    EXPECT_EQ(ab.omega[1], ba.omega[0]);
    for (std::size_t i = 0; i < 10; ++i)
        for (std::size_t j = 0; j < 10; ++j) {
            // Item i is model item i in ab and (i + 5) % 10 in ba.
            const double x = ab.residual(i, j), y = ba.residual((i + 5) % 10, (j + 5) % 10);
            EXPECT_NEAR(x, y, 1e-15) << i << ", " << j;
        }
}

TEST(Model, NoIterationsStillGiveOmega)
{
    const Matrix m = harman24();
    const ItemNames items(m.names);
    const Model md = run_model(m.r, m.names.size(), parse_groups("@" VORLAN_SOURCE_DIR "/examples/data/harman24.groups", items), 0,
                               true, false);
    EXPECT_EQ(md.nf(), 5u);
    EXPECT_TRUE(md.ungrouped.empty());
    for (double c : md.communality) EXPECT_EQ(c, 1.0);
    // Omega from the unit diagonal, not the routine's placeholder 1; the
    // composites are the observed ones.
    for (double w : md.omega) EXPECT_TRUE(w > 0 && w < 1) << w;
    for (std::size_t g = 0; g < md.nf(); ++g)
        for (std::size_t h = 0; h < md.nf(); ++h) EXPECT_EQ(md.composite(g, h), md.composite_observed(g, h));
}

// Groups that share items have no model, but each its alpha: the routine's
// on the group alone, the same bits as in a model of disjoint groups.
TEST(Model, GroupsThatShareItemsKeepTheirAlphas)
{
    const Matrix m = harman24();
    const ItemNames items(m.names);
    const std::size_t n = m.names.size();
    const std::vector<Group> disjoint = parse_groups("@" VORLAN_SOURCE_DIR "/examples/data/harman24.groups", items);
    const Model md = run_model(m.r, n, disjoint, 10, false, false);
    const Model alone = group_alphas(m.r, n, disjoint, false);
    EXPECT_FALSE(alone.fitted);
    for (std::size_t g = 0; g < md.nf(); ++g) {
        EXPECT_EQ(alone.alpha[g], md.alpha[g]) << g;
        EXPECT_TRUE(std::isnan(alone.omega[g]));
    }
    // Overlapping and reversed: each group's alpha is that of its own model;
    // a shared item is in each of its groups' runs, and the kept block
    // holds it twice.
    const std::vector<Group> shared = parse_groups("a=1-6,b=5-9,c=-9,10-13", items);
    const Model both = group_alphas(m.r, n, shared, true);
    EXPECT_EQ(both.item.size(), 16u);
    EXPECT_EQ(both.first, (std::vector<std::size_t>{0, 6, 11, 16}));
    EXPECT_EQ(both.ungrouped.size(), 11u);
    EXPECT_TRUE(both.r.empty() && both.communality.empty() && both.composites_observed.empty());
    ASSERT_EQ(both.analysed.size(), 16u * 16u);
    EXPECT_EQ(both.analysed[4 * 16 + 6], 1.0);  // item 5 as a's fifth and b's first
    EXPECT_EQ(both.analysed[15 * 16 + 11], -m.r[12 * n + 8]);  // c's -9 against its 13
    for (std::size_t g = 0; g < shared.size(); ++g) {
        const Model own = run_model(m.r, n, {shared[g]}, 0, false, false);
        EXPECT_EQ(both.alpha[g], own.alpha[0]) << g;
    }
}

}  // namespace
}  // namespace vorlan::analysis
