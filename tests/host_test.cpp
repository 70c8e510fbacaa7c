// The library as a host sees it: loaded by name through the operating
// system's loader, routines found by their exported names, unloaded again,
// and nothing else of the library's own in its export table. This program
// is not linked with the library, so every load and unload is real.
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "loader.h"
#include "testing.h"
#include "vorlan.h"

namespace {

const std::set<std::string> routines = {"mimm_", "resid_", "ordr_", "rrdr_", "rflt_", "prop_"};

#ifdef _WIN32
// LoadLibraryA("vorlan") looks for vorlan.dll in the program's folder, where
// the build puts it.
const std::string module_name = "vorlan";
const std::vector<const char*> names = {"vorlan", "vorlan.dll"};
std::string path_of(const char* name) { return name; }
#else
const std::string lib_dir = VORLAN_LIB_DIR;
const std::string module_name = lib_dir + "/vorlan.so";
const std::vector<const char*> names = {"vorlan.so", "libvorlan.so", "libvorlan.so.0"};
std::string path_of(const char* name) { return lib_dir + "/" + name; }
#endif

class LoadByName : public ::testing::TestWithParam<const char*> {};

// The worked two-item model, called through the loader's pointers.
TEST_P(LoadByName, RoutinesRunThroughLoadedPointers)
{
    vt::Module lib(path_of(GetParam()));
    ASSERT_TRUE(lib.loaded()) << lib.error();
    for (const std::string& name : routines)
        EXPECT_NE(lib.symbol(name.c_str()), nullptr) << name;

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

INSTANTIATE_TEST_SUITE_P(Host, LoadByName, ::testing::ValuesIn(names));

// Each load maps the library afresh and each unload removes it from the
// process; a routine that takes and frees scratch memory runs in between.
TEST(Host, LoadsAndUnloadsRepeatedly)
{
    EXPECT_FALSE(vt::Module::resident(module_name));
    for (int k = 0; k < 5; ++k) {
        {
            vt::Module lib(module_name);
            ASSERT_TRUE(lib.loaded()) << lib.error();
            EXPECT_TRUE(vt::Module::resident(module_name));
            auto* prop = lib.get<decltype(prop_)>("prop_");
            ASSERT_NE(prop, nullptr);
            std::vector<double> r = {1.0, 0.5, 0.5, 1.0};
            const std::int32_t n = 2, mode = 1, ipow = 0;
            prop(r.data(), nullptr, &n, &mode, &ipow);
            EXPECT_EQ(r[0], 1.0);
        }
        EXPECT_FALSE(vt::Module::resident(module_name)) << "still loaded after unload " << k;
    }
}

#if defined(__x86_64__)
// The host's x87 precision control must not reach the results: nothing in
// the library, its pow included, computes on the x87 unit. Windows programs
// start with 53-bit precision, MinGW programs switch to 64-bit.
TEST(Host, ResultsIgnoreTheX87PrecisionControl)
{
    vt::Module lib(module_name);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    auto* prop = lib.get<decltype(prop_)>("prop_");
    ASSERT_NE(prop, nullptr);
    auto set_control = [](std::uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); };
    std::uint16_t saved;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    vt::Values v(91, 0.0);
    for (std::int32_t ipow : {137, -251, 300, 77}) {
        const vt::Matrix m = v.matrix(30);
        std::vector<double> extended = m.a, dbl = m.a;
        const std::int32_t n = 30, mode = 1;
        set_control(0x37f);  // 64-bit significands
        prop(extended.data(), nullptr, &n, &mode, &ipow);
        set_control(0x27f);  // 53-bit significands
        prop(dbl.data(), nullptr, &n, &mode, &ipow);
        set_control(saved);
        EXPECT_TRUE(vt::same_bits(extended, dbl)) << "ipow " << ipow;
    }
}
#endif

#ifdef _WIN32
// The export and import tables of vorlan.dll, as the build dumped them with
// objdump -p (a Linux tool, run beside the build rather than under wine).
struct PeTables {
    std::string name;               // the export directory's module name
    int addresses = -1;             // entries in the export address table
    std::set<std::string> exports;  // exported names
    std::set<std::string> imports;  // imported DLLs
    std::string tls_rva = "?";      // the TLS directory's address and size
    std::string tls_size = "?";
    std::set<std::string> sections;
};

PeTables read_dump(const std::string& file)
{
    PeTables t;
    std::ifstream in(file);
    std::string line;
    bool names = false;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::string a, b, c;
        ss >> a >> b;
        if (names && !a.empty() && a[0] == '[') {  // "[   0] mimm_"
            t.exports.insert(line.substr(line.find(']') + 2));
            continue;
        }
        names = line == "[Ordinal/Name Pointer] Table";
        if (a == "DLL" && b == "Name:") ss >> c, t.imports.insert(c);
        else if (a == "Name" && t.name.empty()) ss >> t.name;
        else if (a == "Export" && b == "Address" && line.find("Ordinal Base") == std::string::npos &&
                 t.addresses < 0)
            ss >> c >> c, t.addresses = std::stoi(c, nullptr, 16);
        else if (a == "Entry" && b == "9") ss >> t.tls_rva >> t.tls_size;
        else if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos &&
                 b.size() > 1 && b[0] == '.')
            t.sections.insert(b);  // "  0 .text  000088e8 ..." of the section headers
    }
    return t;
}

TEST(Host, DllExportsExactlyTheRoutinesByName)
{
    const PeTables t = read_dump(VORLAN_DLL_DUMP);
    EXPECT_EQ(t.name, "vorlan.dll");
    EXPECT_EQ(t.exports, routines);
    // As many addresses as names: no entry reachable by ordinal alone.
    EXPECT_EQ(t.addresses, int(routines.size()));
}

// Loading and unloading run nothing but DllMain, the entry point: no C
// runtime start-up (it would bring its constructor table and TLS callbacks
// along), no constructors and no thread-local storage of the library's own.
TEST(Host, DllRunsNothingButItsEntryPoint)
{
    const PeTables t = read_dump(VORLAN_DLL_DUMP);
    ASSERT_TRUE(t.sections.count(".text")) << "no section headers in the dump";
    for (const char* s : {".tls", ".CRT", ".ctors", ".dtors", ".init_array"})
        EXPECT_FALSE(t.sections.count(s)) << s;
    EXPECT_EQ(std::stoull(t.tls_rva, nullptr, 16), 0u) << t.tls_rva;
    EXPECT_EQ(std::stoull(t.tls_size, nullptr, 16), 0u) << t.tls_size;
}

TEST(Host, DllImportsOnlySystemAndCRuntime)
{
    const PeTables t = read_dump(VORLAN_DLL_DUMP);
    ASSERT_FALSE(t.imports.empty());
    for (const std::string& dll : t.imports) {
        const bool crt = dll == "msvcrt.dll" || dll == "ucrtbase.dll" ||
                         dll.rfind("api-ms-win-crt-", 0) == 0;
        EXPECT_TRUE(dll == "KERNEL32.dll" || crt) << dll;
    }
}
#else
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

// Each routine under the soname's version node (nm shows the default
// version as name@@NODE), and the node itself.
TEST(Host, ExportsExactlyTheRoutinesVersioned)
{
    std::set<std::string> versioned = {VORLAN_SYMBOL_VERSION};
    for (const std::string& name : routines) versioned.insert(name + "@@" VORLAN_SYMBOL_VERSION);
    EXPECT_EQ(dynamic_symbols(path_of("libvorlan.so")), versioned);
}
#endif

}  // namespace
