#include "options/options.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "util/errors.h"

namespace vorlan::analysis {

namespace {

using json = nlohmann::json;

// The reader's own keys (missing codes, NA strings, column choice, ...):
// accepted on input and handed to the reader in InputOptions::intake.
const char* const intake_keys[] = {"missing", "na", "items", "exclude", "skip_rows", "recode"};

std::string kind_name(const json& v)
{
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "text";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "a number";
    }
}

// V as the user wrote it, near enough: 1e8 from R reads "100000000".
std::string shown(const json& v)
{
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e18) return fmt::format("{:.0f}", d);
    }
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

[[noreturn]] void wrong(const std::string& key, const json& v, const char* wanted)
{
    throw TypeError(fmt::format("{}: must be {}, not {} ({})", key, wanted, kind_name(v), shown(v)), key);
}

json parse(std::string_view text)
{
    if (text.empty()) return json::object();
    json j;
    try {
        j = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        throw UsageError(fmt::format("options: not valid JSON: {}", e.what()), "options");
    }
    if (!j.is_object()) throw TypeError("options: must be a JSON object, not " + kind_name(j), "options");
    return j;
}

// A whole number within [LO, HI]: a JSON integer, or a float with no fraction
// (R passes every number as a double).
std::int64_t integer(const std::string& key, const json& v, std::int64_t lo, std::int64_t hi, const char* what)
{
    std::int64_t x = 0;
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
            throw UsageError(fmt::format("{}: {} is outside {} to {} ({})", key, shown(v), lo, hi, what), key);
        x = v.get<std::int64_t>();
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d) || d != std::floor(d)) wrong(key, v, "a whole number");
        if (d < static_cast<double>(lo) || d > static_cast<double>(hi))
            throw UsageError(fmt::format("{}: {} is outside {} to {} ({})", key, shown(v), lo, hi, what), key);
        x = static_cast<std::int64_t>(d);
    } else {
        wrong(key, v, "a whole number");
    }
    if (x < lo || x > hi) throw UsageError(fmt::format("{}: {} is outside {} to {} ({})", key, x, lo, hi, what), key);
    return x;
}

bool boolean(const std::string& key, const json& v)
{
    if (!v.is_boolean()) wrong(key, v, "true or false");
    return v.get<bool>();
}

std::string text(const std::string& key, const json& v)
{
    if (!v.is_string()) wrong(key, v, "text");
    return v.get<std::string>();
}

ItemRef item_ref(const std::string& key, const json& v)
{
    ItemRef r;
    if (v.is_string()) r.name = v.get<std::string>();
    else if (v.is_number())
        r.position = integer(key, v, 0, std::numeric_limits<std::int32_t>::max(), "a 0-based item position");
    else
        wrong(key, v, "an item name (text) or a 0-based position (a number)");
    return r;
}

int threads(const json& v) { return static_cast<int>(integer("threads", v, 0, 1024, "0 for every core")); }
int index_base(const json& v) { return static_cast<int>(integer("index_base", v, 0, 1, "0 or 1")); }

GroupEntry group_spec(std::size_t g, const json& v)
{
    const std::string where = fmt::format("groups[{}]", g);
    if (!v.is_object()) wrong(where, v, "an object {\"name\", \"items\", \"reversed\"}");
    GroupEntry entry;
    for (const auto& [key, value] : v.items()) {
        const std::string at = where + "." + key;
        if (key == "name") entry.name = text(at, value);
        else if (key == "items") {
            if (!value.is_array()) wrong(at, value, "an array of item names or 0-based positions");
            for (const json& item : value) entry.items.push_back(item_ref(at, item));
        } else if (key == "reversed") {
            if (!value.is_array()) wrong(at, value, "an array of true or false, one per item");
            for (const json& flag : value) entry.reversed.push_back(boolean(at, flag));
        } else
            throw UsageError(fmt::format("groups: unknown key {} in group {} (name, items, reversed)", quoted_text(key), g),
                             "groups");
    }
    if (entry.name.empty()) entry.name = fmt::format("G{}", g + 1);
    if (entry.reversed.empty()) entry.reversed.assign(entry.items.size(), false);
    if (entry.reversed.size() != entry.items.size())
        throw UsageError(fmt::format("groups: group '{}' has {} items but {} reversed flags", entry.name,
                                     entry.items.size(), entry.reversed.size()),
                         "groups");
    return entry;
}

}  // namespace

