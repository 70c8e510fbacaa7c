// Scratch memory through the real library: the library's calls to malloc
// and free are routed through this executable, which watches what a
// routine asks for and can refuse it. A refused allocation must give the
// same result as a granted one, and whatever is granted must be released
// before the routine returns.
#include <cstddef>
#include <cstring>
#include <functional>

#include "testing.h"
#include "vorlan.h"

namespace {

// Per thread, so that nothing gtest does on another thread is counted.
thread_local bool watching = false;
thread_local bool refusing = false;
thread_local int requests = 0, releases = 0;
thread_local std::size_t smallest = ~std::size_t{0};

void* (*real_malloc)(std::size_t) = nullptr;
void (*real_free)(void*) = nullptr;

void* watched_malloc(std::size_t n)
{
    if (!watching) return real_malloc(n);
    ++requests;
    if (n < smallest) smallest = n;
    return refusing ? nullptr : real_malloc(n);
}

void watched_free(void* p)
{
    if (watching && p) ++releases;
    real_free(p);
}

}  // namespace

#ifdef _WIN32
// vorlan.dll calls the C runtime's malloc and free through its import
// address table. At start-up this executable (linked with the DLL, so it is
// loaded) points those two entries at the watched functions.
#include "loader.h"

namespace {

// Replaces the module's import of `name` by `hook`; returns the entry's
// previous value, or null if the module imports no such name.
void* patch_import(HMODULE module, const char* name, void* hook)
{
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         d->Name; ++d) {
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), name) != 0) continue;
            DWORD protect;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protect);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protect, &protect);
            return previous;
        }
    }
    return nullptr;
}

const bool hooked = [] {
    HMODULE dll = GetModuleHandleA("vorlan");
    if (!dll) return false;
    real_malloc = reinterpret_cast<void* (*)(std::size_t)>(
        patch_import(dll, "malloc", reinterpret_cast<void*>(&watched_malloc)));
    real_free = reinterpret_cast<void (*)(void*)>(
        patch_import(dll, "free", reinterpret_cast<void*>(&watched_free)));
    return real_malloc && real_free;
}();

}  // namespace
#else
// The executable's own malloc and free take the place of the C library's
// for the whole process, the shared library included.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void __libc_free(void*);

namespace {
const bool hooked = (real_malloc = __libc_malloc, real_free = __libc_free, true);
}

extern "C" void* malloc(std::size_t n)
{
    return real_malloc ? watched_malloc(n) : __libc_malloc(n);
}

extern "C" void free(void* p)
{
    if (real_free) watched_free(p);
    else __libc_free(p);
}
#endif

