// The F quantile of alpha's interval, computed in plain double arithmetic,
// held to Boost.Math's in long double, and its exp and log to the C
// library's in long double.
#include "stats/fisher_f.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/fisher_f.hpp>

#include <cmath>
#include <random>

namespace vorlan::analysis {
namespace {

// Within 1e-13 of the quantile in long double over the degrees of freedom
// of Feldt's interval (n respondents, k items: n - 1 and (n - 1)(k - 1)),
// at its two probabilities and beyond, and at unequal or fractional ones.
TEST(FisherF, QuantileWithin1e13OfLongDouble)
{
    const double ns[] = {2, 3, 4, 5, 7, 10, 15, 30, 50, 100, 300, 1000, 10000, 100000, 1000000};
    const double ks[] = {2, 3, 4, 6, 10, 20, 50, 200};
    const double ps[] = {0.025, 0.975, 0.5, 0.001, 0.999, 1e-6};
    double worst = 0;
    const auto check = [&](double p, double d1, double d2) {
        const boost::math::fisher_f_distribution<long double> f(d1, d2);
        const long double want = boost::math::quantile(f, static_cast<long double>(p));
        const double got = fisher_f::quantile(p, d1, d2);
        const double error = static_cast<double>(std::fabs((got - want) / want));
        EXPECT_LE(error, 1e-13) << "p " << p << " d1 " << d1 << " d2 " << d2;
        worst = std::max(worst, error);
    };
    for (double n : ns)
        for (double k : ks)
            for (double p : ps) check(p, n - 1, (n - 1) * (k - 1));
    for (double d1 : {0.5, 1.0, 2.5, 7.0, 40.0, 333.0})
        for (double d2 : {0.5, 1.0, 3.0, 9.5, 60.0, 2000.0})
            for (double p : ps) check(p, d1, d2);
    std::printf("largest relative error %.2g\n", worst);
}

// The quantile's bits, as the method in docs/item-analysis.md gives them.
TEST(FisherF, QuantileBits)
{
    struct Case {
        double p, d1, d2, want;
    };
    const Case cases[] = {
        {0.975, 1, 1, 0x1.43e4fe53fec1bp+9},     {0.025, 1, 1, 0x1.94accaf4ebfedp-10},
        {0.975, 9, 36, 0x1.3f01de39a99bp+1},     {0.025, 9, 36, 0x1.2295e873af379p-2},
        {0.975, 144, 3312, 0x1.4032694b7e2fap+0}, {0.025, 144, 3312, 0x1.8edbf97ab6771p-1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fisher_f::quantile(c.p, c.d1, c.d2), c.want) << c.p << " " << c.d1 << " " << c.d2;
}

TEST(FisherF, QuantileEdges)
{
    EXPECT_EQ(fisher_f::quantile(0, 3, 4), 0);
    EXPECT_EQ(fisher_f::quantile(1, 3, 4), INFINITY);
    for (double bad : {-1.0, 0.0, std::nan("")}) {
        EXPECT_TRUE(std::isnan(fisher_f::quantile(0.5, bad, 4)));
        EXPECT_TRUE(std::isnan(fisher_f::quantile(0.5, 4, bad)));
        EXPECT_TRUE(std::isnan(fisher_f::quantile(bad == 0 ? 1.5 : bad, 4, 4)));
    }
}

// exp and log within two units in the last place of the long double result,
// over their whole range of normal results and near 0 and 1.
TEST(FisherF, ExpAndLogWithinTwoUlps)
{
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> wide(-708, 709), small(-1e-3, 1e-3), scale(-1020, 1020);
    for (int i = 0; i < 200000; ++i) {
        for (double x : {wide(gen), small(gen)}) {
            const long double want = std::exp(static_cast<long double>(x));
            const double got = fisher_f::exp(x);
            EXPECT_LE(std::fabs(got - want), std::ldexp(1.0, std::ilogb(static_cast<double>(want)) - 51))
                << std::hexfloat << x;
        }
        for (double y : {std::exp2(scale(gen)), 1 + small(gen)}) {
            const long double want = std::log(static_cast<long double>(y));
            const double got = fisher_f::log(y);
            EXPECT_LE(std::fabs(got - want), std::ldexp(1.0, std::ilogb(static_cast<double>(want)) - 51))
                << std::hexfloat << y;
        }
    }
    EXPECT_EQ(fisher_f::exp(0), 1);
    EXPECT_EQ(fisher_f::log(1), 0);
    EXPECT_EQ(fisher_f::exp(710), INFINITY);
    EXPECT_EQ(fisher_f::exp(-746), 0);
    EXPECT_EQ(fisher_f::log(0), -INFINITY);
    EXPECT_TRUE(std::isnan(fisher_f::log(-1)));
}

}  // namespace
}  // namespace vorlan::analysis
