#include "options/groups.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "util/errors.h"

namespace vorlan::analysis {

ItemNames::ItemNames(const std::vector<std::string>& names) : names_(names)
{
    for (std::size_t i = 0; i < names.size(); ++i) index_.emplace(names[i], i);
}

std::size_t ItemNames::find(const std::string& name) const
{
    const auto it = index_.find(name);
    return it == index_.end() ? std::string::npos : it->second;
}

namespace {

constexpr std::size_t npos = std::string::npos;

// One entry of a list, as written.
struct Token {
    std::string text;
    bool quoted = false;     // held a quoted part: always a name
    std::size_t column = 0;  // 1-based, within its line or argument
    std::size_t eq = std::string::npos;     // first '=' outside quotes, in text
    std::size_t quote = std::string::npos;  // where the first quoted part starts, in text
};

// Splits S at any of SEPARATORS outside double quotes; "" inside quotes is
// one quote. Blanks around a token are dropped; empty tokens are kept, so
// that "a=1,,2" is seen to hold an empty entry.
std::vector<Token> split(const std::string& s, std::string_view separators, const std::string& where)
{
    std::vector<Token> out;
    Token cur;
    bool in_quotes = false, started = false;
    std::size_t blanks = 0;
    const auto finish = [&] {
        out.push_back(cur);
        cur = Token{};
        started = false;
        blanks = 0;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (in_quotes) {
            if (c != '"') cur.text += c;
            else if (i + 1 < s.size() && s[i + 1] == '"') {
                cur.text += '"';
                ++i;
            } else
                in_quotes = false;
            continue;
        }
        if (separators.find(c) != std::string_view::npos) {
            finish();
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            if (started) ++blanks;
            continue;
        }
        if (!started) {
            started = true;
            cur.column = i + 1;
        }
        cur.text.append(blanks, ' ');
        blanks = 0;
        if (c == '"') {
            in_quotes = true;
            cur.quoted = true;
            if (cur.quote == npos) cur.quote = cur.text.size();
        } else {
            if (c == '=' && cur.eq == npos) cur.eq = cur.text.size();
            cur.text += c;
        }
    }
    if (in_quotes) throw UsageError(fmt::format("{}: unclosed quote", where));
    finish();
    return out;
}

std::optional<std::size_t> parse_position(std::string_view s)
{
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::size_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::size_t>::max();
    return v;
}

struct Resolved {
    std::size_t first, last;  // 0-based, inclusive
    bool reversed;
};

// A token as an item or a range of items. WHERE prefixes errors.
Resolved resolve(const Token& t, const ItemNames& items, const std::string& where)
{
    std::string text = t.text;
    if (text.empty()) throw UsageError(fmt::format("{}: an empty entry", where));
    bool reversed = false;
    if (text[0] == '-') {
        reversed = true;
        text.erase(0, 1);
        if (text.empty()) throw UsageError(fmt::format("{}: '-' without an item", where));
    }
    if (const std::size_t i = items.find(text); i != npos) return {i, i, reversed};
    const auto in_range = [&](std::size_t p) {
        if (p < 1 || p > items.size())
            throw UsageError(fmt::format("{}: item {} is outside 1..{}{}", where, p, items.size(), items.left_out_note()));
        return p - 1;
    };
    if (!t.quoted) {
        if (auto p = parse_position(text)) {
            const std::size_t i = in_range(*p);
            return {i, i, reversed};
        }
        if (const std::size_t dash = text.find('-'); dash != npos) {
            auto a = parse_position(std::string_view(text).substr(0, dash));
            auto b = parse_position(std::string_view(text).substr(dash + 1));
            if (a && b) {
                const std::size_t lo = in_range(*a), hi = in_range(*b);
                if (hi < lo)
                    throw UsageError(fmt::format("{}: the range {} runs backwards", where, text));
                return {lo, hi, reversed};
            }
        }
        // From one name to another, at the one dash where both ends are names.
        for (std::size_t dash = text.find('-', 1); dash != npos; dash = text.find('-', dash + 1)) {
            const std::string from = text.substr(0, dash), to = text.substr(dash + 1);
            const std::size_t a = items.find(from), b = items.find(to);
            for (const std::string& end : {from, to})
                if (const std::string* why = items.left_out(end); why && (a != npos || b != npos))
                    throw DataError(fmt::format("{}: '{}' is not an item of the input: it is left out, {}", where,
                                                end, *why));
            if (a == npos || b == npos) continue;
            if (b < a) throw UsageError(fmt::format("{}: the range {} runs backwards", where, text));
            return {a, b, reversed};
        }
    }
    if (const std::string* why = items.left_out(text))
        throw DataError(fmt::format("{}: '{}' is not an item of the input: it is left out, {}", where, text, *why));
    throw UsageError(fmt::format("{}: unknown item '{}'", where, text));
}

struct Draft {
    std::string name;
    std::string where;           // for errors about the whole group
    std::vector<Token> entries;
    std::vector<std::string> entry_where;
};

std::vector<Group> build(const std::vector<Draft>& drafts, const ItemNames& items)
{
    std::vector<Group> groups;
    std::vector<std::size_t> owner(items.size(), npos);  // group of each item
    std::unordered_map<std::string, std::size_t> seen;
    for (const Draft& d : drafts) {
        if (d.name.empty()) throw UsageError(fmt::format("{}: a group without a name", d.where));
        if (!seen.emplace(d.name, groups.size()).second)
            throw UsageError(fmt::format("{}: the group name '{}' is used twice", d.where, d.name));
        Group g{d.name, {}, {}};
        for (std::size_t e = 0; e < d.entries.size(); ++e) {
            const Resolved r = resolve(d.entries[e], items, d.entry_where[e]);
            for (std::size_t i = r.first; i <= r.last; ++i) {
                if (owner[i] != npos) {
                    const std::string& other = owner[i] == groups.size() ? d.name : groups[owner[i]].name;
                    if (other == d.name)
                        throw UsageError(fmt::format("{}: item '{}' is listed twice in group '{}'",
                                                     d.entry_where[e], items[i], d.name));
                    throw UsageError(fmt::format("{}: item '{}' is in both '{}' and '{}'",
                                                 d.entry_where[e], items[i], other, d.name));
                }
                owner[i] = groups.size();
                g.items.push_back(i);
                g.reversed.push_back(r.reversed);
            }
        }
        if (g.items.empty()) throw UsageError(fmt::format("{}: group '{}' is empty", d.where, d.name));
        groups.push_back(std::move(g));
    }
    if (groups.empty()) throw UsageError("--groups: no groups given");
    return groups;
}

std::vector<Draft> drafts_from_argument(const std::string& text)
{
    const std::string arg = "--groups";
    std::vector<Draft> drafts;
    const std::vector<Token> tokens = split(text, ",", arg);
    bool named = false;
    for (const Token& t : tokens)
        if (t.eq != npos) named = true;
    for (const Token& t : tokens) {
        const std::size_t eq = t.eq;
        if (!named) {
            // "1-4,5-9": each entry is a group named after itself.
            drafts.push_back({t.text, arg, {t}, {fmt::format("{}: entry '{}'", arg, t.text)}});
            continue;
        }
        if (eq != npos) {
            Draft d;
            d.name = t.text.substr(0, eq);
            while (!d.name.empty() && d.name.back() == ' ') d.name.pop_back();
            d.where = fmt::format("{}: group '{}'", arg, d.name);
            Token first;
            first.text = t.text.substr(eq + 1);
            first.quoted = t.quote != npos && t.quote > eq;
            first.column = t.column + eq + 1;
            while (!first.text.empty() && first.text.front() == ' ') first.text.erase(0, 1);
            if (!first.text.empty()) {
                d.entries.push_back(first);
                d.entry_where.push_back(d.where);
            }
            drafts.push_back(std::move(d));
        } else {
            if (drafts.empty())
                throw UsageError(fmt::format("{}: '{}' comes before any group name (write name=items)",
                                             arg, t.text));
            drafts.back().entries.push_back(t);
            drafts.back().entry_where.push_back(drafts.back().where);
        }
    }
    return drafts;
}

// One group per line, "name: item item ..." (the groups file's form), or a
// line in the argument's form ("name=items,..."); blank lines and lines
// that start with '#' are skipped. SOURCE names the text in messages.
std::vector<Draft> drafts_from_lines(std::istream& in, const std::string& source)
{
    std::vector<Draft> drafts;
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == npos || line[start] == '#') continue;
        const std::size_t colon = line.find(':');
        const std::size_t eq = line.find('=');
        if (colon == npos && eq != npos) {
            for (Draft& d : drafts_from_argument(line)) drafts.push_back(std::move(d));
            continue;
        }
        if (colon == npos || (eq != npos && eq < colon))
            throw UsageError(fmt::format("{}:{}:{}: expected 'name: item item ...'", source, number, start + 1));
        Draft d;
        d.name = line.substr(start, colon - start);
        while (!d.name.empty() && (d.name.back() == ' ' || d.name.back() == '\t')) d.name.pop_back();
        d.where = fmt::format("{}:{}:{}", source, number, start + 1);
        const std::string where = fmt::format("{}:{}", source, number);
        for (Token t : split(line.substr(colon + 1), ", \t", where)) {
            if (t.text.empty() && !t.quoted) continue;  // doubled separators
            t.column += colon + 1;
            d.entries.push_back(t);
            d.entry_where.push_back(fmt::format("{}:{}:{}", source, number, t.column));
        }
        drafts.push_back(std::move(d));
    }
    return drafts;
}