InputOptions parse_input_options(std::string_view options)
{
    InputOptions o;
    const json all = parse(options);
    for (const auto& [key, v] : all.items()) {
        if (key == "input") {
            const std::string k = text(key, v);
            if (k == "auto") o.kind = InputKind::automatic;
            else if (k == "cor") o.kind = InputKind::cor;
            else if (k == "scores") o.kind = InputKind::scores;
            else throw UsageError(fmt::format("input: {} is not auto, cor or scores", quoted_text(k)), key);
        } else if (key == "n")
            o.n = integer(key, v, 0, std::numeric_limits<std::int64_t>::max() / 2, "respondents behind a matrix");
        else if (key == "threads") o.threads = threads(v);
        else if (key == "index_base") o.index_base = index_base(v);
        else {
            bool known = false;
            for (const char* k : intake_keys) known = known || key == k;
            if (!known)
                throw UsageError(fmt::format("unknown option {} for reading the input (input, n, threads, "
                                             "index_base, missing, na, items, exclude, skip_rows, recode)",
                                             quoted_text(key)),
                                 key);
            o.intake[key] = v;
        }
    }
    return o;
}

RunOptions parse_run_options(std::string_view options)
{
    RunOptions o;
    const json all = parse(options);
    for (const auto& [key, v] : all.items()) {
        if (key == "groups") {
            o.groups_given = true;
            if (v.is_string()) o.groups_text = v.get<std::string>();
            else if (v.is_array())
                for (std::size_t g = 0; g < v.size(); ++g) o.groups.push_back(group_spec(g, v[g]));
            else
                wrong(key, v, "the groups as text ('a=1-4,b=5-9') or an array of {\"name\", \"items\", \"reversed\"}");
        } else if (key == "niter") {
            // Any whole number is read, so that the error states the range.
            std::int64_t x = 0;
            if (v.is_number_unsigned())
                x = v.get<std::uint64_t>() > static_cast<std::uint64_t>(max_niter) ? max_niter + 1
                                                                                    : v.get<std::int64_t>();
            else if (v.is_number_integer()) x = v.get<std::int64_t>();
            else if (v.is_number_float()) {
                const double d = v.get<double>();
                if (!std::isfinite(d) || d != std::floor(d)) wrong(key, v, "a whole number");
                x = d > static_cast<double>(max_niter) ? max_niter + 1 : d < 0 ? -1 : static_cast<std::int64_t>(d);
            } else
                wrong(key, v, "a whole number");
            o.niter = checked_niter(x, key, shown(v));
        } else if (key == "top")
            o.top = integer(key, v, 0, 1000000, "residuals listed in the text report");
        else if (key == "first") {
            if (v.is_string()) o.first_text = v.get<std::string>();
            else o.first = item_ref(key, v);
        } else if (key == "reflect") {
            if (v.is_string()) o.reflect_text = v.get<std::string>();
            else if (v.is_array())
                for (const json& item : v) o.reflect.push_back(item_ref(key, item));
            else
                wrong(key, v, "an array of item names or 0-based positions");
        } else if (key == "power") {
            if (v.is_string()) o.ipow = parse_power(v.get<std::string>(), key);
            else if (v.is_number()) o.ipow = power_hundredths(v.get<double>(), key);
            else wrong(key, v, "a number on the 0.01 grid, or its decimal text");
        } else if (key == "whole")
            o.whole = boolean(key, v);
        else if (key == "threads") o.threads = threads(v);
        else if (key == "index_base") o.index_base = index_base(v);
        else
            throw UsageError(fmt::format("unknown option {} for an analysis (groups, niter, top, first, reflect, "
                                         "power, whole, threads, index_base)",
                                         quoted_text(key)),
                             key);
    }
    return o;
}

}  // namespace vorlan::analysis
