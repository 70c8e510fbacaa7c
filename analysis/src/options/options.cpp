/*
 * Reads the options JSON into InputOptions for the reader or RunOptions for one analysis. Both
 * entry points parse the text, pick out "front_end" first so that errors can use that front end's
 * words, then go through the remaining keys one at a time, with small typed helpers that either
 * return a checked value or throw. A wrong JSON type is mostly a TypeError, a bad value or unknown
 * key a UsageError, and both carry the key at fault. The reader's own keys are passed on
 * unchecked, while its "groups" and "reverse" are tried out through parse_run_options. Item names
 * are not looked up at this stage, because the items are not known here.
 */
#include "options/options.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "util/errors.h"
#include "util/quote.h"
#include "items/bootstrap.h"

namespace vorlan::analysis {

namespace {

using json = nlohmann::ordered_json;

// The reader's own keys (missing codes, NA strings, column choice, ...):
// accepted on input and handed to the reader in InputOptions::intake.
const char* const intake_keys[] = {"missing", "na", "items", "exclude", "skip_rows", "recode", "long"};

std::string kind_name(const json& v)
{
    // JSON integers, unsigned integers and floats are separate types to the library; they share
    // the default so that the user sees one word for them.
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
    // Whole floats below 1e18 are printed without exponent or fraction, so 5.0 reads "5"; other
    // values keep their JSON form.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e18) return fmt::format("{:.0f}", d);
    }
    // The replace handler puts a substitute character in place of invalid UTF-8, where the default
    // one would throw in the middle of building an error message.
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// KEY is no option: an error that lists the options KEYS (in the front
// end's words) and suggests the closest.
[[noreturn]] void unknown_option(const std::string& key, const std::vector<std::string>& keys, const std::string& what)
{
    // The list and the suggestion are both worded by option_name, but closeness is measured on the
    // plain keys, since KEY is compared as it was typed.
    std::string all;
    for (const std::string& k : keys) all += (all.empty() ? "" : ", ") + option_name(k);
    const std::string mean = did_you_mean(close_names(key, keys), [](std::string_view k) { return option_name(k); });
    throw UsageError(
        fmt::format("unknown option {} {} ({}){}", in_quotes(key), what, all, mean.empty() ? "" : "; " + mean), key);
}

// Being noreturn, it lets callers end a chain of type tests with it and use the value afterwards.
// For {"whole": 1} the message ends "must be true or false, not a number (1)".
[[noreturn]] void wrong(const std::string& key, const json& v, const char* wanted)
{
    throw TypeError(fmt::format("{}: must be {}, not {} ({})", option_name(key), wanted, kind_name(v), shown(v)), key);
}

// The options' JSON, in the order given (the groups' order is theirs). A
// key given twice in one object is refused, where the parser would keep
// one of them silently.
json parse(std::string_view text)
{
    // Empty text means no options at all; the JSON parser itself would refuse it.
    if (text.empty()) return json::object();
    json j;
    std::vector<std::vector<std::string>> keys;  // of each object being read
    // The callback keeps a stack with one list of seen keys for each object still open. In
    // {"groups": [{"name": "a"}, {"name": "b"}]} each inner object gets a fresh list that is
    // dropped at its end, so the second "name" is no repeat, while a second "groups" would be.
    const json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) keys.emplace_back();
        else if (event == json::parse_event_t::object_end) keys.pop_back();
        else if (event == json::parse_event_t::key) {
            const std::string key = parsed.get<std::string>();
            std::vector<std::string>& seen = keys.back();
            // The stack's depth tells where the repeat is: at depth 1 the error carries the
            // repeated option itself, deeper down it carries "options", since an inner key such as
            // "name" is no option.
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                throw UsageError(fmt::format("options: the key {} is given twice", in_quotes(key)),
                                 keys.size() == 1 ? key : "options");
            seen.push_back(key);
        }
        // Returning false would make the parser discard the value just read.
        return true;
    };
    // Only the parser's own syntax errors are reworded here; the UsageError for a repeated key
    // passes through as thrown.
    try {
        j = json::parse(text.begin(), text.end(), check);
    } catch (const json::parse_error& e) {
        throw UsageError(fmt::format("options: not valid JSON: {}", e.what()), "options");
    }
    // Valid JSON such as [1] or null gets this far, but the callers look up and iterate keys.
    if (!j.is_object()) throw TypeError("options: must be a JSON object, not " + kind_name(j), "options");
    return j;
}

