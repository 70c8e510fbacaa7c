// A host program: loads the vorlan library by name, as R or Python would,
// and runs the measurement model on a correlation matrix read from CSV.
//
//   vorlan_example [--lib PATH] [--groups 1-4,5-9,...] [--niter N] [file.csv]
//
// Without arguments it reads the bundled 24 ability tests with their five
// groups and prints, per group, its size, alpha and omega, then the
// composite correlations and the largest residual correlations.
//
// The routines check nothing, so this program checks everything it passes
// them: the CSV must be a square table with a header row and a row-name
// column, and the groups must split the items 1..n into consecutive runs.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "vorlan.h"

namespace {

// The library, loaded through the operating system's loader: dlopen on
// POSIX, LoadLibraryA on Windows (a bare "vorlan" finds vorlan.dll in this
// program's folder).
class Library {
public:
    explicit Library(const std::string& name)
    {
#ifdef _WIN32
        handle_ = LoadLibraryA(name.c_str());
        if (!handle_) error_ = "Windows error " + std::to_string(GetLastError());
#else
        handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) error_ = dlerror();
#endif
    }
    ~Library()
    {
        if (!handle_) return;
#ifdef _WIN32
        FreeLibrary(handle_);
#else
        dlclose(handle_);
#endif
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    template <class F>
    F* get(const char* name) const
    {
#ifdef _WIN32
        return reinterpret_cast<F*>(GetProcAddress(handle_, name));
#else
        return reinterpret_cast<F*>(dlsym(handle_, name));
#endif
    }

private:
#ifdef _WIN32
    HMODULE handle_;
#else
    void* handle_;
#endif
    std::string error_;
};

struct Table {
    std::vector<std::string> names;
    std::vector<double> r;  // column-major, order names.size()
};

std::vector<std::string> split_csv(const std::string& line)
{
    std::vector<std::string> out;
    std::string field;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) {
            out.push_back(field);
            field.clear();
        } else if (c != '\r') field += c;
    }
    out.push_back(field);
    return out;
}

// The whole field is one number (surrounding blanks allowed).
bool to_number(const std::string& s, double& x)
{
    const char* p = s.c_str();
    char* end = nullptr;
    x = std::strtod(p, &end);
    if (end == p) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0';
}

bool read_matrix(const std::string& path, Table& t, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    if (!std::getline(in, line)) {
        error = path + " is empty";
        return false;
    }
    const std::vector<std::string> header = split_csv(line);
    double x;
    if (header.size() < 2 || (!header[0].empty() && to_number(header[0], x))) {
        error = path + ": the header must be a blank corner cell followed by the variable names";
        return false;
    }
    t.names.assign(header.begin() + 1, header.end());
    // Filled row by row as the rows arrive: a long header alone asks for
    // no memory.
    const std::size_t n = t.names.size();
    std::vector<std::vector<double>> rows;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string row = "row " + std::to_string(i + 1);
        if (!std::getline(in, line)) {
            error = path + ": " + std::to_string(i) + " rows for " + std::to_string(n) +
                    " variables; the matrix must be square";
            return false;
        }
        const std::vector<std::string> f = split_csv(line);
        if (f.size() != n + 1) {
            error = path + ": " + row + " has " + std::to_string(f.size()) + " fields, not " +
                    std::to_string(n + 1) + " (a row name and " + std::to_string(n) + " values)";
            return false;
        }
        if (f[0].empty() || to_number(f[0], x)) {
            error = path + ": " + row + " starts with '" + f[0] +
                    "', not a row name; the first column must hold the variable names";
            return false;
        }
        rows.emplace_back(n);
        for (std::size_t j = 0; j < n; ++j) {
            if (!to_number(f[j + 1], rows[i][j])) {
                error = path + ": " + row + ", column " + std::to_string(j + 1) + ": '" +
                        f[j + 1] + "' is not a number";
                return false;
            }
        }
    }
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            error = path + ": more rows than the " + std::to_string(n) + " variables";
            return false;
        }
    }
    t.r.resize(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) t.r[j * n + i] = rows[i][j];
    return true;
}

