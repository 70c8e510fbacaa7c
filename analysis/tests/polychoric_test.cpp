// The polychoric and tetrachoric correlations against computations of
// their own: the bivariate normal by quadrature of its density in rho
// (long double), a 2 x 2 table whose estimate has a closed form, the root
// of the likelihood's score found by bisection with that quadrature; then
// the estimator's threads, its errors and warnings, the smoothing, and the
// core's options and reports around them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "read/checks.h"
#include "run/core.h"
#include "stats/polychoric.h"
#include "util/errors.h"

namespace vorlan::analysis {
namespace {

using Long = long double;
const Long pi_l = 3.14159265358979323846264338327950288L;

Long phi_l(Long x) { return 0.5L * std::erfc(-x / std::sqrt(2.0L)); }

// The density of the standard bivariate normal at (h, k) with correlation r.
Long density_l(Long h, Long k, Long r)
{
    const Long q = 1 - r * r;
    return std::exp(-(h * h - 2 * r * h * k + k * k) / (2 * q)) / (2 * pi_l * std::sqrt(q));
}

// P(X <= h, Y <= k; rho) = Phi(h) Phi(k) + integral from 0 to rho of the
// density (its derivative in rho); with r = sin(t) the integrand,
// exp(-(h^2 - 2 hk sin t + k^2) / (2 cos^2 t)) / (2 pi), is smooth, and
// composite Gauss-Legendre on 64 panels of 8 points takes it: an
// independent way to the same number.
Long bvn_l(Long h, Long k, Long rho)
{
    if (std::isinf(h) || std::isinf(k)) {
        if (h == -INFINITY || k == -INFINITY) return 0;
        return std::isinf(h) ? phi_l(k) : phi_l(h);
    }
    static const Long x[4] = {0.183434642495649804939476142360184L, 0.525532409916328985817739049189246L,
                              0.796666477413626739591553936475831L, 0.960289856497536231683560868569473L};
    static const Long w[4] = {0.362683783378361982965150449277196L, 0.313706645877887287337962201986601L,
                              0.222381034453374470544355994426241L, 0.101228536290376259152531354309962L};
    const auto f = [&](Long t) {
        const Long c = std::cos(t);
        return std::exp(-(h * h - 2 * h * k * std::sin(t) + k * k) / (2 * c * c)) / (2 * pi_l);
    };
    const int panels = 64;
    const Long top = std::asin(rho);
    Long sum = 0;
    for (int p = 0; p < panels; ++p) {
        const Long a = top * p / panels, b = top * (p + 1) / panels, mid = (a + b) / 2, half = (b - a) / 2;
        for (int t = 0; t < 4; ++t) sum += half * w[t] * (f(mid - half * x[t]) + f(mid + half * x[t]));
    }
    return phi_l(h) * phi_l(k) + sum;
}

TEST(Polychoric, BivariateNormalAgreesWithQuadrature)
{
    const double inf = INFINITY;
    const double cases[][3] = {
        {0, 0, 0.5},      {0, 0, -0.7},    {0.3, -0.5, 0.4}, {-0.3, -0.5, 0.4}, {1.2, 0.8, 0.9},
        {-2.5, 1.9, -0.6}, {0, 1.3, 0.3},  {-1.1, 0, -0.2},  {2.9, 3.1, 0.95},  {-3.2, -2.8, 0.8},
        {0.5, 0.5, 0},    {inf, 0.7, 0.4}, {-0.4, inf, 0.4}, {-inf, 0.3, 0.2},  {0.2, -0.1, -0.99},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(bivariate_normal(c[0], c[1], c[2]), static_cast<double>(bvn_l(c[0], c[1], c[2])), 2e-15)
            << c[0] << " " << c[1] << " " << c[2];
}

// A 2 x 2 table [[a, b], [b, a]] has both thresholds at 0, P(0, 0; rho) =
// 1/4 + asin(rho) / (2 pi), and its estimate sin(pi/2 (a - b) / (a + b)),
// which the estimate gives to the nearest point of its grid of 2^-34.
TEST(Polychoric, TwoByTwoClosedForm)
{
    const double tables[][2] = {{40, 10}, {10, 40}, {25, 25}, {99, 1}, {3, 2}, {700, 300}};
    for (const auto& t : tables) {
        const double table[4] = {t[0], t[1], t[1], t[0]};
        const std::vector<double> cut = thresholds({static_cast<std::int64_t>(t[0] + t[1]),
                                                    static_cast<std::int64_t>(t[0] + t[1])});
        ASSERT_EQ(cut[0], 0.0);
        bool bound = true;
        const double rho = pair_correlation(table, 2, 2, cut.data(), cut.data(), bound);
        EXPECT_FALSE(bound);
        // Within half the grid the estimate is given on (2^-35), and the root's 1e-14.
        EXPECT_NEAR(rho, std::sin(M_PI / 2 * (t[0] - t[1]) / (t[0] + t[1])), 0x1p-35 + 1e-13) << t[0] << " " << t[1];
        EXPECT_EQ(rho, std::ldexp(std::nearbyint(std::ldexp(rho, 34)), -34));
    }
}

// The maximum of the likelihood as the sign change of its score, each cell
// probability and its derivative from the quadrature, bisected to 1e-15.
double brute_root(const std::vector<double>& table, std::size_t rows, std::size_t cols, const std::vector<double>& a,
                  const std::vector<double>& b)
{
    const auto cut = [](const std::vector<double>& t, std::size_t k) -> Long {
        return k == 0 ? -INFINITY : k > t.size() ? INFINITY : t[k - 1];
    };
    const auto score = [&](Long r) {
        Long s = 0;
        for (std::size_t k = 1; k <= rows; ++k)
            for (std::size_t l = 1; l <= cols; ++l) {
                const Long h1 = cut(a, k), h0 = cut(a, k - 1), k1 = cut(b, l), k0 = cut(b, l - 1);
                const auto f = [&](Long h, Long kk) { return bvn_l(h, kk, r); };
                const auto d = [&](Long h, Long kk) {
                    return std::isinf(h) || std::isinf(kk) ? Long(0) : density_l(h, kk, r);
                };
                const Long p = f(h1, k1) - f(h0, k1) - f(h1, k0) + f(h0, k0);
                const Long dp = d(h1, k1) - d(h0, k1) - d(h1, k0) + d(h0, k0);
                s += table[(k - 1) * cols + l - 1] * dp / p;
            }
        return s;
    };
    Long lo = -0.99L, hi = 0.99L;
    while (hi - lo > 1e-15L) {
        const Long mid = (lo + hi) / 2;
        (score(mid) > 0 ? lo : hi) = mid;
    }
    return static_cast<double>((lo + hi) / 2);
}

TEST(Polychoric, LargerTablesAgreeWithBisectedScore)
{
    struct Case {
        std::size_t rows, cols;
        std::vector<double> table;
    };
    const Case cases[] = {
        {3, 3, {46, 15, 7, 18, 24, 18, 2, 16, 54}},
        {2, 4, {30, 12, 5, 1, 8, 14, 20, 25}},
        {4, 3, {11, 9, 7, 84, 315, 483, 8, 27, 41, 173, 373, 191}},
        {3, 2, {5, 40, 30, 20, 60, 2}},
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> rs(c.rows, 0), cs(c.cols, 0);
        for (std::size_t k = 0; k < c.rows; ++k)
            for (std::size_t l = 0; l < c.cols; ++l) {
                rs[k] += static_cast<std::int64_t>(c.table[k * c.cols + l]);
                cs[l] += static_cast<std::int64_t>(c.table[k * c.cols + l]);
            }
        const std::vector<double> a = thresholds(rs), b = thresholds(cs);
        bool bound = true;
        const double rho = pair_correlation(c.table.data(), c.rows, c.cols, a.data(), b.data(), bound);
        EXPECT_FALSE(bound);
        EXPECT_NEAR(rho, brute_root(c.table, c.rows, c.cols, a, b), 0x1p-35 + 1e-13) << c.rows << "x" << c.cols;
    }
}

// Scores of N items in 2 to 7 categories, some missing, from a factor.
std::vector<double> ordinal_scores(std::size_t rows, std::size_t n, unsigned seed)
{
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> z;
    std::vector<double> x(rows * n);
    for (std::size_t r = 0; r < rows; ++r) {
        const double f = z(gen);
        for (std::size_t i = 0; i < n; ++i) {
            const double v = 0.7 * f + 0.7 * z(gen);
            const int categories = 2 + static_cast<int>(i % 6);
            x[r * n + i] = gen() % 23 == 0 ? NAN : std::floor(std::clamp(v * categories / 3 + categories / 2.0, 0.0, categories - 1.0));
        }
    }
    return x;
}

TEST(Polychoric, SameBitsAtAnyThreadCount)
{
    const std::size_t rows = 400, n = 30;
    const std::vector<double> x = ordinal_scores(rows, n, 5);
    OrdinalResult one;
    ASSERT_EQ(ordinal_correlations(x.data(), rows, n, CorrelationKind::polychoric, 0, 1, one).kind, OrdinalProblem::none);
    for (unsigned threads : {2u, 3u, 8u}) {
        OrdinalResult many;
        ordinal_correlations(x.data(), rows, n, CorrelationKind::polychoric, 0, threads, many);
        EXPECT_EQ(0, std::memcmp(one.r.data(), many.r.data(), n * n * sizeof(double))) << threads;
    }
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(one.r[i + j * n], one.r[j + i * n]);
            if (i != j) EXPECT_LT(std::fabs(one.r[i + j * n]), 1.0);
        }
}

// Tables of any split of the rows, merged in either order, are those of
// all of them: the same correlations to the last bit, with the items'
// values met in another order in each part.
TEST(Polychoric, TablesOfPartsMergeIntoThoseOfTheWhole)
{
    const std::size_t rows = 500, n = 7, cut = 123;
    std::vector<double> x = ordinal_scores(rows, n, 3);
    // The first part begins with each item's highest scores.
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(1 + i % 6);
    OrdinalTables whole(n), first(n), second(n);
    whole.add(x.data(), rows, 1);
    first.add(x.data(), cut, 1);
    second.add(x.data() + cut * n, rows - cut, 3);
    OrdinalTables a = first, b = second;
    a.merge(second);
    b.merge(first);
    OrdinalResult want, got;
    ASSERT_EQ(ordinal_correlations(whole, CorrelationKind::polychoric, 0, 1, want).kind, OrdinalProblem::none);
    for (const OrdinalTables* t : {&a, &b}) {
        EXPECT_EQ(t->rows(), static_cast<std::int64_t>(rows));
        ASSERT_EQ(ordinal_correlations(*t, CorrelationKind::polychoric, 0, 2, got).kind, OrdinalProblem::none);
        EXPECT_EQ(0, std::memcmp(want.r.data(), got.r.data(), n * n * sizeof(double)));
        EXPECT_EQ(want.thresholds, got.thresholds);
        EXPECT_EQ(want.categories, got.categories);
    }
    // An item with too many categories in the merge of parts of fewer.
    std::vector<double> low, high;
    for (int r = 0; r < 12; ++r) low.insert(low.end(), {static_cast<double>(r % 2), static_cast<double>(r % 6)});
    for (int r = 0; r < 12; ++r) high.insert(high.end(), {static_cast<double>(r % 2), static_cast<double>(3 + r % 9)});
    OrdinalTables p(2), q(2);
    p.add(low.data(), 12, 1);
    q.add(high.data(), 12, 1);
    p.merge(q);
    const OrdinalProblem problem = ordinal_correlations(p, CorrelationKind::polychoric, 0, 1, got);
    EXPECT_EQ(problem.kind, OrdinalProblem::too_many);
    EXPECT_EQ(problem.item, 1u);
    EXPECT_EQ(problem.categories, 12u);
}

// A file of more scores than are kept: its rows stream into the tables,
// none is kept, and the correlations are those of the scores in memory.
TEST(Polychoric, FilePastTheKeptScoresLimitStreamsItsTables)
{
    const std::size_t n = 4, rows = kept_scores_limit / n + 4000;
    const std::vector<double> x = ordinal_scores(rows, n, 17);
    std::string csv = "a,b,c,d\n";
    csv.reserve(rows * 2 * n + 16);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < n; ++i) {
            const double v = x[r * n + i];
            if (!std::isnan(v)) csv += static_cast<char>('0' + static_cast<int>(v));
            csv += i + 1 < n ? ',' : '\n';
        }
    OrdinalResult direct;
    ASSERT_EQ(ordinal_correlations(x.data(), rows, n, CorrelationKind::polychoric, 0, 1, direct).kind,
              OrdinalProblem::none);
    for (const char* options : {R"({"correlation": "polychoric", "threads": 1})",
                                R"({"correlation": "polychoric", "threads": 4, "groups": "s=a-d"})"}) {
        const Input in = read_csv(csv, "big.csv", parse_input_options(options));
        EXPECT_TRUE(in.m.streamed) << options;
        EXPECT_TRUE(in.scores.empty()) << options;
        EXPECT_EQ(in.m.respondents, static_cast<std::int64_t>(rows));
        EXPECT_EQ(0, std::memcmp(in.m.r.data(), direct.r.data(), n * n * sizeof(double))) << options;
    }
}

TEST(Polychoric, ProblemsAndWarnings)
{
    struct Case {
        const char* what;
        std::vector<double> x;  // two items, row by row
        CorrelationKind kind;
        double correct;
        OrdinalProblem::Kind problem;
        std::size_t item, categories;
        bool empty, bounded;
        double rho;  // NAN: any
    };
    std::vector<double> eleven;
    for (int r = 0; r < 22; ++r) eleven.insert(eleven.end(), {static_cast<double>(r % 2), static_cast<double>(r % 11)});
    const Case cases[] = {
        {"eleven categories", eleven, CorrelationKind::polychoric, 0, OrdinalProblem::too_many, 1, 11, false, false, NAN},
        {"three for tetrachoric", {0, 1, 1, 2, 0, 3, 1, 1, 0, 2}, CorrelationKind::tetrachoric, 0,
         OrdinalProblem::not_binary, 1, 3, false, false, NAN},
        // No respondent both 0 on the first and 1 on the second: the
        // likelihood rises to +1.
        {"zero off the diagonal", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0}, CorrelationKind::tetrachoric, 0,
         OrdinalProblem::none, 0, 0, false, true, 1},
        {"corrected", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0}, CorrelationKind::tetrachoric, 0.5, OrdinalProblem::none, 0,
         0, false, false, NAN},
        // Category 2 of the first item only where the second is missing.
        {"empty row", {0, 0, 1, 1, 0, 1, 1, 0, 2, NAN, 0, 0, 1, 1}, CorrelationKind::polychoric, 0,
         OrdinalProblem::none, 0, 0, true, false, NAN},
    };
    for (const Case& c : cases) {
        OrdinalResult out;
        const OrdinalProblem p = ordinal_correlations(c.x.data(), c.x.size() / 2, 2, c.kind, c.correct, 1, out);
        EXPECT_EQ(p.kind, c.problem) << c.what;
        if (p.kind != OrdinalProblem::none) {
            EXPECT_EQ(p.item, c.item) << c.what;
            EXPECT_EQ(p.categories, c.categories) << c.what;
            continue;
        }
        EXPECT_EQ(out.empty.size(), c.empty ? 1u : 0u) << c.what;
        EXPECT_EQ(out.bounded.size(), c.bounded ? 1u : 0u) << c.what;
        if (!std::isnan(c.rho)) EXPECT_EQ(out.r[1], c.rho) << c.what;
        EXPECT_LE(std::fabs(out.r[1]), 1.0) << c.what;
    }
}