// A whole number within [LO, HI]: a JSON integer, or a float with no fraction
// (R passes every number as a double).
std::int64_t integer(const std::string& key, const json& v, std::int64_t lo, std::int64_t hi, const char* what)
{
    std::int64_t x = 0;
    if (v.is_number_integer()) {
        // Compared as unsigned first, because a value above the signed 64-bit maximum would turn
        // negative in the get below. This needs HI to be 0 or more, as it is for the callers here.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
            throw UsageError(fmt::format("{}: {} is outside {} to {} ({})", option_name(key), shown(v), lo, hi, what), key);
        x = v.get<std::int64_t>();
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // The finite test comes first and the range test before the cast, since casting a double
        // that does not fit an int64 is undefined. So 3.0 gives 3, and 3.5 is refused as not
        // whole.
        if (!std::isfinite(d) || d != std::floor(d)) wrong(key, v, "a whole number");
        if (d < static_cast<double>(lo) || d > static_cast<double>(hi))
            throw UsageError(fmt::format("{}: {} is outside {} to {} ({})", option_name(key), shown(v), lo, hi, what), key);
        x = static_cast<std::int64_t>(d);
    } else {
        wrong(key, v, "a whole number");
    }
    // Catches integers below LO, and floats that slip past a rounded bound: with HI 2^62 - 1, the
    // nearest double is 2^62, so a float of 2^62 passes the test above and is refused here.
    if (x < lo || x > hi)
        throw UsageError(fmt::format("{}: {} is outside {} to {} ({})", option_name(key), x, lo, hi, what), key);
    return x;
}

// Strict on purpose of type: 0, 1 and "true" are refused rather than converted.
bool boolean(const std::string& key, const json& v)
{
    if (!v.is_boolean()) wrong(key, v, "true or false");
    return v.get<bool>();
}

// No conversion either: the number 5 is refused where the text "5" is taken.
std::string text(const std::string& key, const json& v)
{
    if (!v.is_string()) wrong(key, v, "text");
    return v.get<std::string>();
}

ItemRef item_ref(const std::string& key, const json& v)
{
    // The position starts at -1, which is what by_name() tests. A string leaves it there, and a
    // number sets it to 0 or more, so the reference is one or the other. Whether such an item
    // exists is left to resolve_item.
    ItemRef r;
    if (v.is_string()) r.name = v.get<std::string>();
    else if (v.is_number())
        r.position = integer(key, v, 0, std::numeric_limits<std::int32_t>::max(), "a 0-based item position");
    else
        wrong(key, v, "an item name (text) or a 0-based position (a number)");
    return r;
}

// Threads: 0 for the core's own choice, up to 1024; more than the machine's
// cores are taken as every core (the results are the same bits on any
// number, and a thread beyond the cores only waits for one).
int threads(const json& v)
{
    const auto asked = static_cast<unsigned>(integer("threads", v, 0, 1024, "0 for every core"));
    // hardware_concurrency may return 0 when the count is not known; taking at least 1 keeps a
    // request for threads from being cut to 0, which means the core's own choice. On 8 cores, 16
    // gives 8, 4 stays 4 and 0 stays 0.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::min(asked, cores));
}
int index_base(const json& v) { return static_cast<int>(integer("index_base", v, 0, 1, "0 or 1")); }

// Items of a group, or items reversed: names or 0-based positions.
std::vector<ItemRef> item_refs(const std::string& key, const json& v)
{
    // An empty array is accepted here and gives no references.
    if (!v.is_array()) wrong(key, v, "an array of item names or 0-based positions");
    std::vector<ItemRef> out;
    for (const json& item : v) out.push_back(item_ref(key, item));
    return out;
}

