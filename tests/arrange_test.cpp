// Chained ordering, rearrangement and reflection: the worked cases, the
// tie rules of the single-precision maxima, the edges, and every path held
// bit for bit to straightforward readings of the algorithms on random
// tie-heavy inputs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <tuple>
#include <vector>

#include "arrange/arrange.h"
#include "testing.h"
#include "vorlan.h"

namespace {

using vt::Matrix;
using I32 = std::vector<std::int32_t>;
using vorlan::arrange::Path;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

Matrix from_rows(const std::vector<std::vector<double>>& rows)
{
    Matrix m(int(rows.size()));
    for (int i = 1; i <= m.n; ++i)
        for (int j = 1; j <= m.n; ++j) m(i, j) = rows[i - 1][j - 1];
    return m;
}

// The worked matrix: unit diagonal, symmetric.
Matrix worked()
{
    return from_rows({{1.0, 0.2, 0.6, 0.1},
                      {0.2, 1.0, 0.3, 0.5},
                      {0.6, 0.3, 1.0, 0.4},
                      {0.1, 0.5, 0.4, 1.0}});
}

// ---------------------------------------------------------------------------
// Readings of the algorithms as written, kept deliberately naive.

// Chained ordering with the packed high * 1000 + low bookkeeping (n < 1000);
// when nothing beats 0 the lowest unplaced variable is taken.
I32 ordr_packed(const Matrix& r, std::int32_t& ifirst)
{
    const int n = r.n;
    std::vector<int> ord(n + 1, 0);
    if (ifirst == 0) {
        float best = 0.0f;
        int cand = 0;
        for (int j = 1; j <= n; ++j) {
            float s = 0.0f;
            for (int i = 1; i <= n; ++i) s = float(double(s) + r(j, i) * r(j, i));
            if (s > best) {
                best = s;
                cand = j;
            }
        }
        ifirst = cand == 0 ? 1 : cand;
    }
    ord[1] = ifirst * 1000;
    ord[ifirst] += 1;
    for (int i = 2; i <= n; ++i) {
        const int prev = ord[i - 1] / 1000;
        float best = 0.0f;
        int choice = 0, lowest = 0;
        for (int j = 1; j <= n; ++j) {
            if (ord[j] % 1000 != 0) continue;
            if (lowest == 0) lowest = j;
            if (std::fabs(r(prev, j)) > double(best)) {
                choice = j;
                best = float(std::fabs(r(prev, j)));
            }
        }
        if (choice == 0) choice = lowest;
        ord[choice] += i;
        ord[i] += choice * 1000;
    }
    I32 out(n);
    for (int p = 1; p <= n; ++p) out[p - 1] = ord[p] / 1000;
    return out;
}

// The same rule with a separate placed flag, for any n.
I32 ordr_unpacked(const Matrix& r, std::int32_t& ifirst)
{
    const int n = r.n;
    if (ifirst == 0) {
        float best = 0.0f;
        ifirst = 1;
        for (int j = 1; j <= n; ++j) {
            float s = 0.0f;
            for (int i = 1; i <= n; ++i) s = float(double(s) + r(j, i) * r(j, i));
            if (s > best) {
                best = s;
                ifirst = j;
            }
        }
    }
    std::vector<bool> placed(n + 1, false);
    I32 out{ifirst};
    placed[ifirst] = true;
    while (int(out.size()) < n) {
        const int prev = out.back();
        float best = 0.0f;
        int choice = 0;
        for (int j = n; j >= 1; --j)
            if (!placed[j]) choice = j;
        for (int j = 1; j <= n; ++j) {
            if (placed[j]) continue;
            if (std::fabs(r(prev, j)) > double(best)) {
                choice = j;
                best = float(std::fabs(r(prev, j)));
            }
        }
        placed[choice] = true;
        out.push_back(choice);
    }
    return out;
}

void rrdr_reference(Matrix& r, const I32& ord, int nord)
{
    std::vector<double> d(r.n + 1);
    for (int i = 1; i <= r.n; ++i) d[i] = r(i, i);
    for (int i = 1; i <= nord; ++i)
        for (int j = i; j <= nord; ++j) {
            const int a = ord[i - 1], b = ord[j - 1];
            r(j, i) = a < b ? r(a, b) : a == b ? d[a] : r(b, a);
        }
    for (int i = 1; i <= nord; ++i)
        for (int j = i; j <= nord; ++j) r(i, j) = r(j, i);
}

void rflt_reference(Matrix& r, const I32& list)
{
    for (int v : list)
        for (int j = 1; j <= r.n; ++j) {
            if (j == v) continue;
            const double x = vt::from_bits(vt::bits(r(j, v)) ^ 0x8000000000000000u);
            r(j, v) = x;
            r(v, j) = x;
        }
}

// ---------------------------------------------------------------------------
// Random inputs full of ties: 0.7 and 0.1 (single() rounds them down and up)
// with their neighbours one ulp away, values exact in single precision and
// one ulp above them,
// zeros of both signs, values that round to 0 or to infinity in single,
// NaN, infinities, and the general values of vt::Values.
class TieValues {
public:
    explicit TieValues(std::uint32_t seed) : v_(seed, 0.2) {}