TEST(Polychoric, SmoothingGivesAPositiveDefiniteCorrelationMatrix)
{
    // Three items that cannot all correlate so: an eigenvalue below 0.
    std::vector<double> r = {1, 0.9, -0.6, 0.9, 1, 0.3, -0.6, 0.3, 1};
    ASSERT_TRUE(smooth_correlations(r, 3));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i * 4], 1.0);
        for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(r[i + 3 * j], r[j + 3 * i]);
    }
    // A Cholesky factor exists: every leading minor is positive.
    const double m2 = 1 - r[1] * r[1];
    const double m3 = 1 + 2 * r[1] * r[2] * r[5] - r[1] * r[1] - r[2] * r[2] - r[5] * r[5];
    EXPECT_GT(m2, 0);
    EXPECT_GT(m3, 0);
    std::vector<double> fine = {1, 0.5, 0.5, 1};
    const std::vector<double> before = fine;
    EXPECT_FALSE(smooth_correlations(fine, 2));
    EXPECT_EQ(fine, before);
}

// Through the core: the options, the report's figures and what it says.
std::string scores_csv(std::size_t rows, std::size_t n)
{
    const std::vector<double> x = ordinal_scores(rows, n, 11);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += (i ? ",q" : "q") + std::to_string(i + 1);
    s += "\n";
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < n; ++i) {
            const double v = x[r * n + i];
            s += (i ? "," : "") + (std::isnan(v) ? std::string() : std::to_string(static_cast<int>(v)));
        }
        s += "\n";
    }
    return s;
}

