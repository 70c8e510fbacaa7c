// The measurement model: worked cases, the cases where its arithmetic
// turns non-finite, and the column-order loops held to the row-order ones.
#include <cmath>
#include <limits>
#include <vector>

#include "model/model.h"
#include "testing.h"

namespace {

using vorlan::GroupTable;
using vorlan::MatrixView;
using vorlan::model::Path;

const double nan = std::numeric_limits<double>::quiet_NaN();

// A model problem: ni items, groups as (first, last) pairs, the extended
// matrix of order ni + nf with the item block filled in.
struct Problem {
    int ni, nf;
    std::vector<std::int32_t> ind;
    vt::Matrix r;
    std::vector<double> alpha, omega;

    Problem(int items, std::vector<std::pair<int, int>> groups)
        : ni(items), nf(int(groups.size())), ind(2 * groups.size()), r(items + nf, 0.0),
          alpha(nf, nan), omega(nf, nan)
    {
        for (int g = 0; g < nf; ++g) {
            ind[g] = groups[g].first;
            ind[nf + g] = groups[g].second;
        }
        for (int i = 1; i <= ni; ++i) r(i, i) = 1.0;
    }
    void set(int i, int j, double v) { r(i, j) = r(j, i) = v; }
    MatrixView view() { return MatrixView(r.data(), ni + nf); }
    GroupTable groups() const { return GroupTable(ind.data(), nf); }
    void mimm(int niter, Path path = Path::fast)
    {
        vorlan::model::mimm(view(), groups(), ni, niter, alpha.data(), omega.data(), path);
    }
    void resid(Path path = Path::fast) { vorlan::model::resid(view(), groups(), ni, path); }
};

// Two items correlated 0.5, one group, one communality pass: the case that
// exercises every step once.
TEST(Model, WorkedCaseTwoItems)
{
    Problem p(2, {{1, 2}});
    p.set(1, 2, 0.5);
    p.mimm(1);

    const double loading = 0x1.94c5835b4b6a6p-1;   // 1.25 / single(sqrt(2.5))
    const double variance = 0x1.ffffff2fa98d2p-1;  // (2.5 / sd) / sd, just below 1
    EXPECT_TRUE(vt::same_bits(p.alpha[0], 0x1.555556p-1));  // single(2/3)
    EXPECT_TRUE(vt::same_bits(p.omega[0], 0x1.89d89ep-1));  // single(10/13)
    EXPECT_TRUE(vt::same_bits(p.r.a, {0.75, 0.5, loading,  //
                                      0.5, 0.75, loading,  //
                                      loading, loading, variance}));

    p.resid();
    const double residual = -0x1.fffff7dc9f848p-4;  // 0.5 - loading * variance * loading
    EXPECT_TRUE(vt::same_bits(p.r.a, {0.0, residual, loading,  //
                                      residual, 0.0, loading,  //
                                      loading, loading, variance}));
}

// What a group's alpha and omega come to in the corner cases, and whether
// its items' diagonal entries are iterated.
struct GroupCase {
    const char* name;
    int ni;
    std::vector<std::pair<int, int>> groups;
    double r12;  // item 1 with item 2 (other items uncorrelated)
    int niter;
    std::vector<double> alpha, omega;
    std::vector<double> diagonal;  // item diagonal on return
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class GroupCases : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupCases, AlphaOmegaAndDiagonal)
{
    const GroupCase& c = GetParam();
    Problem p(c.ni, c.groups);
    p.set(1, 2, c.r12);
    p.mimm(c.niter);
    EXPECT_TRUE(vt::same_values(p.alpha, c.alpha));
    EXPECT_TRUE(vt::same_values(p.omega, c.omega));
    std::vector<double> diagonal;
    for (int i = 1; i <= c.ni; ++i) diagonal.push_back(p.r(i, i));
    EXPECT_TRUE(vt::same_bits(diagonal, c.diagonal));
}

// Two items at 0.5 give alpha single(2/3); without a pass their loadings
// are 1.5/sqrt(3) and omega single(6/7), after one the worked case's
// single(10/13). A single item has alpha 1, loading 1 and omega 1, and its
// diagonal 1 survives the pass (1*1/1). Items at -0.5 give alpha -2: no
// pass, loadings 0.5, omega 0.4. An empty group sums to 0.0: alpha
// is NaN for no items and -0.0 for a negative count, its variance 0 makes
// the composite NaN and the omega 0/0 unless niter is 0.
INSTANTIATE_TEST_SUITE_P(
    Model, GroupCases,
    ::testing::Values(
        GroupCase{"no_iteration_omega_one", 2, {{1, 2}}, 0.5, 0,
                  {0x1.555556p-1}, {1.0}, {1.0, 1.0}},
        GroupCase{"negative_niter_keeps_diagonal", 2, {{1, 2}}, 0.5, -1,
                  {0x1.555556p-1}, {0x1.b6db7p-1}, {1.0, 1.0}},
        GroupCase{"one_pass", 2, {{1, 2}}, 0.5, 1,
                  {0x1.555556p-1}, {0x1.89d89ep-1}, {0.75, 0.75}},
        GroupCase{"single_item_groups", 2, {{1, 1}, {2, 2}}, 0.5, 3,
                  {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}},
        GroupCase{"negative_alpha_not_iterated", 3, {{1, 2}, {3, 3}}, -0.5, 2,
                  {-2.0, 1.0}, {0x1.99999ap-2, 1.0}, {1.0, 1.0, 1.0}},
        GroupCase{"empty_group", 2, {{1, 2}, {2, 1}}, 0.5, 1,
                  {0x1.555556p-1, nan}, {0x1.89d89ep-1, nan}, {0.75, 0.75}},
        GroupCase{"empty_group_niter_zero", 2, {{2, 1}}, 0.5, 0, {nan}, {1.0}, {1.0, 1.0}},
        GroupCase{"reversed_by_two", 3, {{3, 1}}, 0.5, 5, {-0.0}, {nan}, {1.0, 1.0, 1.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Model, EmptyGroupMakesItsCompositeNaN)
{
    Problem p(3, {{1, 3}, {2, 1}});
    p.set(1, 2, 0.5);
    p.mimm(1);
    for (int l = 1; l <= 5; ++l) {
        EXPECT_TRUE(std::isnan(p.r(l, 5))) << l;
        EXPECT_TRUE(std::isnan(p.r(5, l))) << l;
    }
    EXPECT_TRUE(std::isfinite(p.r(1, 4)));
}

TEST(Model, NoGroupsWritesNothing)
{
    Problem p(3, {});
    p.set(1, 2, 0.5);
    const std::vector<double> before = p.r.a;
    p.mimm(2);
    EXPECT_TRUE(vt::same_bits(p.r.a, before));
}

// Composite rows and columns on entry, and the item block's lower triangle
// for the residuals, are never read.
TEST(Model, IgnoredEntriesHaveNoEffect)
{
    vt::Values v(7);
    Problem clean(6, {{1, 3}, {4, 6}});
    for (int i = 1; i <= 6; ++i)
        for (int j = i + 1; j <= 6; ++j) clean.set(i, j, v.next() * 0.9);
    Problem dirty = clean;
    for (int j = 1; j <= 8; ++j)
        for (int f = 7; f <= 8; ++f) dirty.r(f, j) = dirty.r(j, f) = vt::from_bits(0x7ff4dead00000000 + j);
    clean.mimm(2);
    dirty.mimm(2);
    EXPECT_TRUE(vt::same_bits(dirty.r.a, clean.r.a));
    EXPECT_TRUE(vt::same_bits(dirty.alpha, clean.alpha));
    EXPECT_TRUE(vt::same_bits(dirty.omega, clean.omega));

    for (int i = 2; i <= 6; ++i)
        for (int j = 1; j < i; ++j) dirty.r(i, j) = -7.0 * i + j;
    clean.resid();
    dirty.resid();
    EXPECT_TRUE(vt::same_bits(dirty.r.a, clean.r.a));
}

TEST(Model, ResidualsTouchOnlyTheItemBlock)
{
    vt::Values v(11);
    Problem p(5, {{1, 2}, {3, 5}});
    for (int i = 1; i <= 5; ++i)
        for (int j = i + 1; j <= 5; ++j) p.set(i, j, v.next());
    p.mimm(1);
    const vt::Matrix before = p.r;
    p.resid();
    for (int j = 1; j <= 7; ++j)
        for (int i = 1; i <= 7; ++i) {
            if (i <= 5 && j <= 5) continue;
            EXPECT_TRUE(vt::same_bits(p.r(i, j), before(i, j))) << i << "," << j;
        }
    // Items 1 and 3 sit in different groups: the composite correlation is
    // the off-diagonal entry, taken with item 3's composite as the row.
    const double x = (before(3, 7) * before(7, 6)) * before(6, 1);
    EXPECT_TRUE(vt::same_bits(p.r(1, 3), before(1, 3) - x));
    EXPECT_TRUE(vt::same_bits(p.r(3, 1), p.r(1, 3)));
    EXPECT_TRUE(vt::same_bits(p.r(4, 4), 0.0));
}

TEST(Model, SingleItemResidualIsZero)
{
    Problem p(1, {{1, 1}});
    p.r(1, 1) = 0.8;
    p.mimm(1);
    p.resid();
    EXPECT_TRUE(vt::same_bits(p.r(1, 1), 0.0));
}

// Random group tables: overlapping, unordered, empty and single-item groups
// for the model; consecutive runs for the residuals. Matrices hold NaN,
// infinities, signed zeros and negative variances; the composite block
// starts as garbage. The column-order loops must give the row-order bits.
// (Where two NaNs meet in one addition, which one survives is up to the
// instruction the compiler picks, so NaNs match NaNs here.)
TEST(Model, FastPathsEqualPlainLoops)
{
    vt::Values v(2024);
    for (int trial = 0; trial < 400; ++trial) {
        const int ni = v.integer(1, 40);
        const bool consecutive = trial % 2 == 0;
        std::vector<std::pair<int, int>> groups;
        if (consecutive) {
            for (int first = 1; first <= ni;) {
                const int last = std::min(ni, first + v.integer(0, 6));
                groups.push_back({first, last});
                first = last + 1;
            }
        } else {
            const int nf = v.integer(1, 6);
            for (int g = 0; g < nf; ++g) groups.push_back({v.integer(1, ni), v.integer(1, ni)});
        }
        Problem a(ni, groups);
        for (int j = 1; j <= a.ni + a.nf; ++j)
            for (int i = 1; i <= a.ni + a.nf; ++i) a.r(i, j) = v.next();
        for (int i = 1; i <= ni; ++i) a.r(i, i) = trial % 5 == 0 ? v.next() : 1.0;
        Problem b = a;
        const int niter = v.integer(-1, 20);
        a.mimm(niter, Path::fast);
        b.mimm(niter, Path::plain);
        ASSERT_TRUE(vt::same_values(a.r.a, b.r.a)) << "trial " << trial;
        ASSERT_TRUE(vt::same_values(a.alpha, b.alpha)) << "trial " << trial;
        ASSERT_TRUE(vt::same_values(a.omega, b.omega)) << "trial " << trial;
        if (consecutive) {
            a.resid(Path::fast);
            b.resid(Path::plain);
            ASSERT_TRUE(vt::same_values(a.r.a, b.r.a)) << "trial " << trial;
        }
    }
}

// Orders past the residual tile, so that tiles meet off the diagonal.
TEST(Model, FastPathsEqualPlainLoopsLarge)
{
    vt::Values v(99, 0.001);
    for (int ni : {63, 64, 65, 200}) {
        std::vector<std::pair<int, int>> groups;
        for (int first = 1; first <= ni; first += 17) groups.push_back({first, std::min(ni, first + 16)});
        Problem a(ni, groups);
        for (int i = 1; i <= ni; ++i)
            for (int j = i + 1; j <= ni; ++j) a.set(i, j, v.next());
        Problem b = a;
        a.mimm(3, Path::fast);
        b.mimm(3, Path::plain);
        ASSERT_TRUE(vt::same_values(a.r.a, b.r.a)) << ni;
        a.resid(Path::fast);
        b.resid(Path::plain);
        ASSERT_TRUE(vt::same_values(a.r.a, b.r.a)) << ni;
    }
}

}  // namespace