    double next()
    {
        static constexpr double pool[] = {
            0x1.6666666666666p-1, 0x1.6666666666665p-1, 0x1.6666666666667p-1, 0x1.666666p-1,
            0x1.999999999999ap-4, 0x1.9999999999999p-4, 0x1.999999999999bp-4, 0x1.99999ap-4,
            0x1.6666660000001p-1, 0x1.99999a0000001p-4, 0.5, 0.25, 0.0, 1e-50, 1e39, 1.0};
        const int k = v_.integer(0, 2 * int(std::size(pool)));
        if (k >= int(std::size(pool))) return v_.next();
        const double x = pool[k];
        return v_.integer(0, 1) ? -x : x;
    }

    // kind 0: symmetric with unit diagonal; 1: every entry independent;
    // 2: symmetric with some rows and columns all NaN; 3: all zero;
    // 4: symmetric, a few distinct magnitudes only; 5: symmetric but for a
    // few entries of the lower triangle moved by one ulp or replaced.
    Matrix matrix(int n, int kind)
    {
        Matrix m(n);
        if (kind == 3) return m;
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= j; ++i) {
                double x = kind == 4 ? 0.1 * v_.integer(0, 3) : next();
                if (kind == 1) {
                    m(i, j) = x;
                    m(j, i) = next();
                } else {
                    m(i, j) = m(j, i) = i == j ? 1.0 : x;
                }
            }
        if (kind == 2)
            for (int t = 0; t < 1 + n / 8; ++t) {
                const int v = v_.integer(1, n);
                for (int k = 1; k <= n; ++k) m(v, k) = m(k, v) = nan;
            }
        if (kind == 5 && n > 1)
            for (int t = 0; t < 1 + n / 16; ++t) {
                const int i = v_.integer(2, n), j = v_.integer(1, i - 1);
                const double x = m(i, j);
                m(i, j) = v_.integer(0, 1) ? std::nextafter(x, 0.0) : next();
            }
        return m;
    }

    int integer(int lo, int hi) { return v_.integer(lo, hi); }

private:
    vt::Values v_;
};

// ---------------------------------------------------------------------------
// ordr_

struct OrderCase {
    const char* what;
    Matrix r;
    std::int32_t ifirst;  // on entry
    I32 ord;
    std::int32_t ifirst_out;
};

// Variable 1 correlates x with 3, y with 5 and w with 2 and 4; the others
// are uncorrelated. single(0.05) > 0.05, so 2 is taken over 4 at a tie.
Matrix pair_from_1(double x, double y, double w = 0.05)
{
    return from_rows({{1.0, w, x, w, y},
                      {w, 1.0, 0.0, 0.0, 0.0},
                      {x, 0.0, 1.0, 0.0, 0.0},
                      {w, 0.0, 0.0, 1.0, 0.0},
                      {y, 0.0, 0.0, 0.0, 1.0}});
}

