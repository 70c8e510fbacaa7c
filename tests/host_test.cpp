// The library as a host sees it: loaded by file name through the dynamic
// loader, routines found by their exported names, and nothing else of the
// library's own in its dynamic symbol table.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "testing.h"
#include "vorlan.h"

namespace {

const std::string lib_dir = VORLAN_LIB_DIR;

const std::set<std::string> routines = {"mimm_", "resid_", "ordr_", "rrdr_", "rflt_", "prop_"};

struct Library {
    void* handle;
    explicit Library(const std::string& file) : handle(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (handle) dlclose(handle);
    }
    template <class F>
    F* get(const char* name) const
    {
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
};

class LoadByName : public ::testing::TestWithParam<const char*> {};

// The worked two-item model, called through the loader's pointers.
TEST_P(LoadByName, RoutinesRunThroughLoadedPointers)
{
    Library lib(lib_dir + "/" + GetParam());
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    for (const std::string& name : routines)
        EXPECT_NE(dlsym(lib.handle, name.c_str()), nullptr) << name;

    auto* mimm = lib.get<decltype(mimm_)>("mimm_");
    auto* resid = lib.get<decltype(resid_)>("resid_");
    ASSERT_TRUE(mimm && resid);
    std::vector<double> r = {1.0, 0.5, -9.0, 0.5, 1.0, -9.0, -9.0, -9.0, -9.0};
    const std::int32_t ind[2] = {1, 2}, ni = 2, nf = 1, niter = 1;
    double alpha = 0, omega = 0;
    mimm(r.data(), ind, &ni, &nf, &niter, &alpha, &omega);
    EXPECT_TRUE(vt::same_bits(alpha, 0x1.555556p-1));
    EXPECT_TRUE(vt::same_bits(omega, 0x1.89d89ep-1));
    resid(r.data(), ind, &ni, &nf);
    EXPECT_TRUE(vt::same_bits(r[1], -0x1.fffff7dc9f848p-4));
    EXPECT_TRUE(vt::same_bits(r[8], 0x1.ffffff2fa98d2p-1));
}

INSTANTIATE_TEST_SUITE_P(Host, LoadByName,
                         ::testing::Values("vorlan.so", "libvorlan.so", "libvorlan.so.0"));

TEST(Host, LoadsAndUnloadsRepeatedly)
{
    for (int k = 0; k < 3; ++k) {
        Library lib(lib_dir + "/vorlan.so");
        ASSERT_NE(lib.handle, nullptr) << dlerror();
    }
}

std::set<std::string> dynamic_symbols(const std::string& file)
{
    std::set<std::string> names;
    const std::string cmd = std::string(VORLAN_NM) + " -D --defined-only " + file;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        s.erase(s.find_last_not_of(" \n\r") + 1);
        const auto sp = s.find_last_of(' ');
        names.insert(sp == std::string::npos ? s : s.substr(sp + 1));
    }
    pclose(p);
    return names;
}

TEST(Host, ExportsExactlyTheRoutines)
{
    EXPECT_EQ(dynamic_symbols(lib_dir + "/libvorlan.so"), routines);
}

}  // namespace
