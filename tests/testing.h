// Helpers shared by the tests: bit-exact comparison and random matrices
// full of the values that break numerical code.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace vt {

inline std::uint64_t bits(double x)
{
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline double from_bits(std::uint64_t u)
{
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// Every element equal to the last bit (NaN payloads and signed zeros too).
inline ::testing::AssertionResult same_bits(const std::vector<double>& a,
                                            const std::vector<double>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (bits(a[k]) != bits(b[k]))
            return ::testing::AssertionFailure()
                   << "element " << k << ": " << std::hexfloat << a[k] << " vs " << b[k];
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same_bits(double a, double b)
{
    if (bits(a) == bits(b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << a << " vs " << b;
}

// Column-major square matrix of order n, 1-based accessor.
struct Matrix {
    int n;
    std::vector<double> a;
    explicit Matrix(int order, double fill = 0.0) : n(order), a(std::size_t(order) * order, fill) {}
    double& operator()(int i, int j) { return a[std::size_t(j - 1) * n + (i - 1)]; }
    double operator()(int i, int j) const { return a[std::size_t(j - 1) * n + (i - 1)]; }
    double* data() { return a.data(); }
};

// Random values in [-1, 1], with a share of special ones: NaN (both
// signs), infinities, signed zeros, exact single-precision values and
// values one ulp apart.
class Values {
public:
    explicit Values(std::uint32_t seed, double special = 0.05) : rng_(seed), special_(special) {}

    double next()
    {
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::uniform_real_distribution<double> p(0.0, 1.0);
        if (p(rng_) >= special_) return u(rng_);
        switch (std::uniform_int_distribution<int>(0, 7)(rng_)) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return -std::numeric_limits<double>::quiet_NaN();
        case 2: return std::numeric_limits<double>::infinity();
        case 3: return -std::numeric_limits<double>::infinity();
        case 4: return 0.0;
        case 5: return -0.0;
        case 6: return static_cast<float>(u(rng_));
        default: return std::nextafter(0.7, 1.0);
        }
    }

    // A symmetric matrix with unit diagonal unless raw is set, in which
    // case every entry is drawn independently.
    Matrix matrix(int n, bool raw = false)
    {
        Matrix m(n);
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) {
                if (raw) m(i, j) = next();
                else if (i == j) m(i, j) = 1.0;
                else if (i < j) m(i, j) = m(j, i) = next();
            }
        return m;
    }

    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    std::mt19937& rng() { return rng_; }

private:
    std::mt19937 rng_;
    double special_;
};

// Equal to the last bit, except that any NaN matches any NaN: for
// expectations where the NaN's sign comes from the hardware's default NaN.
inline ::testing::AssertionResult same_values(const std::vector<double>& a,
                                              const std::vector<double>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (bits(a[k]) != bits(b[k]) && !(std::isnan(a[k]) && std::isnan(b[k])))
            return ::testing::AssertionFailure()
                   << "element " << k << ": " << std::hexfloat << a[k] << " vs " << b[k];
    }
    return ::testing::AssertionSuccess();
}


}  // namespace vt
