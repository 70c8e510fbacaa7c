/*
 * Turns the intake keys that parse_input_options set aside into the reader's IntakeOptions.
 * Settings shared with the rest of the options are copied first, then each intake key is checked
 * for its JSON type and stored, text going through the text parsers or on to the reader, structure
 * being converted here. A value of the wrong shape leaves as a TypeError naming its key, so no
 * half-filled result is returned.
 */
#include "options/intake.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "util/errors.h"
#include "util/quote.h"

namespace vorlan::analysis {

namespace {

using json = nlohmann::json;

[[noreturn]] void wrong(const std::string& key, const json& v, const char* wanted)
{
    throw TypeError(fmt::format("{}: must be {}, not {}", option_name(key), wanted, v.dump()), key);
}

// A list of strings, or one text split at commas.
std::vector<std::string> strings(const std::string& key, const json& v)
{
    // Only text is split: "NA,-" goes through parse_list, while an array's strings are kept as
    // they stand, so ["a,b"] is one entry.
    if (v.is_string()) return parse_list(v.get<std::string>());
    if (!v.is_array()) wrong(key, v, "text or an array of texts");
    std::vector<std::string> out;
    for (const json& e : v) {
        if (!e.is_string()) wrong(key, v, "text or an array of texts");
        out.push_back(e.get<std::string>());
    }
    return out;
}

// Columns: names, ranges and 1-based positions as text, or 0-based
// positions as numbers (as every other position in the options).
std::vector<std::string> columns(const std::string& key, const json& v)
{
    // Text stays one unsplit entry, with its commas and ranges left for the reader.
    if (v.is_string()) return {v.get<std::string>()};
    if (!v.is_array()) wrong(key, v, "text or an array of names and positions");
    std::vector<std::string> out;
    for (const json& e : v) {
        if (e.is_string()) {
            // A name with a comma or a quote is one name.
            std::string s = e.get<std::string>();
            if (s.find_first_of(",\"") != std::string::npos) {
                std::string quoted = "\"";
                // Inner quotes are doubled before the outer pair is added: a"b becomes "a""b".
                // Strings without a comma or quote stay bare, so "q1-q4" in an array can still be
                // read as a range.
                for (const char c : s) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                s = quoted + "\"";
            }
            out.push_back(s);
        } else if (e.is_number_integer() && e.get<std::int64_t>() >= 0) {
            // The text form counts from 1, so the JSON number 0 becomes "1".
            out.push_back(std::to_string(e.get<std::int64_t>() + 1));
        } else {
            wrong(key, v, "text or an array of names and positions (0-based)");
        }
    }
    return out;
}

}  // namespace

IntakeOptions intake_options(const InputOptions& options)
{
    IntakeOptions o;
    o.input = options.kind;
    o.n = options.n;
    o.threads = static_cast<unsigned>(options.threads);
    // The polychoric correlations of a summary come from its scores, all
    // kept; a file read for an analysis streams their tables instead.
    o.keep_all = options.correlation != CorrelationKind::pearson;
    // A key with no branch here is passed over silently; parse_input_options has already refused
    // unknown ones.
    for (const auto& [key, v] : options.intake.items()) {
        if (key == "missing") {
            if (v.is_string()) {
                o.missing = parse_missing_codes(v.get<std::string>(), key);
            } else if (v.is_number()) {
                o.missing = {v.get<double>()};
            } else if (v.is_array()) {
                for (const json& e : v) {
                    if (!e.is_number()) wrong(key, v, "numbers");
                    o.missing.push_back(e.get<double>());
                }
            } else {
                wrong(key, v, "numbers");
            }
        } else if (key == "na") {
            o.na = strings(key, v);
        } else if (key == "long") {
            o.long_form = strings(key, v);
            // The count is checked here because the three columns are told apart by their order
            // alone.
            if (o.long_form.size() != 3)
                throw UsageError(fmt::format("{}: {} columns given; name three: the person's, the item's and the "
                                             "score's (PERSON,ITEM,SCORE)",
                                             key, o.long_form.size()),
                                 key);
        } else if (key == "items") {
            o.items = columns(key, v);
        } else if (key == "exclude") {
            o.exclude = columns(key, v);
        } else if (key == "skip_rows") {
            // The sign is checked before the cast, since -1 as a size_t would become a huge count.
            if (!v.is_number_integer() || v.get<std::int64_t>() < 0) wrong(key, v, "a count (0 or more)");
            o.skip_rows = static_cast<std::size_t>(v.get<std::int64_t>());
        } else if (key == "recode") {
            if (v.is_string()) {
                o.recode = parse_recode(v.get<std::string>(), key);
            } else if (v.is_object()) {
                std::string text;
                for (const auto& [answer, score] : v.items()) {
                    // One bad score refuses the whole object, and the message shows all of it.
                    if (!score.is_number() || !std::isfinite(score.get<double>()))
                        wrong(key, v, "an object of answers and their scores");
                    o.recode.emplace_back(answer, score.get<double>());
                }
            } else {
                wrong(key, v, "an object of answers and their scores");
            }
        }
    }
    return o;
}

}  // namespace vorlan::analysis