GroupEntry group_spec(std::size_t g, const json& v)
{
    // G is the entry's 0-based place in the array and serves the messages only: the second group
    // is reported with [1].
    const std::string where = fmt::format("{}[{}]", option_name("groups"), g);
    if (!v.is_object()) wrong("groups", v, "an object {\"name\", \"items\", \"reversed\"}");
    GroupEntry entry;
    bool named = false;
    // The keys may come in any order, so checks that need two of them, such as flags against
    // items, wait until after the loop.
    for (const auto& [key, value] : v.items()) {
        const std::string at = where + "." + key;
        if (key == "name") {
            if (!value.is_string()) wrong("groups", value, "text (the group's name)");
            entry.name = value.get<std::string>();
            named = true;
        } else if (key == "items") {
            entry.items = item_refs("groups", value);
        } else if (key == "reversed") {
            // One flag per item, or the reversed items themselves.
            if (!value.is_array()) wrong("groups", value, "an array of flags, one per item, or of items");
            // An array made up of booleans alone is read as flags. An empty one would satisfy
            // all_of too, so it is sent the other way and gives no reversed items. A mixed array
            // such as [true, "a"] also goes to item_refs, which refuses the boolean.
            if (!value.empty() && std::all_of(value.begin(), value.end(), [](const json& f) { return f.is_boolean(); }))
                for (const json& flag : value) entry.reversed.push_back(flag.get<bool>());
            else
                entry.reversed_items = item_refs("groups", value);
        } else
            throw UsageError(fmt::format("{}: unknown key {} (name, items, reversed)", where, in_quotes(key)), "groups");
    }
    // A missing "name" and an empty one get the same error.
    if (!named || entry.name.empty())
        throw UsageError(fmt::format("{}: a group without a name (give it \"name\")", where), "groups");
    // Three items with two flags are refused, since flags are matched to items by place. No flags
    // at all is fine. Reversed items given by name or position are not compared with the group's
    // items here.
    if (!entry.reversed.empty() && entry.reversed.size() != entry.items.size())
        throw UsageError(fmt::format("{}: group {} has {} but {}", option_name("groups"), in_quotes(entry.name),
                                     counted(static_cast<long long>(entry.items.size()), "item", "items"),
                                     counted(static_cast<long long>(entry.reversed.size()), "reversed flag", "reversed flags")),
                         "groups");
    return entry;
}

// "groups": text, an array of groups, or an object of keys, one list of
// items per group ({"verbal": ["a", "-b"]}, each name by the -name rule).
void groups_option(const json& v, RunOptions& o)
{
    // Set before the value is looked at, so an empty array or object still counts as groups given,
    // unlike a missing key.
    o.groups_given = true;
    if (v.is_string()) o.groups_text = v.get<std::string>();
    else if (v.is_array())
        for (std::size_t g = 0; g < v.size(); ++g) o.groups.push_back(group_spec(g, v[g]));
    else if (v.is_object())
        for (const auto& [name, items] : v.items()) {
            // In this form a leading '-' stays part of the stored name, so "-b" is kept as it is
            // for the -name rule later. parse has already refused repeated keys, so two groups
            // cannot share a name here.
            GroupEntry entry;
            entry.name = name;
            if (name.empty())
                throw UsageError(option_name("groups") + ": a group without a name (the key \"\")", "groups");
            entry.items = item_refs("groups", items);
            o.groups.push_back(std::move(entry));
        }
    else
        wrong("groups", v, "the groups as text ('a=1-4,b=5-9'), an array of {\"name\", \"items\", \"reversed\"} "
                           "or an object of item lists");
}

// "front_end": a front end's name, or {"name": ..., "labels": {key: label}}.
Naming naming(const json& v)
{
    const char* const wanted = "a front end's name (api, command, r, python, js) or an object "
                               "{\"name\", \"labels\"}";
    Naming out;
    // NAME points at the JSON value that holds the front end's name: V itself when it is text, or
    // the "name" member once the loop finds it. Null after the loop means the object had none.
    const json* name = &v;
    if (v.is_object()) {
        name = nullptr;
        for (const auto& [key, value] : v.items()) {
            if (key == "name") name = &value;
            else if (key == "labels" && value.is_object())
                for (const auto& [k, label] : value.items()) {
                    if (!label.is_string()) wrong("front_end", value, "an object of option keys and their labels");
                    out.labels.emplace(k, label.get<std::string>());
                }
            else if (key == "labels") wrong("front_end", value, "an object of option keys and their labels");
            else throw UsageError(fmt::format("front_end: unknown key {} (name, labels)", in_quotes(key)), "front_end");
        }
        // An object with labels only is valid; front_end then keeps its default and the labels are
        // returned with it.
        if (name == nullptr) return out;
    }
    if (!name->is_string() || !parse_front_end(name->get<std::string>(), out.front_end))
        wrong("front_end", *name, wanted);
    return out;
}

