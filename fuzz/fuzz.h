// What the routine fuzz targets share: a stream of matrix entries decoded
// from the input, arrays with guard zones on both sides, and comparison to
// the last bit. A mismatch or a damaged guard prints what differs and
// aborts, which libFuzzer reports as a crash and saves the input for.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define VORLAN_FUZZ_ASAN 1
#endif
#endif

namespace vf {

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "vorlan fuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }
inline std::uint64_t bits(std::int32_t x) { return std::uint32_t(x); }

// An array of n elements with `guard` sentinels before and after it, in one
// allocation. Under AddressSanitizer the guards are also poisoned, so a read
// of them stops at once; without it, check() still finds any write to them.
template <class T>
class Guarded {
public:
    static constexpr std::size_t guard = 8;

    Guarded(std::size_t n, T sentinel) : n_(n), sentinel_(sentinel), a_(n + 2 * guard, sentinel)
    {
        poison(true);
    }
    Guarded(const std::vector<T>& v, T sentinel) : Guarded(v.size(), sentinel)
    {
        std::copy(v.begin(), v.end(), data());
    }
    ~Guarded() { poison(false); }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T* data() { return a_.data() + guard; }
    const T* data() const { return a_.data() + guard; }
    std::size_t size() const { return n_; }
    std::vector<T> values() const { return std::vector<T>(data(), data() + n_); }

    // Aborts, naming the array, if anything was written to a guard.
    void check(const char* what)
    {
        poison(false);
        for (std::size_t k = 0; k < a_.size(); ++k) {
            if ((k < guard || k >= guard + n_) && bits(a_[k]) != bits(sentinel_)) {
                std::fprintf(stderr, "vorlan fuzz: %s: guard element %td written\n", what,
                             std::ptrdiff_t(k) - std::ptrdiff_t(guard));
                fail("write outside an array");
            }
        }
        poison(true);
    }

private:
    void poison([[maybe_unused]] bool on)
    {
#ifdef VORLAN_FUZZ_ASAN
        const std::size_t bytes = guard * sizeof(T);
        if (on) {
            ASAN_POISON_MEMORY_REGION(a_.data(), bytes);
            ASAN_POISON_MEMORY_REGION(data() + n_, bytes);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(a_.data(), a_.size() * sizeof(T));
        }
#endif
    }

    std::size_t n_;
    T sentinel_;
    std::vector<T> a_;
};

// Sentinels no routine would write: a NaN with a payload of its own, and an
// integer no index takes.
inline double guard_double() { return std::bit_cast<double>(0x7ff4deadbeef5a5aULL); }
constexpr std::int32_t guard_int = 0x5a5a5a5a;

// Where two NaNs meet in one addition of the model's sums, which one
// survives is up to the instruction the compiler picks; the model's paths
// are then held to NaN for NaN unless VORLAN_FUZZ_STRICT is set.
inline bool nan_any_in_sums()
{
    static const bool strict = std::getenv("VORLAN_FUZZ_STRICT") != nullptr;
    return !strict;
}

// Element-wise equality of two arrays. Bit for bit (NaN payloads and signed
// zeros too), or with any NaN matching any NaN when nan_any is set.
template <class T>
void same(const char* what, const T* a, const T* b, std::size_t n, bool nan_any = false)
{
    for (std::size_t k = 0; k < n; ++k) {
        if (bits(a[k]) == bits(b[k])) continue;
        if constexpr (std::is_floating_point_v<T>) {
            if (nan_any && std::isnan(a[k]) && std::isnan(b[k])) continue;
            std::fprintf(stderr, "vorlan fuzz: %s: element %zu: %a (%016llx) vs %a (%016llx)\n",
                         what, k, a[k], (unsigned long long)bits(a[k]), b[k],
                         (unsigned long long)bits(b[k]));
        } else {
            std::fprintf(stderr, "vorlan fuzz: %s: element %zu: %lld vs %lld\n", what, k,
                         (long long)a[k], (long long)b[k]);
        }
        fail("results differ");
    }
}

template <class T, class U>
void same(const char* what, const Guarded<T>& a, const U& b, bool nan_any = false)
{
    if (a.size() != b.size()) fail("sizes differ");
    same(what, a.data(), b.data(), a.size(), nan_any);
}

// Matrix entries. The first bytes of the input give the entries; once they
// run out, a generator seeded from the input goes on, so that a short input
// still fills a large matrix. Each entry is of a kind chosen among those
// the header enables: plain values in [-1, 1], exact ties, signed zeros,
// NaN with payloads (quiet and signalling, both signs), infinities,
// subnormals of double and of single precision, values at and beyond the
// edge of single precision, one-ulp neighbours, raw bit patterns, values
// whose squares overflow, and repeats of the last value or its negation.
class Entries {
public:
    enum Kind : unsigned {
        uniform, ties, zero, quiet_nan, signalling_nan, infinity, subnormal, float_tiny,
        float_edge, neighbour, raw, huge, repeat, negated, exact_float, kinds
    };

