// Proportionality coefficients: worked cases, the exact powers, and every
// kernel held bit for bit to the plain loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "profile/kernels.h"
#include "profile/packed.h"
#include "profile/profile.h"
#include "testing.h"
#include "vorlan.h"
#ifdef VORLAN_TEST_AVX512_EMULATED
#include "avx512_emulated.h"
#endif

namespace {

using vorlan::profile::Kernel;

constexpr double inf = std::numeric_limits<double>::infinity();

void call(vt::Matrix& m, int mode, int ipow)
{
    const int32_t n = m.n, md = mode, ip = ipow;
    prop_(m.data(), nullptr, &n, &md, &ip);
}

vt::Matrix worked()
{
    vt::Matrix m(3);
    for (int i = 1; i <= 3; ++i) m(i, i) = 1.0;
    m(1, 2) = m(2, 1) = 0.5;
    m(1, 3) = m(3, 1) = 0.25;
    m(2, 3) = m(3, 2) = -0.125;
    return m;
}

// n = 3, mode 0: each shortened profile keeps one entry, so the
// coefficients are exactly -1, -1 and +1 before the power.
TEST(Prop, WorkedCaseMode0)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int ipow;
        double r12, r13, r23;
    };
    for (const Case c : {Case{0, -1.0, -1.0, 1.0}, Case{100, -1.0, -1.0, 1.0},
                         Case{50, nan, nan, 1.0}, Case{200, 1.0, 1.0, 1.0},
                         Case{-100, -1.0, -1.0, 1.0}}) {
        SCOPED_TRACE(c.ipow);
        vt::Matrix m = worked();
        call(m, 0, c.ipow);
        const double want[3][3] = {{1.0, c.r12, c.r13}, {c.r12, 1.0, c.r23}, {c.r13, c.r23, 1.0}};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                if (std::isnan(want[i - 1][j - 1]))
                    EXPECT_TRUE(std::isnan(m(i, j))) << i << "," << j;
                else
                    EXPECT_TRUE(vt::same_bits(m(i, j), want[i - 1][j - 1])) << i << "," << j;
            }
    }
}

// Whole profiles of the same matrix: cosines worked by hand, rounded where
// the algorithm rounds.
TEST(Prop, WorkedCaseMode1)
{
    vt::Matrix m = worked();
    call(m, 1, 0);
    // rows 1 and 2: S = 1*0.5 + 0.5*1 + 0.25*(-0.125), norms 1.3125 and 1.265625
    const double s12 = 0.96875;
    const float q12 = std::sqrt(1.3125f * 1.265625f);
    EXPECT_TRUE(vt::same_bits(m(1, 2), s12 / q12));
    EXPECT_TRUE(vt::same_bits(m(2, 1), s12 / q12));
    // rows 2 and 3: S = 0.5*0.25 - 0.125 - 0.125 = -0.125, norms 1.265625 and 1.078125
    const float q23 = std::sqrt(1.265625f * 1.078125f);
    EXPECT_TRUE(vt::same_bits(m(2, 3), -0.125 / q23));
    // Any mode other than 0 uses whole profiles too.
    vt::Matrix other = worked();
    call(other, 7, 0);
    EXPECT_TRUE(vt::same_bits(other.a, m.a));
}

// The inner product reads the lower triangle, the sums of squares whole
// rows: an input whose triangles differ tells them apart.
TEST(Prop, TrianglesAndRows)
{
    vt::Matrix m(2);
    m(1, 1) = m(2, 2) = 1.0;
    m(1, 2) = 0.5;   // upper: only in row 1's sum of squares
    m(2, 1) = 0.25;  // lower: both factors of t = 1, 2 and row 2's sum
    call(m, 1, 0);
    // S = 1 * 0.25 + 0.25 * 1; rows: 1 + 0.25 and 0.0625 + 1
    const float q = std::sqrt(1.25f * 1.0625f);
    EXPECT_TRUE(vt::same_bits(m(1, 2), 0.5 / q));
    EXPECT_TRUE(vt::same_bits(m(2, 1), 0.5 / q));
}

TEST(Prop, SmallOrders)
{
    vt::Matrix one(1, 0.25);
    call(one, 0, 0);
    EXPECT_TRUE(vt::same_bits(one(1, 1), 1.0));

    // n = 0 asks for nothing and writes nothing.
    double sentinel = 0.75;
    const int32_t zero = 0, mode = 1, ipow = 0;
    prop_(&sentinel, nullptr, &zero, &mode, &ipow);
    EXPECT_EQ(sentinel, 0.75);

    // n = 2, mode 0: the removed terms are the whole profiles; with entries
    // exact in single precision S and both norms are exactly 0: 0/0.
    vt::Matrix two(2, 0.5);
    two(1, 1) = two(2, 2) = 1.0;
    call(two, 0, 0);
    EXPECT_TRUE(std::isnan(two(1, 2)));
    EXPECT_TRUE(std::isnan(two(2, 1)));
    EXPECT_TRUE(vt::same_bits(two(1, 1), 1.0));
    EXPECT_TRUE(vt::same_bits(two(2, 2), 1.0));
}