// The analyses each run option applies to.
struct Applies {
    const char* key;
    std::initializer_list<Analysis> analyses;
};
// check_applies uses this table both to admit keys and to word its errors. A new run option needs
// a row here and a branch in parse_run_options: without the row it is refused, and without the
// branch it is accepted and ignored.
const Applies run_keys[] = {
    {"groups", {Analysis::report, Analysis::model}},
    {"reverse", {Analysis::report, Analysis::model}},
    {"niter", {Analysis::report, Analysis::model}},
    {"top", {Analysis::report}},
    {"scores", {Analysis::report, Analysis::model}},
    {"total", {Analysis::report, Analysis::model}},
    {"impute", {Analysis::report, Analysis::model}},
    {"min_answers", {Analysis::report, Analysis::model}},
    {"bootstrap", {Analysis::report, Analysis::model}},
    {"seed", {Analysis::report, Analysis::model}},
    {"level", {Analysis::report, Analysis::model}},
    {"first", {Analysis::order}},
    {"reflect", {Analysis::order}},
    {"power", {Analysis::prop}},
    {"whole", {Analysis::prop}},
    {"threads", {Analysis::report, Analysis::model, Analysis::order, Analysis::prop, Analysis::correlate}},
    {"index_base", {Analysis::report, Analysis::model, Analysis::order, Analysis::prop, Analysis::correlate}},
};

// KEY is an option of ANALYSIS, or an error that says which analyses it is for.
void check_applies(const std::string& key, Analysis analysis)
{
    // A key found in the table is either admitted at once or refused with the analyses it does
    // belong to: "power" for report says that it is for prop. LIST is complete only when no
    // analysis matched, which is the only time it is used.
    for (const Applies& k : run_keys) {
        if (key != k.key) continue;
        std::string list;
        for (Analysis a : k.analyses) {
            if (a == analysis) return;
            list += std::string(list.empty() ? "" : ", ") + analysis_name(a);
        }
        throw UsageError(
            fmt::format("{}: not an option of {} (it is for {})", option_name(key), analysis_name(analysis), list), key);
    }
    // For a key not in the table, only this analysis's options are listed and suggested; for order
    // these are first, reflect, threads and index_base.
    std::vector<std::string> keys;
    for (const Applies& k : run_keys)
        for (Analysis a : k.analyses)
            if (a == analysis) keys.emplace_back(k.key);
    unknown_option(key, keys, fmt::format("for {}", analysis_name(analysis)));
}

}  // namespace

InputOptions parse_input_options(std::string_view options)
{
    InputOptions o;
    const json all = parse(options);
    // Looked up ahead of the loop because "front_end" may stand last in the object, while errors
    // about earlier keys already need its words.
    if (const auto f = all.find("front_end"); f != all.end()) o.naming = naming(*f);
    in_words(o.naming, [&] {
    for (const auto& [key, v] : all.items()) {
        if (key == "front_end") continue;
        if (key == "input") {
            const std::string k = text(key, v);
            if (k == "auto") o.kind = InputKind::automatic;
            else if (k == "cor") o.kind = InputKind::cor;
            else if (k == "scores") o.kind = InputKind::scores;
            else throw UsageError(fmt::format("{}: {} is not auto, cor or scores", option_name(key), in_quotes(k)), key);
        } else if (key == "n") {
            // The range starts at 0 although 0 is refused, so that the next test can explain what
            // to give instead of only stating a range.
            o.n = integer(key, v, 0, std::numeric_limits<std::int64_t>::max() / 2, "respondents behind a matrix");
            if (o.n == 0)
                throw UsageError(option_name(key) + ": 0 respondents; give the number of respondents behind the matrix "
                                 "(1 or more), or leave " + option_name(key) + " out when it is not known",
                                 key);
        }
        else if (key == "threads") o.threads = threads(v);
        else if (key == "index_base") o.index_base = index_base(v);
        else if (key == "groups" || key == "reverse") {
            // Checked as a run's, then kept for the reader.
            json both = o.groups.empty() ? json::object() : json::parse(o.groups);
            // o.groups is itself JSON text that grows with each of the two keys: after "groups" it
            // is {"groups": ...}, and after "reverse" it holds both. Parsing it back keeps the
            // first key when the second arrives.
            both[key] = v;
            o.groups = both.dump();
            // Called for its errors only; the result is dropped and the JSON text is what is kept.
            // The model analysis serves because both keys apply to it. The text holds no
            // "front_end", so the errors are left for the in_words around this loop to name.
            parse_run_options(o.groups, Analysis::model);
        } else if (key == "correlation") {
            const std::string k = text(key, v);
            if (k == "pearson") o.correlation = CorrelationKind::pearson;
            else if (k == "polychoric") o.correlation = CorrelationKind::polychoric;
            else if (k == "tetrachoric") o.correlation = CorrelationKind::tetrachoric;
            else
                throw UsageError(fmt::format("{}: {} is not pearson, polychoric or tetrachoric", option_name(key), in_quotes(k)),
                                 key);
        } else if (key == "correct") {
            if (!v.is_number()) wrong(key, v, "a number");
            const double c = v.get<double>();
            // Written as a negated range so that a NaN, for which both comparisons are false,
            // would be refused as well. Both ends, 0 and 1, are allowed.
            if (!(c >= 0 && c <= 1))
                throw UsageError(fmt::format("{}: {} is outside 0 to 1 (added to each empty cell)", option_name(key), shown(v)), key);
            o.correct = c;
            // Records that the value came from the user, which the number alone cannot show when
            // it equals the default.
            o.correct_given = true;
        } else if (key == "smooth")
            o.smooth = boolean(key, v);
        else {
            // For the reader's keys only the name is checked here; the value is stored as given,
            // and intake_options checks its type.
            bool known = false;
            for (const char* k : intake_keys) known = known || key == k;
            if (!known) {
                // This list is for the error message and is separate from the tests above, so a
                // new key handled there has to be added here as well to be listed and suggested.
                std::vector<std::string> keys = {"input", "n", "threads", "index_base", "correlation", "correct", "smooth"};
                keys.insert(keys.end(), std::begin(intake_keys), std::end(intake_keys));
                keys.insert(keys.end(), {"groups", "reverse"});
                unknown_option(key, keys, "for reading the input");
            }
            o.intake[key] = v;
        }
    }
    });
    return o;
}