    // mask: the kinds that may occur besides `uniform`; special: out of
    // 256, how often an entry is of one of those kinds.
    Entries(FuzzedDataProvider& in, std::uint16_t mask, std::uint8_t special)
        : mask_(mask & ((1u << kinds) - 1)), special_(special)
    {
        bytes_ = in.ConsumeRemainingBytes<std::uint8_t>();
        state_ = 0x9e3779b97f4a7c15ULL ^ bytes_.size();
        for (std::uint8_t b : bytes_) state_ = (state_ ^ b) * 0x100000001b3ULL;
    }

    double next()
    {
        const unsigned pick = byte();
        unsigned kind = uniform;
        if (pick < special_ && mask_ != 0) {
            // The (pick)-th enabled kind, counted cyclically.
            unsigned k = pick % kinds;
            while (!(mask_ >> k & 1)) k = (k + 1) % kinds;
            kind = k;
        }
        last_ = make(kind);
        return last_;
    }

    std::uint8_t byte()
    {
        if (pos_ < bytes_.size()) return bytes_[pos_++];
        state_ += 0x9e3779b97f4a7c15ULL;  // splitmix64
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return std::uint8_t(z ^ (z >> 31));
    }

    std::uint64_t word(int nbytes)
    {
        std::uint64_t w = 0;
        for (int k = 0; k < nbytes; ++k) w = w << 8 | byte();
        return w;
    }

private:
    double make(unsigned kind)
    {
        const bool negative = byte() & 1;
        const double sign = negative ? -1.0 : 1.0;
        const std::uint64_t sign_bit = negative ? 1ULL << 63 : 0;
        switch (kind) {
        case ties: return sign * double(byte() % 9) / 8.0;  // 0, 1/8, ..., 1
        case zero: return sign * 0.0;
        case quiet_nan:
            return std::bit_cast<double>(sign_bit | 0x7ff8000000000000ULL | word(7) >> 5);
        case signalling_nan:
            return std::bit_cast<double>(sign_bit | 0x7ff0000000000000ULL | (word(7) >> 6) | 1);
        case infinity: return sign * INFINITY;
        case subnormal: return std::bit_cast<double>(sign_bit | (word(7) >> 4));
        case float_tiny:  // around and below the smallest normal float
            return sign * std::ldexp(double(word(3) | 1), -126 - byte() % 40);
        case float_edge: {
            // FLT_MAX, the largest double that still rounds to it, the
            // halfway point that rounds to infinity, and their neighbours.
            const double edge[] = {FLT_MAX, 0x1.fffffefffffffp127, 0x1.ffffffp127,
                                   0x1.ffffff0000001p127, 0x1p128, 0x1.fffffep126,
                                   double(FLT_MIN), 0x1p-149, 0x1p-150, 0x1.0000000000001p-150};
            return sign * edge[byte() % (sizeof edge / sizeof edge[0])];
        }
        case neighbour: {
            const double base[] = {last_, 0.7, 0.1, double(float(0.7)), double(float(0.1)),
                                   1.0, 0.5};
            const double b = base[byte() % 7];
            return std::nextafter(b, (byte() & 1) ? INFINITY : -INFINITY);
        }
        case raw: return std::bit_cast<double>(word(8));
        case huge: {
            const double big[] = {0x1p512, 1e154, 1e300, DBL_MAX, DBL_MIN, 1e-160, 1e38, 3e38};
            return sign * big[byte() % 8];
        }
        case repeat: return last_;
        case negated: return -last_;
        case exact_float: return sign * double(float(double(word(3)) / double(1 << 24)));
        default: return sign * double(word(2)) / 65535.0;
        }
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::uint64_t state_;
    std::uint16_t mask_;
    std::uint8_t special_;
    double last_ = 0.5;
};

// How the matrix is filled: every entry drawn on its own, symmetric, or
// mirrored with the sign of the mirrored entry drawn (same magnitudes).
enum class Shape { raw, symmetric, mirrored_magnitude };

// A column-major matrix of order n; a unit diagonal when `unit` is set.
inline std::vector<double> matrix(Entries& e, int n, Shape shape, bool unit)
{
    std::vector<double> r(std::size_t(n > 0 ? n : 0) * (n > 0 ? n : 0));
    auto at = [&](int i, int j) -> double& { return r[std::size_t(j - 1) * n + (i - 1)]; };
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) {
            if (shape == Shape::raw || i == j) {
                at(i, j) = e.next();
            } else if (i < j) {
                const double x = e.next();
                at(i, j) = x;
                at(j, i) = shape == Shape::symmetric || !(e.byte() & 1) ? x : -x;
            }
        }
    }
    if (unit)
        for (int i = 1; i <= n; ++i) at(i, i) = 1.0;
    return r;
}

// The header every routine target starts with: entry kinds and shape.
struct Fill {
    std::uint16_t mask;
    std::uint8_t special;
    Shape shape;
    bool unit;

    explicit Fill(FuzzedDataProvider& in)
        : mask(in.ConsumeIntegral<std::uint16_t>()), special(in.ConsumeIntegral<std::uint8_t>()),
          shape(Shape(in.ConsumeIntegralInRange<int>(0, 2))), unit(in.ConsumeBool())
    {
    }
};

}  // namespace vf