TEST(Prop, PowerInHundredths)
{
    EXPECT_EQ(vorlan::profile::power_of(0), 1.0f);
    EXPECT_EQ(vorlan::profile::power_of(100), 1.0f);
    EXPECT_EQ(vorlan::profile::power_of(50), 0.5f);
    EXPECT_EQ(vorlan::profile::power_of(-100), -1.0f);
    EXPECT_EQ(vorlan::profile::power_of(33), 0x1.51eb86p-2f);  // single(33 / 100)
    EXPECT_EQ(vorlan::profile::power_of(-7), -0x1.1eb852p-4f);  // single(-7 / 100)
}

// The powers 1, 2, -1 and 1/2 are computed directly; these arguments are
// ones where this machine's pow is one unit in the last place off.
TEST(Prop, ExactPowers)
{
    using vorlan::profile::raise;
    const double xs[] = {-0x1.679071809fcd6p+0, 0x1.e6bc2f50867f8p+0, 0x1.77a81b846605ep+1,
                         0x1.6a87db19bec4ep+1,  0x1.6d42556b707ecp+1, -0x1.fed6844344f29p+0,
                         0x1.30f059755a3ap-3,   0x1.09ffe29b692p+1,   0x1.bb27958998e04p+0,
                         -0.0,                  inf,                  -inf};
    for (const double x : xs) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(vt::same_bits(raise(x, 1.0f), x));
        EXPECT_TRUE(vt::same_bits(raise(x, 2.0f), x * x));
        EXPECT_TRUE(vt::same_bits(raise(x, -1.0f), 1.0 / x));
        EXPECT_TRUE(vt::same_bits(raise(x, 0.5f), std::sqrt(x)));
    }
    // Other powers follow pow, to its last place.
    EXPECT_NEAR(raise(2.0, 1.5f), std::sqrt(8.0), 1e-15);
    EXPECT_TRUE(vt::same_bits(raise(-2.0, 3.0f), -8.0));
    EXPECT_TRUE(std::isnan(raise(-2.0, 1.5f)));
}

// -infinity arises from a negative inner product over a zero norm: row 2's
// entries are too small for their squares to survive single precision.
// A power that is not a whole number gives NaN there, not pow's infinity.
TEST(Prop, NegativeInfinityQuotient)
{
    struct Case {
        int ipow;
        double want;  // NaN: any NaN
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case c : {Case{0, -inf}, Case{50, nan}, Case{150, nan}, Case{-50, nan},
                         Case{200, inf}, Case{300, -inf}, Case{-100, -0.0}, Case{-200, 0.0}}) {
        SCOPED_TRACE(c.ipow);
        vt::Matrix m(2);
        m(1, 1) = 1.0;
        m(1, 2) = m(2, 1) = -1e-30;
        m(2, 2) = 1e-30;
        call(m, 1, c.ipow);
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(m(1, 2))) << m(1, 2);
            EXPECT_TRUE(std::isnan(m(2, 1)));
        } else {
            EXPECT_TRUE(vt::same_bits(m(1, 2), c.want));
            EXPECT_TRUE(vt::same_bits(m(2, 1), c.want));
        }
    }
}

// Powers applied to the coefficients of one matrix: each exact power is
// the stated operation on the power-1 result, bit for bit.
TEST(Prop, PowersOfTheCoefficients)
{
    vt::Values values(7, 0.0);
    const vt::Matrix base = values.matrix(40);
    for (const int mode : {0, 1}) {
        vt::Matrix x = base;
        call(x, mode, 0);
        struct Case {
            int ipow;
            double (*op)(double);
        };
        for (const Case c : {Case{200, [](double v) { return v * v; }},
                             Case{-100, [](double v) { return 1.0 / v; }},
                             Case{50, [](double v) { return std::sqrt(v); }},
                             Case{100, [](double v) { return v; }}}) {
            SCOPED_TRACE(c.ipow);
            vt::Matrix m = base;
            call(m, mode, c.ipow);
            std::vector<double> want = x.a;
            for (int j = 1; j <= x.n; ++j)
                for (int i = 1; i <= x.n; ++i)
                    if (i != j) want[std::size_t(j - 1) * x.n + (i - 1)] = c.op(x(i, j));
            EXPECT_TRUE(vt::same_bits(m.a, want));
        }
    }
}

// One way of computing prop_, named for the failure messages.
struct Path {
    std::string name;
    std::function<void(vorlan::MatrixView, int mode, int ipow)> run;
};

Path kernel_path(const char* name, Kernel k)
{
    return {name, [k](vorlan::MatrixView r, int mode, int ipow) {
                vorlan::profile::prop(r, mode, ipow, k);
            }};
}

