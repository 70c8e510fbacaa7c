// The kernel choice against a witness of the test's own: the processor's
// feature bits (cpuid) and the registers the operating system saves
// (xgetbv), read here without the library's code. What the operating
// system says by its own means backs the witness where it can: the flags
// of /proc/cpuinfo on Linux, which drop avx and avx512f when the kernel
// does not keep those registers' state; IsProcessorFeaturePresent on
// Windows, but only its yes: wine 8.0 answers no for AVX-512 on processors
// that have it, and older Windows versions know no AVX-512 feature at all.
#include <cpuid.h>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "profile/profile.h"
#include "testing.h"

namespace {

using vorlan::profile::Kernel;

struct Wide {
    bool avx = false, avx512 = false;
};

// AVX needs the processor's AVX and OSXSAVE bits and the SSE and AVX state
// enabled in XCR0 (bits 1, 2); AVX-512F needs leaf 7's bit besides and the
// opmask and upper ZMM state enabled too (bits 5, 6, 7).
Wide witness()
{
    Wide w;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return w;
    const bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
    if (!osxsave) return w;
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    const std::uint64_t xcr0 = (std::uint64_t{hi} << 32) | lo;
    w.avx = avx && (xcr0 & 0x6) == 0x6;
    bool avx512f = false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) avx512f = (b >> 16) & 1;
    w.avx512 = w.avx && avx512f && (xcr0 & 0xe6) == 0xe6;
    return w;
}

TEST(Detect, WideKernelsAreThoseTheProcessorAndSystemEnable)
{
    const Wide w = witness();
    EXPECT_EQ(vorlan::profile::supported(Kernel::avx), w.avx);
    EXPECT_EQ(vorlan::profile::supported(Kernel::avx512), w.avx512);
    const Kernel widest = w.avx512 ? Kernel::avx512 : w.avx ? Kernel::avx : Kernel::sse2;
    EXPECT_EQ(vorlan::profile::choose(200), widest);
    std::printf("wide kernels on this machine: avx %s, avx512 %s\n", w.avx ? "yes" : "no",
                w.avx512 ? "yes" : "no");
}

TEST(Detect, SystemAgreesWithTheWitness)
{
    const Wide w = witness();
#if defined(_WIN32)
    // A yes from Windows must be the witness's yes too; a no proves nothing.
    if (IsProcessorFeaturePresent(PF_AVX_INSTRUCTIONS_AVAILABLE)) EXPECT_TRUE(w.avx);
    if (IsProcessorFeaturePresent(PF_AVX512F_INSTRUCTIONS_AVAILABLE)) EXPECT_TRUE(w.avx512);
    else if (w.avx512)
        std::printf("Windows reports no AVX-512 where the processor and XCR0 enable it "
                    "(wine does so); the witness decides\n");
#elif defined(__linux__)
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream ss(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string f; ss >> f;) flags.insert(f);
        EXPECT_EQ(flags.count("avx") != 0, w.avx);
        EXPECT_EQ(flags.count("avx512f") != 0, w.avx512);
        return;
    }
    GTEST_SKIP() << "/proc/cpuinfo lists no flags to compare with";
#else
    GTEST_SKIP() << "the system reports nothing to compare with";
#endif
}

}  // namespace