std::vector<OrderCase> order_cases()
{
    std::vector<OrderCase> c;
    c.push_back({"worked case", worked(), 0, {3, 1, 2, 4}, 3});
    c.push_back({"given first 1", worked(), 1, {1, 3, 4, 2}, 1});
    c.push_back({"given first 2", worked(), 2, {2, 4, 3, 1}, 2});
    c.push_back({"given first 4", worked(), 4, {4, 2, 3, 1}, 4});
    // single(0.7) = 0x1.666666p-1 < 0.7, so the later equal value beats
    // the stored maximum; single(0.1) = 0x1.99999ap-4 > 0.1, so it does not.
    c.push_back({"0.7 tie: last", pair_from_1(0.7, 0.7), 1, {1, 5, 2, 3, 4}, 1});
    c.push_back({"-0.7 tie: last", pair_from_1(-0.7, 0.7), 1, {1, 5, 2, 3, 4}, 1});
    c.push_back({"0.1 tie: first", pair_from_1(0.1, -0.1), 1, {1, 3, 2, 4, 5}, 1});
    c.push_back({"exact 0.7f tie: first", pair_from_1(0x1.666666p-1, 0x1.666666p-1), 1,
                 {1, 3, 2, 4, 5}, 1});
    // One ulp below 0.7 still lies above single(0.7): the smaller wins.
    c.push_back({"0.7 then 0.7 - ulp", pair_from_1(0x1.6666666666666p-1, 0x1.6666666666665p-1),
                 1, {1, 5, 2, 3, 4}, 1});
    // One ulp above 0.1 still lies below single(0.1): the larger loses.
    c.push_back({"0.1 then 0.1 + ulp", pair_from_1(0x1.999999999999ap-4, 0x1.999999999999bp-4),
                 1, {1, 3, 2, 4, 5}, 1});
    // 1e-50 beats 0 but rounds to 0 in single, so every later one wins again.
    c.push_back({"tiny values", pair_from_1(1e-50, 1e-50, 0.0), 1, {1, 5, 2, 3, 4}, 1});
    c.push_back({"NaN never wins", pair_from_1(nan, 0.01, 0.0), 1, {1, 5, 2, 3, 4}, 1});
    c.push_back({"infinity wins", pair_from_1(inf, inf), 1, {1, 3, 2, 4, 5}, 1});

    // The same rules among many candidates: row 1 of an order-20 matrix
    // holds x at 6 and 15 and w everywhere else. In the last, every w lies
    // one ulp above single(w) = x, so each w beats the maximum again.
    for (auto [what, x, w, second] :
         {std::tuple{"long row, 0.7 tie", 0.7, 0.5, 15},
          std::tuple{"long row, 0.1 tie", 0.1, 0.05, 6},
          std::tuple{"long row, above single", 0x1.666666p-1, 0x1.6666660000001p-1, 20}}) {
        Matrix m(20);
        for (int j = 2; j <= 20; ++j) m(1, j) = j == 6 || j == 15 ? x : w;
        I32 ord{1, second};
        for (int v = 2; v <= 20; ++v)
            if (v != second) ord.push_back(v);
        c.push_back({what, m, 1, ord, 1});
    }
    // Row sums of squares kept in single precision. Row 1: 1 followed by
    // seven terms of 2^-24, each lost to ties-to-even (a double sum would
    // be 1 + 7 * 2^-24); row 2: 1 + 2^-22, exact. Row 2 wins.
    {
        Matrix m(8);
        for (int i = 2; i <= 8; ++i) m(1, i) = 0x1p-12;
        m(1, 1) = 1.0;
        m(2, 1) = 1.0;
        m(2, 2) = 0x1p-11;
        c.push_back({"single row sums", m, 0, {2, 1, 3, 4, 5, 6, 7, 8}, 2});
    }
    // Equal single sums: the earliest row wins although row 2's sum is
    // larger in double (1 + 2^-29 rounds to 1).
    {
        Matrix m = from_rows({{1.0, 0.0, 0.0}, {0.0, 1.0 + 0x1p-30, 0.0}, {0.0, 0.5, 0.5}});
        c.push_back({"tied row sums", m, 0, {1, 2, 3}, 1});
    }
    // Nothing beats 0: the lowest unplaced variable is taken.
    c.push_back({"all zero", Matrix(4), 0, {1, 2, 3, 4}, 1});
    c.push_back({"all NaN", Matrix(4, nan), 0, {1, 2, 3, 4}, 1});
    {
        // Row 2 is all NaN (else 0.5 would lead to 4) and row 4 all zero
        // (else 0.5 would lead to 2): the chain goes on at the lowest
        // unplaced variable.
        Matrix m = worked();
        for (int k = 1; k <= 4; ++k) m(2, k) = nan;
        c.push_back({"NaN row of prev", m, 2, {2, 1, 3, 4}, 2});
        Matrix z = worked();
        for (int k = 1; k <= 4; ++k) z(4, k) = 0.0;
        c.push_back({"zero row of prev", z, 4, {4, 1, 3, 2}, 4});
    }
    // Row 3's sum is NaN and loses; row 4 has the next largest.
    {
        Matrix m = worked();
        m(3, 2) = nan;
        c.push_back({"NaN row sum loses", m, 0, {4, 2, 3, 1}, 4});
    }
    // Rows are read as rows: only row 2 of this non-symmetric matrix is
    // non-zero, and from 2 the row leads to 3, then row 3 (zero) to 1.
    {
        Matrix m(3);
        m(2, 3) = 0.5;
        c.push_back({"rows, not columns", m, 0, {2, 3, 1}, 2});
    }
    // Row 1 ties 3 and 5 at exactly single(0.7); the mirrored r(5, 1) lies
    // one ulp above, which would take 5.
    {
        Matrix m = pair_from_1(0x1.666666p-1, 0x1.666666p-1);
        m(5, 1) = 0x1.6666660000001p-1;
        c.push_back({"one ulp off the mirror", m, 1, {1, 3, 2, 4, 5}, 1});
    }
    // Symmetric but for the last pair: row 199 leads to 200, column 199
    // would not.
    {
        Matrix m(200);
        m(199, 200) = 0.5;
        I32 ord{199, 200};
        for (int v = 1; v <= 198; ++v) ord.push_back(v);
        c.push_back({"one asymmetric pair", m, 199, ord, 199});
    }
    c.push_back({"n = 1", Matrix(1, 1.0), 0, {1}, 1});
    c.push_back({"n = 1, zero", Matrix(1, 0.0), 0, {1}, 1});
    c.push_back({"n = 1, NaN", Matrix(1, nan), 0, {1}, 1});
    c.push_back({"n = 1, given", Matrix(1, 0.3), 1, {1}, 1});
    return c;
}