namespace {

struct Watch {
    explicit Watch(bool refuse)
    {
        EXPECT_TRUE(hooked) << "the library's malloc and free are not routed here";
        requests = releases = 0;
        smallest = ~std::size_t{0};
        refusing = refuse;
        watching = true;
    }
    ~Watch() { watching = refusing = false; }
};

std::vector<double> residuals(int ni, std::uint32_t seed, bool refuse)
{
    vt::Values v(seed, 0.02);
    std::vector<std::int32_t> ind;
    std::vector<std::int32_t> last;
    for (int f = 1; f <= ni; f += 5) {
        ind.push_back(f);
        last.push_back(std::min(ni, f + 4));
    }
    const std::int32_t nf = std::int32_t(last.size()), n = ni, niter = 2;
    ind.insert(ind.end(), last.begin(), last.end());
    vt::Matrix m = v.matrix(ni + nf);
    std::vector<double> alpha(nf), omega(nf);
    mimm_(m.data(), ind.data(), &n, &nf, &niter, alpha.data(), omega.data());
    {
        Watch w(refuse);
        resid_(m.data(), ind.data(), &n, &nf);
    }
    return m.a;
}

TEST(Scratch, RefusedHeapGivesTheSameResidualsAndLeaksNothing)
{
    for (int ni : {1, 2, 7, 64, 65, 150}) {
        const auto granted = residuals(ni, 50 + ni, false);
        EXPECT_GE(requests, 1) << ni;
        EXPECT_EQ(releases, requests) << ni;
        const auto refused = residuals(ni, 50 + ni, true);
        EXPECT_GE(requests, 1) << ni;
        EXPECT_EQ(releases, 0) << ni;
        EXPECT_TRUE(vt::same_values(refused, granted)) << ni;
    }
}

std::vector<double> rearranged(int n, int nord, std::uint32_t seed, bool refuse)
{
    vt::Values v(seed, 0.05);
    vt::Matrix m = v.matrix(n, true);
    std::vector<std::int32_t> ord(std::max(nord, 1));
    for (auto& o : ord) o = v.integer(1, n);  // repeats included
    const std::int32_t no = nord, order = n;
    {
        Watch w(refuse);
        rrdr_(m.data(), ord.data(), &no, &order);
    }
    return m.a;
}

TEST(Scratch, RefusedHeapGivesTheSameRearrangement)
{
    for (auto [n, nord] : {std::pair{1, 1}, {2, 2}, {3, 3}, {5, 2}, {40, 40}, {90, 61}}) {
        const auto granted = rearranged(n, nord, 7 * n + nord, false);
        EXPECT_EQ(requests, 1) << n;
        EXPECT_EQ(releases, 1) << n;
        const auto refused = rearranged(n, nord, 7 * n + nord, true);
        EXPECT_EQ(requests, 1) << n;
        EXPECT_TRUE(vt::same_bits(refused, granted)) << n << " " << nord;
    }
}

std::vector<double> coefficients(int n, int mode, int ipow, std::uint32_t seed, bool refuse)
{
    vt::Values v(seed, 0.03);
    vt::Matrix m = v.matrix(n);
    const std::int32_t order = n, md = mode, ip = ipow;
    {
        Watch w(refuse);
        prop_(m.data(), nullptr, &order, &md, &ip);
    }
    return m.a;
}

TEST(Scratch, RefusedHeapGivesTheSameCoefficients)
{
    for (int n : {1, 2, 11, 40, 97, 260}) {
        for (int mode : {0, 1}) {
            const auto granted = coefficients(n, mode, 150, 3 * n + mode, false);
            EXPECT_GE(requests, 1) << n;
            EXPECT_EQ(releases, requests) << n;
            const auto refused = coefficients(n, mode, 150, 3 * n + mode, true);
            EXPECT_GE(requests, 1) << n;
            EXPECT_TRUE(vt::same_values(refused, granted)) << n << " mode " << mode;
        }
    }
}

// The scratch contract at order 0 (frame/scratch.h): the request is
// max(bytes, 1), never malloc(0), whose null result some C libraries give
// and the routine would take for a refused heap. So a routine with scratch
// memory and an order of 0 asks for one byte and gives it back, touching
// nothing else.
TEST(Scratch, EmptyOrderAsksForOneByte)
{
    std::vector<double> r(1, 0.25);
    const std::int32_t ind[2] = {1, 1}, zero = 0, minus = -1;
    const std::vector<std::function<void()>> calls = {
        [&] { resid_(r.data(), ind, &zero, &zero); },
        [&] { rrdr_(r.data(), ind, &zero, &zero); },
        [&] { rrdr_(r.data(), ind, &minus, &zero); },
        [&] { prop_(r.data(), nullptr, &zero, &zero, &zero); },
    };
    for (std::size_t k = 0; k < calls.size(); ++k) {
        {
            Watch w(false);
            calls[k]();
        }
        EXPECT_EQ(requests, 1) << k;
        EXPECT_EQ(smallest, 1u) << k;
        EXPECT_EQ(releases, 1) << k;
        EXPECT_EQ(r[0], 0.25) << k;
    }
}

}  // namespace