std::vector<Draft> drafts_from_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError(fmt::format("--groups: cannot read the groups file {}", path));
    std::vector<Draft> drafts = drafts_from_lines(in, path);
    if (drafts.empty()) throw UsageError(fmt::format("--groups: the groups file {} lists no groups", path));
    return drafts;
}

}  // namespace

std::vector<Group> parse_groups(const std::string& text, const ItemNames& items)
{
    if (!text.empty() && text[0] == '@') return build(drafts_from_file(text.substr(1)), items);
    if (text.find_first_not_of(" \t\r\n") == npos) throw UsageError("--groups: no groups given");
    // A groups file's text itself (where there is no file to name, as in
    // the browser): several lines, or one "name: item item ..." line.
    const bool lines = text.find('\n') != npos || (text.find(':') != npos && text.find('=') == npos);
    if (lines) {
        std::istringstream in(text);
        std::vector<Draft> drafts = drafts_from_lines(in, "groups");
        if (drafts.empty()) throw UsageError("--groups: no groups given");
        return build(std::move(drafts), items);
    }
    return build(drafts_from_argument(text), items);
}

std::size_t parse_item(const std::string& token, const ItemNames& items, const std::string& option)
{
    Token t;
    t.text = token;
    const Resolved r = resolve(t, items, option);
    if (r.reversed) throw UsageError(fmt::format("{}: '{}' is not an item", option, token));
    if (r.first != r.last) throw UsageError(fmt::format("{}: give one item, not the range {}", option, token));
    return r.first;
}

std::vector<std::size_t> parse_item_list(const std::string& list, const ItemNames& items,
                                         const std::string& option)
{
    std::vector<std::size_t> out;
    for (const Token& t : split(list, ",", option)) {
        const Resolved r = resolve(t, items, option);
        if (r.reversed) throw UsageError(fmt::format("{}: '{}' is not an item", option, t.text));
        for (std::size_t i = r.first; i <= r.last; ++i) out.push_back(i);
    }
    return out;
}

}  // namespace vorlan::analysis