TEST(Ordr, Cases)
{
    for (OrderCase& c : order_cases()) {
        for (Path path : {Path::fast, Path::plain}) {
            I32 ord(c.r.n, -7);
            std::int32_t ifirst = c.ifirst;
            vorlan::arrange::ordr(vorlan::MatrixView(c.r.data(), c.r.n), ord.data(), &ifirst,
                                  path);
            EXPECT_EQ(ord, c.ord) << c.what;
            EXPECT_EQ(ifirst, c.ifirst_out) << c.what;
        }
        // The exported entry, too.
        I32 ord(c.r.n, -7);
        std::int32_t ifirst = c.ifirst, n = c.r.n;
        ordr_(c.r.data(), ord.data(), &n, &ifirst);
        EXPECT_EQ(ord, c.ord) << c.what;
        EXPECT_EQ(ifirst, c.ifirst_out) << c.what;
    }
}

TEST(Ordr, SingleRoundingFacts)
{
    EXPECT_EQ(double(float(0.7)), 0x1.666666p-1);
    EXPECT_LT(double(float(0.7)), 0x1.6666666666665p-1);
    EXPECT_EQ(double(float(0.1)), 0x1.99999ap-4);
    EXPECT_GT(double(float(0.1)), 0x1.999999999999bp-4);
}

TEST(Ordr, NothingBelowOrderOne)
{
    for (std::int32_t n : {0, -1, -1000}) {
        std::int32_t ord[2] = {-7, -7}, ifirst = 0;
        double r[1] = {1.0};
        ordr_(r, ord, &n, &ifirst);
        EXPECT_EQ(ord[0], -7);
        EXPECT_EQ(ifirst, 0);
    }
}

bool is_permutation(const I32& ord)
{
    I32 s = ord;
    std::sort(s.begin(), s.end());
    for (std::size_t k = 0; k < s.size(); ++k)
        if (s[k] != std::int32_t(k + 1)) return false;
    return true;
}

// Held to the packed reading on random tie-heavy matrices of every kind.
TEST(Ordr, MatchesPackedReading)
{
    TieValues gen(20261222);
    for (int trial = 0; trial < 600; ++trial) {
        const int n = trial < 500 ? gen.integer(1, 40) : gen.integer(100, 300);
        const int kind = trial % 6;
        Matrix r = gen.matrix(n, kind);
        const std::int32_t given = gen.integer(0, 2) == 0 ? gen.integer(1, n) : 0;
        std::int32_t want_first = given;
        const I32 want = ordr_packed(r, want_first);
        for (Path path : {Path::fast, Path::plain}) {
            I32 ord(n, -7);
            std::int32_t ifirst = given;
            vorlan::arrange::ordr(vorlan::MatrixView(r.data(), n), ord.data(), &ifirst, path);
            ASSERT_EQ(ord, want) << "trial " << trial << " n " << n << " kind " << kind;
            ASSERT_EQ(ifirst, want_first) << "trial " << trial;
        }
    }
}

