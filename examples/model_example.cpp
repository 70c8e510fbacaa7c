// A host of the routines alone: loads the vorlan library by name, as R or
// Python would, runs the two-item model and a chained order on arrays of its
// own, and prints what the routines returned. Reading files, parsing groups
// and checking a user's input are the analysis core's work (analysis/, its
// C API in vorlan_analysis.h); this program only shows how a host meets the
// six exports.
//
//   vorlan_example [--lib PATH]
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "vorlan.h"

namespace {

// The library through the operating system's loader: dlopen on POSIX,
// LoadLibraryA on Windows (a bare "vorlan" finds vorlan.dll beside the program).
void* open(const char* name)
{
#ifdef _WIN32
    return reinterpret_cast<void*>(LoadLibraryA(name));
#else
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
#endif
}

template <class F>
F* symbol(void* lib, const char* name)
{
#ifdef _WIN32
    return reinterpret_cast<F*>(GetProcAddress(static_cast<HMODULE>(lib), name));
#else
    return reinterpret_cast<F*>(dlsym(lib, name));
#endif
}

using Mimm = void(double*, const int32_t*, const int32_t*, const int32_t*, const int32_t*, double*, double*);
using Ordr = void(const double*, int32_t*, const int32_t*, int32_t*);

}  // namespace

int main(int argc, char** argv)
{
    const char* path = VORLAN_DEFAULT_LIB;
    if (argc == 3 && std::strcmp(argv[1], "--lib") == 0) path = argv[2];
    else if (argc != 1) {
        std::fprintf(stderr, "usage: vorlan_example [--lib PATH]\n");
        return 2;
    }
    void* lib = open(path);
    if (lib == nullptr) {
        std::fprintf(stderr, "vorlan_example: cannot load %s\n", path);
        return 1;
    }
    Mimm* mimm = symbol<Mimm>(lib, "mimm_");
    Ordr* ordr = symbol<Ordr>(lib, "ordr_");
    if (mimm == nullptr || ordr == nullptr) {
        std::fprintf(stderr, "vorlan_example: %s does not export mimm_ and ordr_\n", path);
        return 1;
    }

    // Two items correlated 0.5 in one group, and room for its composite:
    // the extended matrix of order ni + nf, column-major.
    double r[9] = {1, 0.5, 0, 0.5, 1, 0, 0, 0, 0}, alpha = 0, omega = 0;
    const int32_t ind[2] = {1, 2}, ni = 2, nf = 1, niter = 1;
    mimm(r, ind, &ni, &nf, &niter, &alpha, &omega);
    std::printf("two items, r = 0.5, one iteration: alpha %.9g, omega %.9g, loading %.9g\n", alpha, omega, r[6]);

    // The chained order of four variables from the one with the largest
    // row sum of squares.
    const double c[16] = {1, 0.2, 0.6, 0.1, 0.2, 1, 0.3, 0.5, 0.6, 0.3, 1, 0.4, 0.1, 0.5, 0.4, 1};
    const int32_t n = 4;
    int32_t order[4] = {0, 0, 0, 0}, first = 0;
    ordr(c, order, &n, &first);
    std::printf("chained order of four variables: %d %d %d %d (started at %d)\n", order[0], order[1], order[2],
                order[3], first);
    // The routines give exactly these results, on every target.
    const bool exact = alpha == 0x1.555556p-1 && omega == 0x1.89d89ep-1 && order[0] == 3 && order[3] == 4;
    std::printf("%s\n", exact ? "ok" : "unexpected results");
    return exact ? 0 : 1;
}
