/*
 * Words the option names, values and suggestions in messages so that one message can suit several
 * front ends. A message first carries marks, spans between control characters that hold a kind, a
 * key and perhaps a value; option_name, option_word, option_setting and recode_setting write them.
 * Later named() finds each mark and has resolve() word it, by the key's label if Naming has one,
 * otherwise in the front end's syntax. Apart from that, close_names picks candidates near a
 * mistyped name and did_you_mean joins them into a question.
 */
#include "util/quote.h"

#include <algorithm>
#include <cctype>

namespace vorlan::analysis {

// Control bytes become '?', which also keeps the bytes that delimit marks out of quoted text.
std::string in_quotes(std::string_view text)
{
    constexpr std::size_t most = 60;
    std::string out = "'";
    std::size_t chars = 0, k = 0;
    for (; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        const bool continuation = (c & 0xC0) == 0x80;
        // UTF-8 continuation bytes are not counted, so the limit is in characters and the cut
        // falls before a lead byte, never inside a character. Exactly 60 characters end the loop
        // normally and get no "...".
        if (!continuation && chars++ == most) break;
        out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    if (k < text.size()) out += "...";
    return out + "'";
}

std::string counted(long long n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

namespace {

// A mark: OPEN, its kind, the key, [SEP value], CLOSE.
constexpr char open = '\x1d', sep = '\x1f', close = '\x1e';

// with_value is separate from value so that an empty value still writes its separator, and named()
// can tell it from no value.
std::string mark(char kind, std::string_view key, std::string_view value = {}, bool with_value = false)
{
    std::string out(1, open);
    out += kind;
    out += key;
    if (with_value) (out += sep) += value;
    return out + close;
}

// "max_items" becomes "maxItems"; an underscore at the very end stays, having nothing to
// capitalise.
std::string camel(std::string_view key)
{
    std::string out;
    for (std::size_t k = 0; k < key.size(); ++k)
        if (key[k] == '_' && k + 1 < key.size())
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(key[++k])));
        else
            out += key[k];
    return out;
}

std::string flag(std::string_view key)
{
    std::string out = "--";
    for (char c : key) out += c == '_' ? '-' : c;
    return out;
}

// Differs from the mark's own delimiters, so a list of answers can sit inside a mark's value.
constexpr char item_sep = '\x1c';

// The answers of a recode mark in NAMING's words: 'a=1,b=2' for the
// command, c("a" = 1, ...) for R, {"a": 1, ...} for the others.
std::string recode_value(const std::string& value, FrontEnd front_end, bool labelled)
{
    std::vector<std::string> answers;
    // An empty value still gives one answer, the empty one.
    for (std::size_t from = 0;;) {
        const std::size_t to = value.find(item_sep, from);
        answers.push_back(value.substr(from, to == std::string::npos ? to : to - from));
        if (to == std::string::npos) break;
        from = to + 1;
    }
    const auto quoted = [](const std::string& s) {
        std::string out = "\"";
        for (char c : s) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        return out + "\"";
    };
    constexpr std::size_t most = 10;
    std::string out;
    for (std::size_t k = 0; k < answers.size() && k < most; ++k) {
        // The score is the answer's position counted from 1, so the order of the list carries the
        // meaning.
        const std::string score = std::to_string(k + 1);
        if (k > 0) out += labelled || front_end == FrontEnd::command ? "," : ", ";
        if (labelled || front_end == FrontEnd::command) out += answers[k] + "=" + score;
        else if (front_end == FrontEnd::r) out += quoted(answers[k]) + " = " + score;
        else out += quoted(answers[k]) + ": " + score;
    }
    if (answers.size() > most) out += labelled || front_end == FrontEnd::command ? ",..." : ", ...";
    if (labelled) return out;
    if (front_end == FrontEnd::command) return "'" + out + "'";
    return front_end == FrontEnd::r ? "c(" + out + ")" : "{" + out + "}";
}

// One mark in NAMING's words.
std::string resolve(char kind, std::string_view key, const std::string* given, const Naming& naming)
{
    std::string recoded;
    const std::string* value = given;
    // The list is worded before the label is looked up because a labelled key takes the bare
    // a=1,b=2 form whatever the front end.
    if (kind == 'm' && given != nullptr) {
        recoded = recode_value(*given, naming.front_end, naming.labels.count(key) > 0);
        value = &recoded;
    }
    const auto label = naming.labels.find(key);
    if (label != naming.labels.end()) return value != nullptr ? label->second + ": " + *value : label->second;
    const std::string k(key);
    switch (naming.front_end) {
    case FrontEnd::command:
        return value != nullptr ? flag(key) + " " + *value : flag(key);
    case FrontEnd::r:
    case FrontEnd::python:
        // Kind 'w' keeps the assignment sign even without a value, where kind 'n' gives the bare
        // key.
        return value != nullptr ? k + " = " + *value : kind == 'w' ? k + " =" : k;
    case FrontEnd::js: {
        const std::string c = camel(key);
        return value != nullptr ? c + ": " + *value : kind == 'w' ? c + ":" : c;
    }
    case FrontEnd::api:
        break;
    }
    return value != nullptr ? "\"" + k + "\": " + *value : kind == 'w' ? "\"" + k + "\"" : k;
}

}  // namespace

std::string option_name(std::string_view key) { return mark('n', key); }
std::string option_word(std::string_view key) { return mark('w', key); }
std::string option_setting(std::string_view key, std::string_view value) { return mark('s', key, value, true); }

// A separator left inside an answer would split it in two and shift every later score, so control
// characters are replaced before joining.
std::string recode_setting(const std::vector<std::string>& answers)
{
    std::string value;
    for (std::size_t k = 0; k < answers.size(); ++k) {
        if (k > 0) value += item_sep;
        for (char c : answers[k]) value += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
    return mark('m', "recode", value, true);
}

std::string named(std::string_view message, const Naming& naming)
{
    std::string out;
    std::size_t k = 0;
    while (k < message.size()) {
        const std::size_t at = message.find(open, k);
        const std::size_t end = at == std::string_view::npos ? at : message.find(close, at);
        // An opening byte with no close after it, or with no room for a kind, is no mark: the rest
        // of the message is copied as it stands.
        if (end == std::string_view::npos || end < at + 2) {
            out += message.substr(k);
            break;
        }
        out += message.substr(k, at - k);
        const char kind = message[at + 1];
        const std::string_view body = message.substr(at + 2, end - at - 2);
        // Only the first separator splits key from value; later ones stay in the value.
        const std::size_t s = body.find(sep);
        if (s == std::string_view::npos) {
            out += resolve(kind, body, nullptr, naming);
        } else {
            const std::string value(body.substr(s + 1));
            out += resolve(kind, body.substr(0, s), &value, naming);
        }
        k = end + 1;
    }
    return out;
}

// The match is exact, case included; on false, out is left untouched.
bool parse_front_end(std::string_view name, FrontEnd& out)
{
    static const std::pair<const char*, FrontEnd> all[] = {{"api", FrontEnd::api},
                                                           {"command", FrontEnd::command},
                                                           {"r", FrontEnd::r},
                                                           {"python", FrontEnd::python},
                                                           {"js", FrontEnd::js}};
    for (const auto& [n, f] : all)
        if (name == n) return out = f, true;
    return false;
}

namespace {

unsigned char lower(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

bool equal_but_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

// The edit distance of A and B without regard to case (insertions,
// deletions, substitutions, and swaps of two neighbours), or LIMIT + 1 once
// it is sure to exceed LIMIT.
std::size_t distance(std::string_view a, std::string_view b, std::size_t limit)
{
    const std::size_t n = a.size(), m = b.size();
    // Each insertion or deletion changes the length by one, so the difference in length is a lower
    // bound on the distance.
    if ((n > m ? n - m : m - n) > limit) return limit + 1;
    // Three rows of the table are enough: last is for one character of a fewer, and before, for
    // two fewer, is needed only by swaps.
    std::vector<std::size_t> before(m + 1), last(m + 1), row(m + 1);
    for (std::size_t j = 0; j <= m; ++j) last[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        row[0] = i;
        std::size_t best = row[0];
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            std::size_t d = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            // Two crossed neighbours cost one edit on top of the prefixes before both: "ab" to
            // "ba" is 1, not 2.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d = std::min(d, before[j - 2] + 1);
            row[j] = d;
            best = std::min(best, d);
        }
        // No later row can get below this one's best. A swap reaches back one row further, but
        // that row's best is at least this best minus one, and the swap adds one.
        if (best > limit) return limit + 1;
        // Rotates the rows without copying: last becomes before, row becomes last, and the oldest
        // is left as scratch to be overwritten.
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[m];
}

}  // namespace

// Names that differ only in case win outright; edit distance is tried only when there are none. An
// empty name gets no suggestions.
std::vector<std::string> close_names(std::string_view wanted, const std::vector<std::string>& candidates)
{
    constexpr std::size_t most = 3;
    std::vector<std::string> out;
    for (const std::string& c : candidates)
        if (equal_but_case(wanted, c) && out.size() < most) out.push_back(c);
    if (!out.empty() || wanted.empty()) return out;
    // At most two edits, and no more than a third of the name (one for a
    // short one), nor half of the candidate's: "a" is not "b".
    const std::size_t limit = std::min<std::size_t>(2, std::max<std::size_t>(1, wanted.size() / 3));
    // For a wanted name of 5 bytes the limit is 1, for 6 or more it is 2.
    std::vector<std::pair<std::size_t, std::size_t>> near;  // distance, candidate
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const std::size_t d = distance(wanted, candidates[k], limit);
        // Halving rounds down, so a candidate of 3 bytes allows one edit and one of 4 allows two,
        // if the limit does.
        if (d <= limit && d <= candidates[k].size() / 2) near.emplace_back(d, k);
    }
    // Stable, so that equally near candidates keep the caller's order.
    std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t k = 0; k < near.size() && k < most; ++k) out.push_back(candidates[near[k].second]);
    return out;
}

// Two names read "x or y", three "x, y or z". With a null show the names are quoted; option_name
// fits as show and leaves marks for named() to word.
std::string did_you_mean(const std::vector<std::string>& names, std::string (*show)(std::string_view))
{
    if (names.empty()) return "";
    const auto shown = [&](const std::string& s) { return show != nullptr ? show(s) : in_quotes(s); };
    std::string out = "did you mean ";
    for (std::size_t k = 0; k < names.size(); ++k)
        out += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + shown(names[k]);
    return out + "?";
}

}  // namespace vorlan::analysis
