// Lambda 2, var_r and the one-factor model as functions of a matrix, and
// the item analysis's figures without each item against the same figures
// of the smaller group computed afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "items/items.h"
#include "stats/coefficients.h"

using namespace vorlan::analysis;

namespace {

// The matrix l l' + diag(u), column-major.
std::vector<double> model_matrix(const std::vector<double>& l, const std::vector<double>& u)
{
    const std::size_t k = l.size();
    std::vector<double> v(k * k);
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = 0; i < k; ++i) v[j * k + i] = l[i] * l[j] + (i == j ? u[i] : 0.0);
    return v;
}

std::vector<double> without(const std::vector<double>& a, std::size_t k, std::size_t i)
{
    std::vector<double> out;
    for (std::size_t c = 0; c < k; ++c)
        for (std::size_t r = 0; r < k; ++r)
            if (r != i && c != i) out.push_back(a[c * k + r]);
    return out;
}

// Six items that no one factor fits exactly: a population one-factor
// matrix with two pairs' covariances moved.
std::vector<double> misfit()
{
    std::vector<double> v = model_matrix({0.8, 0.7, 0.6, 0.5, 0.65, 0.4}, {0.36, 0.51, 0.64, 0.75, 0.5775, 0.84});
    v[1 * 6 + 0] = v[0 * 6 + 1] = 0.66;
    v[5 * 6 + 3] = v[3 * 6 + 5] = 0.05;
    return v;
}

}  // namespace

TEST(Coefficients, LambdaTwoAndVarianceOfCorrelations)
{
    // Covariances of three items: lambda 2 from its formula by hand.
    const std::vector<double> v = {4, 2, 1, 2, 9, 3, 1, 3, 1};
    const double total = 4 + 9 + 1 + 2 * (2 + 1 + 3), off = 2 * (4 + 1 + 9);
    EXPECT_NEAR(lambda2(v.data(), 3), (total - 14 + std::sqrt(1.5 * off)) / total, 1e-15);
    // var_r: the sample variance of the three correlations 1/3, 1/2, 1.
    const double r[] = {2 / 6.0, 1 / 2.0, 3 / 3.0};
    const double mean = (r[0] + r[1] + r[2]) / 3;
    double ss = 0;
    for (double x : r) ss += (x - mean) * (x - mean);
    EXPECT_NEAR(var_r(v.data(), 3), ss / 2, 1e-15);
    EXPECT_TRUE(std::isnan(var_r(v.data(), 2)) && std::isnan(lambda2(v.data(), 1)));
}