const char* analysis_name(Analysis a)
{
    // These words are used in messages and are also what parse_analysis matches. The empty string
    // after the switch is for a value outside the listed cases.
    switch (a) {
    case Analysis::report: return "report";
    case Analysis::model: return "model";
    case Analysis::order: return "order";
    case Analysis::prop: return "prop";
    case Analysis::correlate: return "correlate";
    }
    return "";
}

Analysis parse_analysis(std::string_view name)
{
    // Matching through analysis_name keeps the two directions in step. The comparison is exact, so
    // "Report" is refused. A new analysis needs a case there and an entry in this list.
    for (Analysis a : {Analysis::report, Analysis::model, Analysis::order, Analysis::prop, Analysis::correlate})
        if (name == analysis_name(a)) return a;
    throw UsageError(fmt::format("analysis: {} is not report, model, order, prop or correlate", in_quotes(name)),
                     "analysis");
}

RunOptions parse_run_options(std::string_view options, Analysis analysis)
{
    RunOptions o;
    const json all = parse(options);
    if (const auto f = all.find("front_end"); f != all.end()) o.naming = naming(*f);
    // Without a front end of their own, the errors keep their marks for
    // the caller to name (as the input's front end does).
    const auto body = [&] {
    for (const auto& [key, v] : all.items()) {
        if (key == "front_end") continue;
        // Runs before the value is read, so a key of another analysis is refused for that reason
        // even when its value is also wrong, and an unknown key does not reach the chain below.
        check_applies(key, analysis);
        if (key == "groups") {
            groups_option(v, o);
        } else if (key == "reverse") {
            // Text is stored unparsed, since reading it takes the item names; structure is
            // converted to references now.
            if (v.is_string()) o.reverse_text = v.get<std::string>();
            else o.reverse = item_refs(key, v);
        } else if (key == "niter") {
            // Any whole number is read, so that the error states the range.
            std::int64_t x = 0;
            // Anything too large is replaced by max_niter + 1, the smallest value that is still
            // out of range, and the comparison is made as unsigned so that a huge count does not
            // turn negative first.
            if (v.is_number_unsigned())
                x = v.get<std::uint64_t>() > static_cast<std::uint64_t>(max_niter) ? max_niter + 1
                                                                                    : v.get<std::int64_t>();
            else if (v.is_number_integer()) x = v.get<std::int64_t>();
            else if (v.is_number_float()) {
                const double d = v.get<double>();
                if (!std::isfinite(d) || d != std::floor(d)) wrong(key, v, "a whole number");
                // The same for floats, whose cast would be undefined when out of range: 1e300
                // becomes max_niter + 1, -5.0 becomes -1, and 500.0 is taken as 500 if the maximum
                // allows it.
                x = d > static_cast<double>(max_niter) ? max_niter + 1 : d < 0 ? -1 : static_cast<std::int64_t>(d);
            } else
                wrong(key, v, "a whole number");
            o.niter = checked_niter(x, key, shown(v));
        } else if (key == "top")
            o.top = integer(key, v, 0, 1000000, "residuals listed in the text report");
        else if (key == "first") {
            // The two forms count differently: text is read later with 1-based positions, a number
            // is 0-based, so "1" and 0 both mean the first item.
            if (v.is_string()) o.first_text = v.get<std::string>();
            else o.first = item_ref(key, v);
        } else if (key == "reflect") {
            // As for "first": "1,3" as text and [0, 2] as an array pick the same items.
            if (v.is_string()) o.reflect_text = v.get<std::string>();
            else o.reflect = item_refs(key, v);
        } else if (key == "power") {
            if (v.is_string()) o.ipow = parse_power(v.get<std::string>(), key);
            else if (v.is_number()) o.ipow = power_hundredths(v.get<double>(), key);
            else wrong(key, v, "a number on the 0.01 grid, or its decimal text");
        } else if (key == "whole")
            o.whole = boolean(key, v);
        else if (key == "threads") o.threads = threads(v);
        else if (key == "index_base") o.index_base = index_base(v);
        else if (key == "scores") o.scores = boolean(key, v);
        else if (key == "total") o.total = boolean(key, v);
        else if (key == "impute") {
            const std::string k = text(key, v);
            if (k == "none") o.impute = Impute::none;
            else if (k == "mean") o.impute = Impute::mean;
            else if (k == "median") o.impute = Impute::median;
            else throw UsageError(fmt::format("{}: {} is not none, mean or median", option_name(key), in_quotes(k)), key);
        } else if (key == "min_answers")
            o.min_answers = integer(key, v, 0, std::numeric_limits<std::int32_t>::max(), "answers a score needs");
        else if (key == "bootstrap")
            o.bootstrap = integer(key, v, 0, max_resamples, "resamples of the respondents; 0 for none");
        else if (key == "seed") {
            // Any 64-bit seed as an integer; a floating-point number (R's
            // numbers, or an integer too large for the JSON's integers)
            // only while it is exact, up to 2^53.
            const bool r = o.naming && o.naming->front_end == FrontEnd::r;
            // Unsigned integers are taken whole, up to 18446744073709551615. What is left is
            // negative integers, floats and other types. Outside R, a float above 2^53 gets its
            // own message, which depends on whether it even fits 64 bits: 1e20 is out of range,
            // 1e17 is merely inexact. The remaining values go through integer(), so 42.0 gives 42,
            // and -1 or a fraction is refused.
            if (v.is_number_unsigned()) o.seed = v.get<std::uint64_t>();
            else if (v.is_number_float() && !r && std::isfinite(v.get<double>()) && v.get<double>() > 0x1p53)
                throw UsageError(v.get<double>() >= 0x1p64
                                     ? fmt::format("{}: {} is outside 0 to 18446744073709551615 (a seed)",
                                                   option_name(key), shown(v))
                                     : fmt::format("{}: {} is a floating-point number past 9007199254740992, where "
                                                   "it is not exact: give the seed as an integer",
                                                   option_name(key), shown(v)),
                                 key);
            else o.seed = static_cast<std::uint64_t>(integer(key, v, 0, std::int64_t{1} << 53,
                                                             r ? "a seed; R's numbers are exact up to 2^53" : "a seed"));
        } else if (key == "level") {
            if (!v.is_number()) wrong(key, v, "a number between 0 and 1");
            const double l = v.get<double>();
            // Both ends are excluded, so 0, 1 and a percentage such as 95 are refused.
            if (!(l > 0 && l < 1))
                throw UsageError(fmt::format("{}: {} is not between 0 and 1 (the intervals' level, such as 0.95)", option_name(key),
                                             shown(v)),
                                 key);
            o.level = l;
        }
    }
    // Checked after the loop because "bootstrap" may follow "seed" or "level" in the object. The
    // first letter is enough to tell the two keys apart. An explicit "bootstrap": 0 is treated
    // like a missing one, so {"seed": 1, "bootstrap": 0} is refused.
    for (const char* key : {"seed", "level"})
        if ((key[0] == 's' ? o.seed.has_value() : o.level.has_value()) && o.bootstrap == 0)
            throw UsageError(fmt::format("{}: applies to the bootstrap intervals only; give {} (the number of resamples) "
                                         "too",
                                         option_name(key), option_name("bootstrap")),
                             key);
    };
    // The body is a lambda so that the same checks, including the one after the loop, run with or
    // without a front end's words.
    if (o.naming) in_words(*o.naming, body);
    else body();
    return o;
}

}  // namespace vorlan::analysis