TEST(Polychoric, CoreOptionsAndReport)
{
    using json = nlohmann::json;
    const std::string csv = scores_csv(300, 6);
    const Input in = read_csv(csv, "s.csv", parse_input_options(R"({"correlation": "polychoric", "threads": 3})"));
    OrdinalResult direct;
    const std::vector<double> x = ordinal_scores(300, 6, 11);
    ordinal_correlations(x.data(), 300, 6, CorrelationKind::polychoric, 0, 1, direct);
    EXPECT_EQ(in.m.r, direct.r);
    EXPECT_TRUE(in.cov.empty());
    const Result res = run(in, Analysis::report, parse_run_options(R"({"groups": "a=q1-q3,b=q4-q6"})", Analysis::report));
    const json j = json::parse(render_json(res));
    EXPECT_EQ(j["input"]["correlation"], "polychoric");
    for (const json& g : j["groups"]) EXPECT_TRUE(g["raw_alpha"].is_null()) << g.dump();
    EXPECT_NE(render_text(res).find("polychoric-correlated"), std::string::npos);
    EXPECT_NE(render_html(res).find("polychoric-correlated"), std::string::npos);
    EXPECT_EQ(render_csv(res).rfind("section,group,item,statistic,value\ncorrelation,,,polychoric,1\n", 0), 0u);

    const struct {
        const char* options;
        const char* argument;
    } refused[] = {
        {R"({"correlation": "spearman"})", "correlation"},
        {R"({"correct": 0.5})", "correct"},
        {R"({"smooth": true})", "smooth"},
        {R"({"correlation": "polychoric", "correct": 2})", "correct"},
        {R"({"correlation": "tetrachoric"})", "correlation"},
    };
    for (const auto& c : refused) {
        try {
            read_csv(csv, "s.csv", parse_input_options(c.options));
            ADD_FAILURE() << c.options;
        } catch (const Error& e) {
            EXPECT_EQ(e.argument, c.argument) << c.options << ": " << e.what();
        }
    }
    EXPECT_THROW(run(in, Analysis::report,
                     parse_run_options(R"({"groups": "a=q1-q3", "bootstrap": 100})", Analysis::report)),
                 UsageError);
    const double r[4] = {1, 0.5, 0.5, 1};
    EXPECT_THROW(from_matrix(r, 2, {}, parse_input_options(R"({"correlation": "polychoric"})")), UsageError);
}

}  // namespace
}  // namespace vorlan::analysis
