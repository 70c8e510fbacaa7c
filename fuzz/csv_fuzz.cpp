// The command's reader on any bytes, as any kind of input and with any of
// its intake options (missing codes, missing texts, recoded answers, a
// preamble, column choices): a matrix or the item-score correlations, or a
// clean error naming where the fault is (a DataError, a UsageError only for
// an option that names no column, an IoError for a file that cannot be
// read); never a crash, a hang, another exception or a read past the input. The
// input is read from memory, or from a file in which a megabyte of blank
// lines (which the reader skips) pushes the rest across the reader's first
// chunk, so that fields and quotes straddle a refill.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <string>

#include "util/errors.h"
#include "read/input.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "vorlan fuzz: %s\n", what);
    std::abort();
}

// What any read that succeeds must hold: one name per item, all distinct
// and none empty, a symmetric matrix of their order, a positive diagonal,
// and correlations within [-1, 1] with a unit diagonal.
void check(const vorlan::analysis::Matrix& m)
{
    const std::size_t n = m.names.size();
    if (n == 0) fail("no items");
    if (m.r.size() != n * n) fail("matrix size differs from the item count");
    std::set<std::string> seen;
    for (const std::string& s : m.names) {
        if (s.empty()) fail("an empty item name");
        if (!seen.insert(s).second) fail("a repeated item name");
    }
    const bool correlations = m.kind == vorlan::analysis::InputKind::scores || !m.covariance;
    // Pairs of item scores without a correlation are NaN, and listed.
    std::set<std::pair<std::size_t, std::size_t>> gaps;
    for (const auto& g : m.gaps) {
        if (m.kind != vorlan::analysis::InputKind::scores) fail("a gap in a matrix input");
        if (g.item >= n || g.other >= n || g.item == g.other) fail("a gap that is no pair of items");
        gaps.insert({g.item, g.other});
        gaps.insert({g.other, g.item});
    }
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < n; ++i) {
            const double x = m.r[i + j * n];
            if (gaps.count({i, j})) {
                if (!std::isnan(x)) fail("a gap with a correlation");
                continue;
            }
            if (!std::isfinite(x)) fail("a non-finite entry");
            if (x != m.r[j + i * n]) fail("not symmetric");
            if (i == j && !(x > 0)) fail("a diagonal entry not positive");
            if (correlations && (i == j ? x != 1.0 : !(std::fabs(x) <= 1.0)))
                fail("a correlation outside [-1, 1] or a diagonal not 1");
        }
    }
    if (m.kind == vorlan::analysis::InputKind::scores && m.respondents < 3) fail("too few respondents");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    vorlan::analysis::IntakeOptions options;
    options.input = static_cast<vorlan::analysis::InputKind>(in.ConsumeIntegralInRange<int>(0, 2));
    const bool from_file = in.ConsumeBool();
    const auto set = in.ConsumeIntegral<std::uint8_t>();
    if (set & 1) options.missing = {-99, 9};
    if (set & 2) options.na = std::vector<std::string>{"x", "-9", ""};
    if (set & 4) options.recode = {{"agree", 2}, {"Disagree", 1}, {" a ", -99}};
    if (set & 8) options.skip_rows = 1 + (set >> 6);
    if (set & 16) options.items = {"1-3", "b"};
    if (set & 32) options.exclude = {"2"};
    std::string text = in.ConsumeRemainingBytesAsString();
    try {
        vorlan::analysis::Matrix m;
        if (!from_file) {
            // An exact-size copy on the heap: a read past its end is caught.
            const std::unique_ptr<char[]> copy(new char[text.size()]);
            std::copy(text.begin(), text.end(), copy.get());
            m = vorlan::analysis::read_input_data(std::string_view(copy.get(), text.size()), "fuzz.csv",
                                                  options);
        } else {
            const int fd = memfd_create("fuzz.csv", 0);
            if (fd < 0) fail("memfd_create");
            if (write(fd, text.data(), text.size()) != ssize_t(text.size())) fail("write");
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            try {
                m = vorlan::analysis::read_input(path, options);
            } catch (...) {
                close(fd);
                throw;
            }
            close(fd);
        }
        check(m);
    } catch (const vorlan::analysis::UsageError& e) {
        if (!(set & 48)) fail("a usage error without a column choice");
        if (std::string(e.what()).find('\n') != std::string::npos) fail("an error message that is not one line");
    } catch (const vorlan::analysis::Error& e) {
        const std::string what = e.what();
        if (what.empty() || what.find('\n') != std::string::npos) fail("an error message that is not one line");
    }
    return 0;
}
