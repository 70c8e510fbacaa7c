// The analysis core through its C API, as a front end calls it, on any
// bytes: a CSV, or a matrix or scores decoded from the input, with options
// text of any kind, for any analysis. Each call either fails with a clean
// error (a known status and a one-line message) or gives a result whose
// JSON parses, whose arrays have the shapes they claim, and whose every
// rendering is written; never a crash, another exception or a leak.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorlan_analysis.h"

namespace {

[[noreturn]] void fail(const char* what, const char* detail = "")
{
    std::fprintf(stderr, "vorlan fuzz: %s %s\n", what, detail);
    std::abort();
}

void check(vorlan_error* e)
{
    if (e == nullptr) fail("a failure without an error");
    const vorlan_status s = vorlan_error_status(e);
    if (s < VORLAN_USAGE || s > VORLAN_MEMORY) fail("an unknown status");
    const std::string m = vorlan_error_message(e);
    if (m.empty() || m.find('\n') != std::string::npos) fail("an error message that is not one line", m.c_str());
    vorlan_error_free(e);
}

// Options: mostly well-formed objects with the known keys, so that the
// analyses are reached, sometimes the raw bytes.
std::string options(FuzzedDataProvider& in)
{
    if (in.ConsumeBool()) return in.ConsumeRandomLengthString(200);
    static const char* const keys[] = {"groups", "niter", "top", "first", "reflect", "power", "whole", "threads",
                                       "index_base", "input", "n"};
    nlohmann::json o = nlohmann::json::object();
    const int count = in.ConsumeIntegralInRange(0, 4);
    for (int k = 0; k < count; ++k) {
        const char* key = keys[in.ConsumeIntegralInRange<std::size_t>(0, std::size(keys) - 1)];
        switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: o[key] = in.ConsumeIntegralInRange<std::int64_t>(-3, 200000); break;
        case 1: o[key] = in.ConsumeFloatingPoint<double>(); break;
        case 2: o[key] = in.ConsumeRandomLengthString(40); break;
        case 3: o[key] = in.ConsumeBool(); break;
        default: {
            nlohmann::json group = {{"name", in.ConsumeRandomLengthString(8)}, {"items", nlohmann::json::array()}};
            const int items = in.ConsumeIntegralInRange(0, 5);
            for (int i = 0; i < items; ++i) group["items"].push_back(in.ConsumeIntegralInRange(-1, 8));
            o[key] = nlohmann::json::array({group});
        }
        }
    }
    return o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    static const char* const analyses[] = {"report", "model", "order", "prop", "correlate", "none"};
    const char* analysis = analyses[in.ConsumeIntegralInRange<std::size_t>(0, std::size(analyses) - 1)];
    const int source = in.ConsumeIntegralInRange(0, 2);
    const std::string input_options = in.ConsumeBool() ? options(in) : std::string();
    const std::string run_options = options(in);

    vorlan_error* err = nullptr;
    vorlan_input* input = nullptr;
    if (source == 0) {
        const std::string text = in.ConsumeRemainingBytesAsString();
        input = vorlan_input_csv(text.data(), text.size(), "fuzz.csv", input_options.c_str(), &err);
    } else {
        const std::int64_t n = in.ConsumeIntegralInRange<std::int64_t>(1, 8);
        const std::int64_t rows = source == 1 ? n : in.ConsumeIntegralInRange<std::int64_t>(0, 12);
        std::vector<double> x(static_cast<std::size_t>(rows * n));
        for (double& v : x)
            v = in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 5) : in.ConsumeFloatingPoint<double>();
        // A matrix starts symmetric with a unit diagonal more often than not.
        if (source == 1 && in.ConsumeBool())
            for (std::int64_t j = 0; j < n; ++j)
                for (std::int64_t i = 0; i <= j; ++i) {
                    const double v = i == j ? 1.0 : std::fmod(x[j * n + i], 1.0);
                    x[j * n + i] = x[i * n + j] = v;
                }
        input = source == 1 ? vorlan_input_matrix(x.data(), n, nullptr, input_options.c_str(), &err)
                            : vorlan_input_scores(x.data(), rows, n, nullptr, input_options.c_str(), &err);
    }
    if (input == nullptr) {
        check(err);
        return 0;
    }
    if (!nlohmann::json::accept(vorlan_input_json(input))) fail("the input's JSON does not parse");
    vorlan_result* result = vorlan_run(input, analysis, run_options.c_str(), &err);
    if (result == nullptr) {
        check(err);
    } else {
        const char* json = vorlan_result_json(result);
        if (json == nullptr || !nlohmann::json::accept(json)) fail("the result's JSON does not parse");
        for (const char* name : {"alpha", "omega", "raw_alpha", "loadings", "composites", "composites_observed",
                                 "residuals", "order", "matrix", "model_items"}) {
            const double* d = nullptr;
            std::int64_t rows = -1, cols = -1;
            if (vorlan_result_array(result, name, &d, &rows, &cols, nullptr) == VORLAN_OK) {
                if (rows < 0 || cols < 0 || (rows * cols > 0 && d == nullptr)) fail("an array's shape", name);
                volatile double sum = 0;
                for (std::int64_t k = 0; k < rows * cols; ++k) sum = sum + d[k];  // reads every element
                // Copied by columns, it is the same doubles turned.
                std::vector<double> turned(static_cast<std::size_t>(rows * cols));
                if (vorlan_result_array_copy(result, name, turned.data(), &rows, &cols, 1, nullptr) != VORLAN_OK)
                    fail("an array's copy", name);
                for (std::int64_t i = 0; i < rows; ++i)
                    for (std::int64_t j = 0; j < cols; ++j)
                        if (std::memcmp(&turned[j * rows + i], &d[i * cols + j], sizeof(double)) != 0)
                            fail("an array's copy by columns", name);
            }
        }
        for (const char* format : {"text", "csv", "html", "svg"}) {
            vorlan_error* e = nullptr;
            if (vorlan_result_render(result, format, &e) == nullptr) check(e);
        }
        for (std::int64_t w = 0; w < vorlan_result_warning_count(result); ++w)
            if (!nlohmann::json::accept(vorlan_result_warning(result, w))) fail("a warning's JSON");
        vorlan_result_free(result);
    }
    vorlan_input_free(input);
    return 0;
}
