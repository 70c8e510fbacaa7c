// The kernel choice against what the machine running the tests says about
// itself. VORLAN_EXPECT_KERNELS lists the wide kernels this CPU and
// operating system can run ("avx", "avx,avx512" or "none"), as read
// outside the program (e.g. from /proc/cpuinfo, whose flags Linux clears
// when it does not keep the registers' state). Under wine the detection
// must agree with the Linux host it runs on; without the variable there is
// nothing to compare with.
#include <cstdlib>
#include <string>

#include "profile/profile.h"
#include "testing.h"

namespace {

using vorlan::profile::Kernel;

TEST(Detect, WideKernelsAreThoseTheMachineReports)
{
    const char* env = std::getenv("VORLAN_EXPECT_KERNELS");
    if (!env) GTEST_SKIP() << "VORLAN_EXPECT_KERNELS is not set";
    const std::string want = std::string(",") + env + ",";
    const bool avx = want.find(",avx,") != std::string::npos;
    const bool avx512 = want.find(",avx512,") != std::string::npos;
    EXPECT_EQ(vorlan::profile::supported(Kernel::avx), avx);
    EXPECT_EQ(vorlan::profile::supported(Kernel::avx512), avx512);
    const Kernel widest = avx512 ? Kernel::avx512 : avx ? Kernel::avx : Kernel::sse2;
    EXPECT_EQ(vorlan::profile::choose(200), widest);
}

}  // namespace