// A whole decimal integer in [lo, hi].
bool to_int(const std::string& s, long lo, long hi, std::int32_t& out)
{
    if (s.empty() || s.find_first_not_of("0123456789-+") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = std::int32_t(v);
    return true;
}

// "1-4,5-9,10" -> first and last item per group. The groups must split the
// items 1..ni into consecutive runs, in ascending order: the residuals
// assume exactly that partition, and anything else would read past the
// matrix or give residuals of some other grouping.
bool parse_groups(const std::string& s, std::int32_t ni, std::vector<std::int32_t>& first,
                  std::vector<std::int32_t>& last, std::string& error)
{
    std::stringstream ss(s);
    std::string part;
    std::int32_t next = 1;  // the first item not yet in a group
    while (std::getline(ss, part, ',')) {
        const std::string g = "group " + std::to_string(first.size() + 1) + " '" + part + "'";
        const auto dash = part.find('-', 1);
        std::int32_t a = 0, b = 0;
        if (!to_int(part.substr(0, dash), 1, INT32_MAX, a) ||
            !to_int(dash == std::string::npos ? part.substr(0, dash) : part.substr(dash + 1), 1,
                    INT32_MAX, b)) {
            error = g + " is not a range FIRST-LAST of item numbers";
            return false;
        }
        if (a > b) {
            error = g + " ends before it starts";
            return false;
        }
        if (b > ni) {
            error = g + " lies outside items 1.." + std::to_string(ni);
            return false;
        }
        if (a != next) {
            error = g + (a < next ? " overlaps the group before it" : " leaves out item " +
                                                                          std::to_string(next)) +
                    "; groups must cover items 1.." + std::to_string(ni) + " in ascending order";
            return false;
        }
        first.push_back(a);
        last.push_back(b);
        next = b + 1;
    }
    if (s.empty() || s.back() == ',') {
        error = s.empty() ? "no groups" : "an empty group at the end";
        return false;
    }
    if (next <= ni) {
        error = "items " + std::to_string(next) + ".." + std::to_string(ni) + " are in no group";
        return false;
    }
    return true;
}

int usage(const char* argv0, const std::string& why)
{
    std::cerr << argv0 << ": " << why << "\nusage: " << argv0
              << " [--lib PATH] [--groups 1-4,5-9,...] [--niter N] [file.csv]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string lib = VORLAN_DEFAULT_LIB, data = VORLAN_DEFAULT_DATA;
    std::string groups = "1-4,5-9,10-13,14-19,20-24";
    std::int32_t niter = 10;
    bool data_given = false, groups_given = false;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        const bool has_value = k + 1 < argc;
        if (a == "--lib" || a == "--groups" || a == "--niter") {
            if (!has_value) return usage(argv[0], a + " needs a value");
            const std::string v = argv[++k];
            if (a == "--lib") lib = v;
            else if (a == "--groups") groups = v, groups_given = true;
            else if (!to_int(v, 0, INT32_MAX, niter))
                return usage(argv[0], "--niter '" + v + "' is not a whole number of 0 or more");
        } else if (!a.empty() && a[0] != '-' && !data_given) {
            data = a;
            data_given = true;
        } else {
            return usage(argv[0], "unexpected argument '" + a + "'");
        }
    }

    // The default groups are those of the bundled file.
    if (data_given && !groups_given) return usage(argv[0], "--groups is needed with a file");

    Table t;
    std::string error;
    if (!read_matrix(data, t, error)) {
        std::cerr << argv[0] << ": " << error << "\n";
        return 1;
    }
    if (t.names.size() > std::size_t(INT32_MAX / 2)) {
        std::cerr << argv[0] << ": " << data << " has too many variables\n";
        return 1;
    }
    const std::int32_t ni = std::int32_t(t.names.size());
    std::vector<std::int32_t> first, last;
    if (!parse_groups(groups, ni, first, last, error))
        return usage(argv[0], "--groups '" + groups + "': " + error);
    const std::int32_t nf = std::int32_t(first.size());

    Library library(lib);
    if (!library.loaded()) {
        std::cerr << argv[0] << ": cannot load " << lib << ": " << library.error() << "\n";
        return 1;
    }
    auto* mimm = library.get<decltype(mimm_)>("mimm_");
    auto* resid = library.get<decltype(resid_)>("resid_");
    if (!mimm || !resid) {
        std::cerr << argv[0] << ": " << lib << " lacks mimm_ or resid_\n";
        return 1;
    }

    // The extended matrix: items, then one row and column per composite.
    const std::int32_t n = ni + nf;
    std::vector<double> r(std::size_t(n) * n, 0.0);
    for (std::int32_t j = 0; j < ni; ++j)
        for (std::int32_t i = 0; i < ni; ++i) r[std::size_t(j) * n + i] = t.r[std::size_t(j) * ni + i];
    std::vector<std::int32_t> ind = first;
    ind.insert(ind.end(), last.begin(), last.end());
    std::vector<double> alpha(nf), omega(nf);

    mimm(r.data(), ind.data(), &ni, &nf, &niter, alpha.data(), omega.data());
    auto at = [&](int i, int j) { return r[std::size_t(j - 1) * n + (i - 1)]; };

    std::printf("%s: %d items, %d groups, %d communality iterations\n\n", data.c_str(), ni, nf,
                niter);
    std::printf("%-6s %-7s %3s %8s %8s\n", "group", "items", "k", "alpha", "omega");
    for (int g = 1; g <= nf; ++g) {
        char items[32];
        std::snprintf(items, sizeof items, "%d-%d", first[g - 1], last[g - 1]);
        std::printf("%-6d %-7s %3d %8.4f ", g, items, last[g - 1] - first[g - 1] + 1,
                    alpha[g - 1]);
        if (niter > 0) std::printf("%8.4f\n", omega[g - 1]);
        else std::printf("%8s\n", "-");
    }
    if (niter == 0) std::printf("(no omega without communality iterations: --niter 0)\n");

    std::printf("\ncomposite correlations\n%6s", "");
    for (int h = 1; h <= nf; ++h) std::printf(" %7d", h);
    std::printf("\n");
    for (int g = 1; g <= nf; ++g) {
        std::printf("%6d", g);
        for (int h = 1; h <= nf; ++h) std::printf(" %7.4f", at(ni + g, ni + h));
        std::printf("\n");
    }

    resid(r.data(), ind.data(), &ni, &nf);
    struct Pair {
        int i, j;
        double v;
    };
    std::vector<Pair> pairs;
    for (int j = 1; j <= ni; ++j)
        for (int i = j + 1; i <= ni; ++i) pairs.push_back({i, j, at(i, j)});
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return std::fabs(a.v) > std::fabs(b.v); });
    const std::size_t shown = std::min<std::size_t>(10, pairs.size());
    std::printf("\nlargest residual correlations\n");
    for (std::size_t k = 0; k < shown; ++k) {
        const Pair& p = pairs[k];
        std::printf("%8.4f  %2d %-24s %2d %s\n", p.v, p.j, t.names[p.j - 1].c_str(), p.i,
                    t.names[p.i - 1].c_str());
    }
    return 0;
}