TEST(Coefficients, OneFactorRecoversItsModel)
{
    struct Case {
        const char* what;
        std::vector<double> l, u;
        double scale;  // the matrix times this: loadings scale by its root, omega not
    };
    const std::vector<Case> cases = {
        {"three items, exactly", {0.8, 0.7, 0.6}, {0.36, 0.51, 0.64}, 1},
        {"five items", {0.8, 0.7, 0.6, 0.5, 0.4}, {0.36, 0.51, 0.64, 0.75, 0.84}, 1},
        {"five items, in other units", {0.8, 0.7, 0.6, 0.5, 0.4}, {0.36, 0.51, 0.64, 0.75, 0.84}, 250},
        {"a negative loading", {0.8, -0.7, 0.6, 0.5}, {0.36, 0.51, 0.64, 0.75}, 1},
        {"twelve unequal items", {2, 1.5, 1.2, 0.3, 0.9, 1.1, 0.7, 1.8, 0.5, 1.0, 1.3, 0.8},
         {1, 2, 0.5, 1, 1.5, 0.7, 0.9, 1.2, 0.4, 2.5, 1, 0.6}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t k = c.l.size();
        std::vector<double> v = model_matrix(c.l, c.u);
        for (double& x : v) x *= c.scale;
        const OneFactor f = one_factor(v.data(), k, 500);
        ASSERT_TRUE(f.fitted);
        EXPECT_FALSE(f.heywood);
        double sum = 0, unique = 0, h = 0;
        for (std::size_t i = 0; i < k; ++i) {
            sum += c.l[i];
            unique += c.u[i];
            const double s2 = c.l[i] * c.l[i] / (c.l[i] * c.l[i] + c.u[i]);
            h += s2 / (1 - s2);
            EXPECT_NEAR(f.loading[i], c.l[i] * std::sqrt(c.scale), 1e-9 * std::sqrt(c.scale));
            EXPECT_NEAR(f.unique[i], c.u[i] * c.scale, 1e-9 * c.scale);
        }
        EXPECT_NEAR(f.omega_total, sum * sum / (sum * sum + unique), 1e-12);
        EXPECT_NEAR(f.coefficient_h, 1 / (1 + 1 / h), 1e-12);
        EXPECT_NEAR(omega_total(v.data(), k), f.omega_total, 0);
        // The model fits: chisq 0, cfi 1, rmsea 0, srmr 0; df k(k+1)/2 - 2k.
        EXPECT_EQ(f.df, k * (k + 1) / 2.0 - 2.0 * k);
        EXPECT_NEAR(f.chisq, 0, 1e-8);
        EXPECT_NEAR(f.cfi, 1, 1e-10);
        EXPECT_NEAR(f.rmsea, 0, 1e-5);
        EXPECT_NEAR(f.srmr, 0, 1e-9);
    }
}

TEST(Coefficients, OneFactorWithoutAProperSolution)
{
    // Three items whose exact solution has a loading above the item's sd.
    const std::vector<double> heywood = {1, 0.9, 0.9, 0.9, 1, 0.5, 0.9, 0.5, 1};
    const OneFactor h = one_factor(heywood.data(), 3, 100);
    ASSERT_TRUE(h.fitted);
    EXPECT_TRUE(h.heywood);
    EXPECT_NEAR(h.unique[0], 1 - 0.81 / 0.5, 1e-15);
    EXPECT_TRUE(std::isnan(h.coefficient_h));
    EXPECT_TRUE(std::isfinite(h.omega_total));
    // One item against the other three: no convergence, no figure.
    const std::vector<double> mixed = {1, 0.5, 0.3, 0.2, 0.5, 1, 0.25, -0.1, 0.3, 0.25, 1, -0.4, 0.2, -0.1, -0.4, 1};
    const OneFactor m = one_factor(mixed.data(), 4, 120);
    EXPECT_FALSE(m.fitted);
    EXPECT_TRUE(std::isnan(m.omega_total) && std::isnan(m.chisq) && m.loading.empty());
    // Two items identify no model.
    EXPECT_FALSE(one_factor(heywood.data(), 2, 100).fitted);
}

TEST(Coefficients, FitOfAModelThatMisfits)
{
    const std::vector<double> v = misfit();
    const OneFactor f = one_factor(v.data(), 6, 400);
    ASSERT_TRUE(f.fitted);
    EXPECT_GT(f.chisq, 10);
    EXPECT_EQ(f.df, 9);
    EXPECT_LT(f.cfi, 1);
    EXPECT_GT(f.rmsea, 0);
    // chisq is n times the minimum: twice the respondents, twice the chisq.
    EXPECT_NEAR(one_factor(v.data(), 6, 800).chisq, 2 * f.chisq, 1e-9 * f.chisq);
    // A warm start from elsewhere ends at the same minimum.
    OneFactor start;
    start.loading.assign(6, 0.5);
    start.unique.assign(6, 0.5);
    EXPECT_NEAR(one_factor(v.data(), 6, 400, &start).omega_total, f.omega_total, 1e-11);
}

TEST(Coefficients, FiguresWithoutEachItemAreThoseOfTheSmallerGroup)
{
    const std::size_t k = 6;
    const std::vector<double> cov = misfit();
    std::vector<double> r(k * k);
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = 0; i < k; ++i) r[j * k + i] = cov[j * k + i] / std::sqrt(cov[i * k + i] * cov[j * k + j]);
    const std::int64_t n = 400;
    const GroupStatistics g = analyse_group({k, r.data(), cov.data(), n});
    for (std::size_t i = 0; i < k; ++i) {
        SCOPED_TRACE(i);
        const std::vector<double> rr = without(r, k, i), rc = without(cov, k, i);
        const GroupStatistics s = analyse_group({k - 1, rr.data(), rc.data(), n});
        const ItemStatistics& it = g.items[i];
        EXPECT_NEAR(it.g6_if_deleted, s.g6, 1e-13);
        EXPECT_NEAR(it.average_r_if_deleted, s.average_r, 1e-14);
        EXPECT_NEAR(it.signal_noise_if_deleted, s.signal_noise, 1e-12);
        EXPECT_NEAR(it.alpha_se_if_deleted, s.alpha_se, 1e-14);
        EXPECT_NEAR(it.var_r_if_deleted, s.var_r, 1e-14);
        EXPECT_EQ(it.median_r_if_deleted, s.median_r);
        EXPECT_NEAR(it.lambda2_if_deleted, s.lambda2, 1e-14);
        EXPECT_NEAR(it.omega_total_if_deleted, s.omega_total, 1e-10);
        // r_cor: the item's column of R with the smcs on the diagonal.
        double column = 0, total = 0;
        for (std::size_t a = 0; a < k; ++a) {
            column += a == i ? g.smc[i] : r[i * k + a];
            for (std::size_t b = 0; b < k; ++b) total += a == b ? g.smc[a] : r[b * k + a];
        }
        EXPECT_NEAR(it.r_cor, column / std::sqrt(total), 1e-14);
    }
    // The one-factor model takes the covariances with divisor n: its
    // loadings are those of cov * (n - 1) / n.
    std::vector<double> scaled = cov;
    for (double& x : scaled) x *= (n - 1.0) / n;
    const OneFactor f = one_factor(scaled.data(), k, n);
    for (std::size_t i = 0; i < k; ++i) EXPECT_EQ(g.items[i].loading_1f, f.loading[i]);
    EXPECT_EQ(g.fit.chisq, f.chisq);
    EXPECT_EQ(g.omega_total, f.omega_total);
}
