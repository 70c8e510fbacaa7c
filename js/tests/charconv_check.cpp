// Reading and writing doubles as the core does (std::from_chars and the
// shortest std::to_chars): the native build's listing, from the standard
// library, must equal the WebAssembly build's, from js/compat/cxx20.h.
//
//   charconv_check SEED COUNT > listing
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

void line(const char* text, std::size_t size)
{
    double v = 7;
    const auto [end, ec] = std::from_chars(text, text + size, v);
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    // Which NaN a text reads as is not part of the results.
    if (std::isnan(v)) u = std::signbit(v) ? 1 : 2;
    // errno values differ between C libraries: the kind is named.
    const char* kind = ec == std::errc() ? "ok" : ec == std::errc::invalid_argument ? "invalid" : "range";
    std::printf("read '%.*s' %td %s %016" PRIx64 "\n", int(size), text, end - text, kind, u);
}

void put(double v)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    line(text, std::size_t(end - text));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    std::mt19937_64 rng(std::strtoull(argv[1], nullptr, 10));
    const long count = std::atol(argv[2]);
    for (long k = 0; k < count; ++k) {
        const std::uint64_t u = rng();
        double v;
        std::memcpy(&v, &u, sizeof v);
        put(v);                                                     // any bits
        put(double(std::int64_t(rng() % 2000001) - 1000000) / 1000);  // data-like
        put(std::ldexp(1.0, int(rng() % 2100) - 1075));              // powers of two
    }
    for (double v : {0.0, -0.0, 1.0, 0.1, 1e21, 1e22, 1e16, 1e15, 5e-324, 1.7976931348623157e308,
                     HUGE_VAL, -HUGE_VAL, double(NAN)})
        put(v);
    // Whole numbers, the scores of most data, and the edge of their short path.
    for (int i = -1000; i <= 1000; ++i) put(i);
    for (double v : {9999.0, 10000.0, 99999.0, 100000.0, 100001.0, -99999.0, -100000.0, 99999.5, 1e5 - 1e-11})
        put(v);
    const char* texts[] = {"1e", "1e+", "-", "-.", ".", " 1", "+1", "0x10", "1.5e400", "1e-400",
                           "infinity", "INF", "-nan(abc)", "nan(", "12abc", "1.", ".5", "00012",
                           "1e-310", "-0", "", "2.2250738585072011e-308", "1,5", "4.9e-324"};
    for (const char* t : texts) line(t, std::strlen(t));
    return 0;
}