// Beyond the reach of the packed encoding: the same rule, and a permutation.
TEST(Ordr, LargeOrders)
{
    TieValues gen(1500);
    for (int n : {999, 1000, 1500}) {
        for (int kind : {0, 1, 4, 5}) {
            Matrix r = gen.matrix(n, kind);
            std::int32_t want_first = 0, ifirst = 0, nn = n;
            const I32 want = ordr_unpacked(r, want_first);
            I32 ord(n, -7);
            ordr_(r.data(), ord.data(), &nn, &ifirst);
            EXPECT_TRUE(is_permutation(ord)) << n;
            EXPECT_EQ(ord, want) << "n " << n << " kind " << kind;
            EXPECT_EQ(ifirst, want_first);
            EXPECT_EQ(ifirst, ord[0]);
        }
    }
}

// Only absolute values matter: reflecting variables of a symmetric matrix
// leaves the order alone. (A non-symmetric one gets row v replaced.)
TEST(Ordr, ReflectionInvariant)
{
    TieValues gen(33);
    const int symmetric[] = {0, 2, 3, 4};  // not 5
    for (int trial = 0; trial < 100; ++trial) {
        const int n = gen.integer(2, 60);
        Matrix r = gen.matrix(n, symmetric[trial % 4]);
        std::int32_t nn = n, f0 = 0, f1 = 0;
        I32 before(n), after(n), list;
        ordr_(r.data(), before.data(), &nn, &f0);
        for (int k = gen.integer(1, n); k > 0; --k) list.push_back(gen.integer(1, n));
        std::int32_t nlist = std::int32_t(list.size());
        rflt_(r.data(), list.data(), &nlist, &nn);
        ordr_(r.data(), after.data(), &nn, &f1);
        ASSERT_EQ(before, after) << "trial " << trial;
        ASSERT_EQ(f0, f1);
    }
}

// ---------------------------------------------------------------------------
// rrdr_

struct RearrangeCase {
    const char* what;
    Matrix r;
    I32 ord;
    Matrix want;
};

std::vector<RearrangeCase> rearrange_cases()
{
    // The worked matrix with its lower triangle spoiled: it is never read.
    Matrix in = worked();
    for (int j = 1; j <= 4; ++j)
        for (int i = j + 1; i <= 4; ++i) in(i, j) = -9.0;
    std::vector<RearrangeCase> c;
    c.push_back({"worked case", in, {3, 1, 2, 4},
                 from_rows({{1.0, 0.6, 0.3, 0.4},
                            {0.6, 1.0, 0.2, 0.1},
                            {0.3, 0.2, 1.0, 0.5},
                            {0.4, 0.1, 0.5, 1.0}})});
    c.push_back({"leading 2 x 2", in, {3, 1},
                 from_rows({{1.0, 0.6, 0.6, 0.1},
                            {0.6, 1.0, 0.3, 0.5},
                            {-9.0, -9.0, 1.0, 0.4},
                            {-9.0, -9.0, -9.0, 1.0}})});
    c.push_back({"identity", in, {1, 2, 3, 4}, worked()});
    // Distinct diagonal values show where the copies of a repeated
    // variable meet, and that a variable beyond nord brings its own.
    Matrix d = from_rows({{11.0, 0.2, 0.6, 0.1},
                          {-9.0, 22.0, 0.3, 0.5},
                          {-9.0, -9.0, 33.0, 0.4},
                          {-9.0, -9.0, -9.0, 44.0}});
    c.push_back({"repeats", d, {2, 4, 2},
                 from_rows({{22.0, 0.5, 22.0, 0.1},
                            {0.5, 44.0, 0.5, 0.5},
                            {22.0, 0.5, 22.0, 0.4},
                            {-9.0, -9.0, -9.0, 44.0}})});
    c.push_back({"one variable", d, {4},
                 from_rows({{44.0, 0.2, 0.6, 0.1},
                            {-9.0, 22.0, 0.3, 0.5},
                            {-9.0, -9.0, 33.0, 0.4},
                            {-9.0, -9.0, -9.0, 44.0}})});
    c.push_back({"reversed", d, {4, 3, 2, 1},
                 from_rows({{44.0, 0.4, 0.5, 0.1},
                            {0.4, 33.0, 0.3, 0.6},
                            {0.5, 0.3, 22.0, 0.2},
                            {0.1, 0.6, 0.2, 11.0}})});
    c.push_back({"nord = 0", d, {}, d});
    return c;
}

