// The kernel choice against what the operating system reports, by its own
// means, about the wide registers: IsProcessorFeaturePresent on Windows
// (wine answers it from the Linux host), the flags of /proc/cpuinfo on
// Linux, which drops avx and avx512f when the kernel does not keep those
// registers' state. The library asks cpuid and xgetbv itself; both must
// agree.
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

struct Reported {
    bool known = false, avx = false, avx512 = false;
};

Reported reported()
{
    Reported r;
#if defined(_WIN32)
    r.known = true;
    r.avx = IsProcessorFeaturePresent(PF_AVX_INSTRUCTIONS_AVAILABLE) != 0;
    r.avx512 = IsProcessorFeaturePresent(PF_AVX512F_INSTRUCTIONS_AVAILABLE) != 0;
#elif defined(__linux__)
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream ss(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string f; ss >> f;) flags.insert(f);
        r.known = true;
        r.avx = flags.count("avx") != 0;
        r.avx512 = flags.count("avx512f") != 0;
        break;
    }
#endif
    return r;
}

TEST(Detect, WideKernelsAreThoseTheSystemReports)
{
    const Reported os = reported();
    if (!os.known) GTEST_SKIP() << "the system reports nothing to compare with";
    EXPECT_EQ(vorlan::profile::supported(Kernel::avx), os.avx);
    EXPECT_EQ(vorlan::profile::supported(Kernel::avx512), os.avx512);
    const Kernel widest = os.avx512 ? Kernel::avx512 : os.avx ? Kernel::avx : Kernel::sse2;
    EXPECT_EQ(vorlan::profile::choose(200), widest);
}

}  // namespace