const std::pair<const char*, Kernel> vector_kernels[] = {
    {"sse2", Kernel::sse2}, {"avx", Kernel::avx}, {"avx512", Kernel::avx512},
    {"neon", Kernel::neon}};

// Every packed kernel this build has and this machine runs, and the
// AVX-512 tile on emulated instructions wherever the target is x86-64, so
// that every kernel the run-time choice can take has run here or there.
std::vector<Path> packed_paths()
{
    std::vector<Path> paths = {kernel_path("portable", Kernel::portable)};
    for (const auto& [name, k] : vector_kernels)
        if (vorlan::profile::supported(k)) paths.push_back(kernel_path(name, k));
#ifdef VORLAN_TEST_AVX512_EMULATED
    paths.push_back({"avx512 emulated", [](vorlan::MatrixView r, int mode, int ipow) {
                         vorlan::profile::detail::prop_packed(r, mode, ipow, avx512_emulated());
                     }});
#endif
    return paths;
}

// The kernels of this build that the tests below run on the processor
// itself, and those this machine cannot run (skipped, so that the log says
// so: on x86-64 without AVX-512 only the emulated run holds that kernel to
// the plain loop).
TEST(Prop, EveryKernelOfThisBuildRunsNatively)
{
    std::string ran, missing;
    for (const auto& [name, k] : vector_kernels) {
        if (!vorlan::profile::detail::vector_kernel(k)) continue;
        (vorlan::profile::supported(k) ? ran : missing) += std::string(" ") + name;
    }
    std::printf("kernels run natively here:%s\n", ran.empty() ? " none" : ran.c_str());
    if (!missing.empty())
        GTEST_SKIP() << "this machine cannot run:" << missing;
}

// The run-time choice takes the plain loop or one of the kernels that the
// tests below hold to it: a kernel added to the choice must be added here.
TEST(Prop, ChoiceIsATestedKernel)
{
    std::vector<Kernel> tested = {Kernel::plain};
    for (const auto& [name, k] : vector_kernels)
        if (vorlan::profile::supported(k)) tested.push_back(k);
    for (const int n : {1, 11, 12, 16, 39, 40, 100, 1000}) {
        const Kernel k = vorlan::profile::choose(n);
        EXPECT_NE(std::find(tested.begin(), tested.end(), k), tested.end())
            << "n " << n << " kernel " << int(k);
    }
}

// Every kernel this machine can run, and the path without heap memory,
// against the plain loop: many orders (edge panels of every width, orders
// below and above the panel width and the tiles), both modes, several
// powers, and matrices full of NaN of both signs, infinities and zeros.
TEST(Prop, KernelsEqualPlainLoop)
{
    std::vector<Path> paths = packed_paths();
    paths.push_back(kernel_path("unbuffered", Kernel::unbuffered));
    paths.push_back(kernel_path("automatic", Kernel::automatic));

    std::vector<int> orders;
    for (int n = 1; n <= 70; ++n) orders.push_back(n);
    for (int n : {95, 96, 97, 127, 131, 200, 255, 256, 257, 270, 300}) orders.push_back(n);

    const int powers[] = {0, 200, 50, -100, 33, 150};
    vt::Values values(2024, 0.1);
    int run = 0;
    for (const int n : orders) {
        for (const bool raw : {false, true}) {
            const vt::Matrix input = values.matrix(n, raw);
            const int mode = run % 3 == 2 ? 1 : run % 3;
            const int ipow = powers[run % 6];
            ++run;
            vt::Matrix want = input;
            vorlan::profile::prop(vorlan::MatrixView(want.data(), n), mode, ipow, Kernel::plain);
            for (const Path& path : paths) {
                vt::Matrix got = input;
                path.run(vorlan::MatrixView(got.data(), n), mode, ipow);
                EXPECT_TRUE(vt::same_bits(got.a, want.a))
                    << "n " << n << " raw " << raw << " mode " << mode << " ipow " << ipow
                    << " kernel " << path.name;
            }
        }
    }
}

// A matrix of mostly NaN of both signs and infinities: the NaN that ends in
// each sum depends on which operand an operation passes on, so the kernels
// must take the operands in the plain loop's order.
TEST(Prop, KernelsKeepNaNPayloads)
{
    const std::vector<Path> paths = packed_paths();
    vt::Values values(99, 0.9);
    for (const int n : {17, 40, 61}) {
        const vt::Matrix input = values.matrix(n, true);
        vt::Matrix want = input;
        vorlan::profile::prop(vorlan::MatrixView(want.data(), n), 1, 0, Kernel::plain);
        for (const Path& path : paths) {
            vt::Matrix got = input;
            path.run(vorlan::MatrixView(got.data(), n), 1, 0);
            EXPECT_TRUE(vt::same_bits(got.a, want.a)) << "n " << n << " kernel " << path.name;
        }
    }
}

}  // namespace