TEST(Rrdr, Cases)
{
    for (const RearrangeCase& c : rearrange_cases()) {
        for (int path = 0; path < 3; ++path) {
            Matrix r = c.r;
            const std::int32_t nord = std::int32_t(c.ord.size());
            vorlan::MatrixView view(r.data(), r.n);
            vorlan::IndexVector ord(c.ord.data());
            if (path == 0) vorlan::arrange::rrdr(view, ord, nord, Path::fast);
            if (path == 1) vorlan::arrange::rrdr(view, ord, nord, Path::plain);
            if (path == 2) vorlan::arrange::rrdr_in_place(view, ord, nord);
            EXPECT_TRUE(vt::same_bits(r.a, c.want.a)) << c.what << ", path " << path;
        }
        Matrix r = c.r;
        std::int32_t nord = std::int32_t(c.ord.size()), n = r.n;
        rrdr_(r.data(), c.ord.data(), &nord, &n);
        EXPECT_TRUE(vt::same_bits(r.a, c.want.a)) << c.what;
    }
}

TEST(Rrdr, NothingForNonPositiveNord)
{
    TieValues gen(5);
    Matrix r = gen.matrix(6, 1), before = r;
    std::int32_t ord[1] = {3}, n = 6;
    for (std::int32_t nord : {0, -1}) {
        rrdr_(r.data(), ord, &nord, &n);
        EXPECT_TRUE(vt::same_bits(r.a, before.a));
    }
    std::int32_t zero = 0;
    rrdr_(nullptr, ord, &zero, &zero);
}

// Every path against the plain reading, on random inputs with NaN payloads
// and signed zeros, repeats and nord < n; the small orders reach every
// branch of the in-place diagonal store.
TEST(Rrdr, MatchesReading)
{
    TieValues gen(77);
    for (int trial = 0; trial < 1500; ++trial) {
        const int n = trial < 1400 ? gen.integer(1, 12) : gen.integer(50, 200);
        Matrix in = gen.matrix(n, 1);
        const int nord = gen.integer(std::min(n, 1), n);
        const bool perm = gen.integer(0, 2) == 0 && nord == n;
        I32 ord(nord);
        if (perm) {
            std::iota(ord.begin(), ord.end(), 1);
            std::shuffle(ord.begin(), ord.end(), std::mt19937(trial));
        } else {
            for (auto& v : ord) v = gen.integer(1, n);
        }
        Matrix want = in;
        rrdr_reference(want, ord, nord);
        for (int path = 0; path < 3; ++path) {
            Matrix r = in;
            vorlan::MatrixView view(r.data(), n);
            vorlan::IndexVector o(ord.data());
            if (path == 0) vorlan::arrange::rrdr(view, o, nord, Path::fast);
            if (path == 1) vorlan::arrange::rrdr(view, o, nord, Path::plain);
            if (path == 2) vorlan::arrange::rrdr_in_place(view, o, nord);
            ASSERT_TRUE(vt::same_bits(r.a, want.a)) << "trial " << trial << " path " << path;
        }
    }
}

// rrdr_ by the order from ordr_ puts each variable next to its chain
// neighbour: the superdiagonal holds the correlations the chain followed.
TEST(Rrdr, FollowsTheChain)
{
    Matrix r = worked();
    std::int32_t n = 4, ifirst = 0;
    I32 ord(4);
    ordr_(r.data(), ord.data(), &n, &ifirst);
    rrdr_(r.data(), ord.data(), &n, &n);
    EXPECT_EQ(r(1, 2), 0.6);
    EXPECT_EQ(r(2, 3), 0.2);
    EXPECT_EQ(r(3, 4), 0.5);
}

// ---------------------------------------------------------------------------
// rflt_

