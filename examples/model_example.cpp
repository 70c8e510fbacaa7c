// A host program: loads the vorlan library by name, as R or Python would,
// and runs the measurement model on a correlation matrix read from CSV.
//
//   vorlan_example [--lib PATH] [--groups 1-4,5-9,...] [--niter N] [file.csv]
//
// Without arguments it reads the bundled 24 ability tests with their five
// groups and prints, per group, its size, alpha and omega, then the
// composite correlations and the largest residual correlations.
#include <dlfcn.h>

#include <algorithm>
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

bool read_matrix(const std::string& path, Table& t, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    std::getline(in, line);
    std::vector<std::string> header = split_csv(line);
    t.names.assign(header.begin() + 1, header.end());
    const std::size_t n = t.names.size();
    t.r.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::getline(in, line)) {
            error = "too few rows in " + path;
            return false;
        }
        std::vector<std::string> f = split_csv(line);
        if (f.size() != n + 1) {
            error = "row " + std::to_string(i + 1) + " has the wrong number of fields";
            return false;
        }
        for (std::size_t j = 0; j < n; ++j) t.r[j * n + i] = std::stod(f[j + 1]);
    }
    return true;
}

// "1-4,5-9" -> first and last item per group.
bool parse_groups(const std::string& s, std::vector<std::int32_t>& first,
                  std::vector<std::int32_t>& last)
{
    std::stringstream ss(s);
    std::string part;
    while (std::getline(ss, part, ',')) {
        int a = 0, b = 0;
        if (std::sscanf(part.c_str(), "%d-%d", &a, &b) != 2) return false;
        first.push_back(a);
        last.push_back(b);
    }
    return !first.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string lib = VORLAN_DEFAULT_LIB, data = VORLAN_DEFAULT_DATA, groups;
    std::int32_t niter = 3;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--lib" && k + 1 < argc) lib = argv[++k];
        else if (a == "--groups" && k + 1 < argc) groups = argv[++k];
        else if (a == "--niter" && k + 1 < argc) niter = std::atoi(argv[++k]);
        else if (!a.empty() && a[0] != '-') data = a;
        else {
            std::cerr << "usage: " << argv[0]
                      << " [--lib PATH] [--groups 1-4,5-9,...] [--niter N] [file.csv]\n";
            return 2;
        }
    }
    if (groups.empty()) groups = "1-4,5-9,10-13,14-19,20-24";

    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::cerr << "cannot load " << lib << ": " << dlerror() << "\n";
        return 1;
    }
    auto* mimm = reinterpret_cast<decltype(mimm_)*>(dlsym(handle, "mimm_"));
    auto* resid = reinterpret_cast<decltype(resid_)*>(dlsym(handle, "resid_"));
    if (!mimm || !resid) {
        std::cerr << lib << " lacks mimm_ or resid_\n";
        return 1;
    }

    Table t;
    std::string error;
    if (!read_matrix(data, t, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    std::vector<std::int32_t> first, last;
    if (!parse_groups(groups, first, last)) {
        std::cerr << "bad --groups: " << groups << "\n";
        return 2;
    }
    const std::int32_t ni = std::int32_t(t.names.size()), nf = std::int32_t(first.size());
    for (std::int32_t g = 0; g < nf; ++g) {
        if (first[g] < 1 || last[g] > ni) {
            std::cerr << "group " << g + 1 << " lies outside items 1.." << ni << "\n";
            return 2;
        }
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
        std::printf("%-6d %-7s %3d %8.4f %8.4f\n", g, items, last[g - 1] - first[g - 1] + 1,
                    alpha[g - 1], omega[g - 1]);
    }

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
    dlclose(handle);
    return 0;
}