TEST(Rflt, SignBitsAndPayloads)
{
    const double payload = vt::from_bits(0x7ff8000000000123u);
    const double signalling = vt::from_bits(0x7ff0000000000001u);
    Matrix r = from_rows({{0.5, 0.0, payload, signalling},
                          {0.0, 0.5, 0.25, -0.0},
                          {payload, 0.25, 0.5, 0.75},
                          {signalling, -0.0, 0.75, 0.5}});
    Matrix m = r;
    std::int32_t list[1] = {1}, nlist = 1, n = 4;
    rflt_(m.data(), list, &nlist, &n);
    const std::uint64_t want[4] = {vt::bits(0.5), vt::bits(-0.0), 0xfff8000000000123u,
                                   0xfff0000000000001u};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(vt::bits(m(k, 1)), want[k - 1]) << k;
        EXPECT_EQ(vt::bits(m(1, k)), want[k - 1]) << k;
    }
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 4; ++j) EXPECT_TRUE(vt::same_bits(m(i, j), r(i, j)));
}

struct ReflectCase {
    const char* what;
    I32 list;
    // Entry (i, j) of the result is the input entry times sign(i, j).
    int (*sign)(int i, int j);
};

TEST(Rflt, Symmetric)
{
    const ReflectCase cases[] = {
        {"one", {2}, [](int i, int j) { return i != j && (i == 2 || j == 2) ? -1 : 1; }},
        {"twice", {3, 3}, [](int, int) { return 1; }},
        {"pair", {2, 4},
         [](int i, int j) {
             const bool vi = i == 2 || i == 4, vj = j == 2 || j == 4;
             return i != j && vi != vj ? -1 : 1;
         }},
        {"three times", {1, 1, 1},
         [](int i, int j) { return i != j && (i == 1 || j == 1) ? -1 : 1; }},
    };
    TieValues gen(9);
    const Matrix in = gen.matrix(5, 0);
    for (const ReflectCase& c : cases) {
        Matrix r = in;
        std::int32_t n = 5, nlist = std::int32_t(c.list.size());
        rflt_(r.data(), c.list.data(), &nlist, &n);
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 5; ++j) {
                const std::uint64_t b = vt::bits(in(i, j)) ^ (c.sign(i, j) < 0 ? 1ull << 63 : 0);
                EXPECT_EQ(vt::bits(r(i, j)), b) << c.what << " (" << i << ", " << j << ")";
            }
    }
}

TEST(Rflt, NonSymmetric)
{
    TieValues gen(10);
    const Matrix in = gen.matrix(6, 1);
    std::int32_t n = 6;
    for (std::int32_t times : {1, 2}) {
        Matrix r = in;
        const std::int32_t list[2] = {4, 4};
        rflt_(r.data(), list, &times, &n);
        for (int j = 1; j <= 6; ++j) {
            const std::uint64_t col = vt::bits(in(j, 4)) ^ (j != 4 && times == 1 ? 1ull << 63 : 0);
            EXPECT_EQ(vt::bits(r(j, 4)), col) << j;
            EXPECT_EQ(vt::bits(r(4, j)), col) << j;
        }
    }
}

TEST(Rflt, NothingForEmptyInput)
{
    TieValues gen(11);
    Matrix r = gen.matrix(3, 1), before = r;
    std::int32_t list[1] = {2}, n = 3;
    for (std::int32_t nlist : {0, -2}) {
        rflt_(r.data(), list, &nlist, &n);
        EXPECT_TRUE(vt::same_bits(r.a, before.a));
    }
    std::int32_t one = 1;
    for (std::int32_t m : {0, -3}) {
        rflt_(r.data(), list, &one, &m);
        EXPECT_TRUE(vt::same_bits(r.a, before.a));
    }
}

TEST(Rflt, MatchesReading)
{
    TieValues gen(12);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = gen.integer(1, 50);
        Matrix r = gen.matrix(n, trial % 2), want = r;
        I32 list(gen.integer(1, 2 * n));
        for (auto& v : list) v = gen.integer(1, n);
        rflt_reference(want, list);
        std::int32_t nn = n, nlist = std::int32_t(list.size());
        rflt_(r.data(), list.data(), &nlist, &nn);
        ASSERT_TRUE(vt::same_bits(r.a, want.a)) << "trial " << trial;
    }
}

}  // namespace
