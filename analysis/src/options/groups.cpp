/*
 * Turns what a user or front end says about groups into Group values: 0-based item positions, each
 * with a reversed flag. Text is split into tokens, gathered into drafts from an argument or from
 * lines, then resolved against ItemNames and fed to a Builder. Structured entries skip the text
 * steps but feed the same kind of Builder, so both routes share its rules on names, duplicates and
 * empty groups. An exact item name wins over reading the same text as a reverse mark, a position
 * or a range. Reversals listed separately and the search for shared items work on groups already
 * built.
 */
#include "options/groups.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <unordered_set>

#include <fmt/format.h>

#include "util/errors.h"
#include "util/quote.h"

namespace vorlan::analysis {

ItemNames::ItemNames(const std::vector<std::string>& names) : names_(names)
{
    // Positions are kept 0-based; those typed in text count from 1 and are converted in resolve.
    for (std::size_t i = 0; i < names.size(); ++i) index_.emplace(names[i], i);
}

std::size_t ItemNames::find(const std::string& name) const
{
    const auto it = index_.find(name);
    // Callers compare the result with npos before they use it as an index.
    return it == index_.end() ? std::string::npos : it->second;
}

// The whole token is looked up first, so an item really called "-b" stays itself, while "-a" with
// no such item gives "a" reversed. What follows the dash is not checked here: it may be empty or
// unknown, and the callers deal with both.
Marked reverse_mark(std::string_view token, const ItemNames& items)
{
    if (!token.empty() && token[0] == '-' && items.find(std::string(token)) == std::string::npos)
        return {token.substr(1), true};
    return {token, false};
}

namespace {

constexpr std::size_t npos = std::string::npos;

// One entry of a list, as written.
struct Token {
    // Holds the text without its enclosing quote characters, so eq and quote are offsets into this
    // string, while column counts in the source.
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
    // started turns true at a token's first character that is not a blank; blanks counts those
    // held back since the last character kept.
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
        // Inside quotes, separators, blanks and '=' are plain text, so this test has to come
        // before the others.
        if (in_quotes) {
            if (c != '"') cur.text += c;
            else if (i + 1 < s.size() && s[i + 1] == '"') {
                cur.text += '"';
                ++i;
            } else
                in_quotes = false;
            continue;
        }
        // Tested before blanks, so that a space or tab separates tokens when the caller lists it,
        // as drafts_from_lines does.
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
        // More text follows, so the blanks held back belong inside the token: "a  b" keeps both.
        // Blanks before a separator or the end are never written. A tab held back comes out as a
        // space.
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
    // The last token has no separator after it. An empty string therefore gives one empty token,
    // not an empty list, and resolve can report it.
    finish();
    return out;
}

// Returns the error instead of throwing it, so that resolve_item can set its argument first.
DataError left_out_error(const std::string& where, const std::string& name, const std::string& why)
{
    return DataError(fmt::format("{}: {} is not an item of the input: it is left out, {}", where, in_quotes(name), why));
}

// Accepts digits only, so "+3", "3a" and " 3" are not positions.
std::optional<std::size_t> parse_position(std::string_view s)
{
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::size_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too large for size_t is still a position, only an impossible one. The maximum makes
    // the range check in resolve reject it as outside the input, where nullopt would have it
    // treated as a name.
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::size_t>::max();
    return v;
}

// A single item has first equal to last, so callers loop over items and ranges in the same way.
struct Resolved {
    std::size_t first, last;  // 0-based, inclusive
    bool reversed;
};

// A token as an item or a range of items. WHERE prefixes errors.
Resolved resolve(const Token& t, const ItemNames& items, const std::string& where)
{
    if (t.text.empty()) throw UsageError(fmt::format("{}: an empty entry", where));
    // A '-' inside the quotes that open the token is part of the name.
    const Marked marked = t.quote == 0 ? Marked{t.text, false} : reverse_mark(t.text, items);
    // From here on the text has lost its reverse mark: "-2-5" is handled as the range "2-5" with
    // reversed set for all of it.
    const std::string text(marked.name);
    const bool reversed = marked.reversed;
    if (text.empty()) throw UsageError(fmt::format("{}: '-' without an item", where));
    // Names come before positions: if an item is called "3", then 3 means that item, wherever it
    // stands.
    if (const std::size_t i = items.find(text); i != npos) return {i, i, reversed};
    // The name of a column left out (unnamed items are named by their
    // positions): never read as the position of another item.
    if (const std::string* why = items.left_out(text))
        throw DataError(fmt::format("{}: '{}' is not an item of the input: it is left out, {}", where, text, *why));
    const auto in_range = [&](std::size_t p) {
        // Testing p < 1 first matters, since position 0 would wrap round in the subtraction below.
        if (p < 1 || p > items.size())
            throw UsageError(fmt::format("{}: item {} is outside 1..{}{}", where, p, items.size(), items.left_out_note()));
        return p - 1;
    };
    // A token with a quoted part can only be a name, so "3" in quotes never falls back to the
    // third item.
    if (!t.quoted) {
        if (auto p = parse_position(text)) {
            const std::size_t i = in_range(*p);
            return {i, i, reversed};
        }
        // Only the first dash is tried for positions: "2-5" gives items 1 to 4 counted from 0. In
        // "1-2-3" the right side is not all digits, so the text goes on to the search by names.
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
            // An end that was left out of the input is reported only if the other end is an item.
            // Otherwise this dash may simply be the wrong place to split, and the search goes on.
            for (const std::string& end : {from, to})
                if (const std::string* why = items.left_out(end); why && (a != npos || b != npos))
                    throw left_out_error(where, end, *why);
            if (a == npos || b == npos) continue;
            // Order means the items' order in the input, not the alphabet.
            if (b < a) throw UsageError(fmt::format("{}: the range {} runs backwards", where, text));
            return {a, b, reversed};
        }
    }
    if (const std::string* why = items.left_out(text)) throw left_out_error(where, text, *why);
    throw UsageError(fmt::format("{}: unknown item {}{}", where, in_quotes(text), items.suggest(text)));
}

// Groups as they are built, from either form: the same rules for both.
class Builder {
public:
    explicit Builder(const ItemNames& items) : items_(items), in_group_(items.size(), npos) {}
    // A new group NAME; WHERE names it in errors.
    void start(const std::string& name, const std::string& where)
    {
        if (name.empty()) throw UsageError(fmt::format("{}: a group without a name", where));
        if (!names_.insert(name).second)
            throw UsageError(fmt::format("{}: the group name {} is used twice", where, in_quotes(name)));
        groups_.push_back({name, {}, {}});
        // Kept in step with groups_, so finish can say where an empty group was named.
        places_.push_back(where);
    }
    // Item I of the group being built; WHERE names the entry.
    void add(std::size_t i, bool reversed, const std::string& where)
    {
        Group& g = groups_.back();
        // Only a repeat within the current group is refused. Groups are built one after another,
        // so remembering the last group per item is enough, and an item may still appear in
        // several groups; shared_items finds those later.
        if (in_group_[i] == groups_.size() - 1)
            throw at(UsageError(fmt::format("{}: item {} is listed twice in group {}", where, in_quotes(items_[i]),
                                            in_quotes(g.name))),
                     static_cast<std::int64_t>(i));
        in_group_[i] = groups_.size() - 1;
        g.items.push_back(i);
        g.reversed.push_back(reversed);
    }
    // The groups; WHERE names the option when there are none.
    std::vector<Group> finish(const std::string& where)
    {
        // Emptiness can be judged only now, because a group has no items when it is started.
        for (std::size_t g = 0; g < groups_.size(); ++g)
            if (groups_[g].items.empty())
                throw UsageError(fmt::format("{}: group {} is empty", places_[g], in_quotes(groups_[g].name)));
        if (groups_.empty()) throw UsageError(fmt::format("{}: no groups given", where));
        return std::move(groups_);
    }

private:
    const ItemNames& items_;
    std::vector<std::size_t> in_group_;  // the last group that holds each item
    std::unordered_set<std::string> names_;
    std::vector<Group> groups_;
    std::vector<std::string> places_;    // where each group was named
};

// A group as written, before its items are looked up. entries and entry_where run in parallel, one
// place per token.
struct Draft {
    std::string name;
    std::string where;           // for errors about the whole group
    std::vector<Token> entries;
    std::vector<std::string> entry_where;
};

std::vector<Group> build(const std::vector<Draft>& drafts, const ItemNames& items)
{
    Builder b(items);
    for (const Draft& d : drafts) {
        b.start(d.name, d.where);
        for (std::size_t e = 0; e < d.entries.size(); ++e) {
            const Resolved r = resolve(d.entries[e], items, d.entry_where[e]);
            // A range is spread out here, and each of its items takes the reversed flag of the
            // whole entry. last is inclusive.
            for (std::size_t i = r.first; i <= r.last; ++i) b.add(i, r.reversed, d.entry_where[e]);
        }
    }
    return b.finish(option_name("groups"));
}

std::vector<Draft> drafts_from_argument(const std::string& text)
{
    const std::string arg = option_name("groups");
    std::vector<Draft> drafts;
    const std::vector<Token> tokens = split(text, ",", arg);
    // One '=' outside quotes puts the whole argument in the named form. In "a=1,2,b=3" the entry 2
    // then continues group a, whereas in "1,2" each entry is a group of its own.
    bool named = false;
    for (const Token& t : tokens)
        if (t.eq != npos) named = true;
    for (const Token& t : tokens) {
        const std::size_t eq = t.eq;
        if (!named) {
            // "1-4,5-9": each entry is a group named after itself.
            drafts.push_back({t.text, arg, {t}, {fmt::format("{}: entry {}", arg, in_quotes(t.text))}});
            continue;
        }
        if (eq != npos) {
            Draft d;
            // Cut at the first '=' outside quotes, so a quoted group name may itself contain one.
            d.name = t.text.substr(0, eq);
            while (!d.name.empty() && d.name.back() == ' ') d.name.pop_back();
            d.where = fmt::format("{}: group {}", arg, in_quotes(d.name));
            Token first;
            first.text = t.text.substr(eq + 1);
            // Only a quote after the '=' concerns the item. In "my group"=1-4, with the name
            // quoted, 1-4 must still be read as a range.
            first.quoted = t.quote != npos && t.quote > eq;
            // The offset is moved to the shortened text. For a="-x" the token text is a=-x with eq
            // 1 and quote 2, which gives 0 here, and resolve then takes the dash as part of the
            // name.
            if (first.quoted) first.quote = t.quote - (eq + 1);
            first.column = t.column + eq + 1;
            while (!first.text.empty() && first.text.front() == ' ') {
                first.text.erase(0, 1);
                if (first.quoted) --first.quote;
            }
            // Nothing after the '=' adds no entry, so "a=,1" still puts item 1 in group a. A group
            // that stays without entries is reported by Builder::finish.
            if (!first.text.empty()) {
                d.entries.push_back(first);
                d.entry_where.push_back(d.where);
            }
            drafts.push_back(std::move(d));
        } else {
            if (drafts.empty())
                throw UsageError(fmt::format("{}: {} comes before any group name (write name=items)",
                                             arg, in_quotes(t.text)));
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
        // This is the UTF-8 byte order mark that some editors write; left in place, it would
        // become part of the first group's name or hide a '#'.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        // getline leaves the '\r' of a Windows line ending, since the file is opened in binary
        // mode.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == npos || line[start] == '#') continue;
        const std::size_t colon = line.find(':');
        const std::size_t eq = line.find('=');
        // A ':' anywhere in the line rules out the argument form. Such a line may define several
        // groups, and errors in it name the option, not the line number.
        if (colon == npos && eq != npos) {
            for (Draft& d : drafts_from_argument(line)) drafts.push_back(std::move(d));
            continue;
        }
        // An '=' after the colon is allowed and belongs to an item's name, as in "g: a=b".
        if (colon == npos || (eq != npos && eq < colon))
            throw UsageError(fmt::format("{}:{}:{}: expected 'name: item item ...'", source, number, start + 1));
        Draft d;
        d.name = line.substr(start, colon - start);
        while (!d.name.empty() && (d.name.back() == ' ' || d.name.back() == '\t')) d.name.pop_back();
        d.where = fmt::format("{}:{}:{}", source, number, start + 1);
        const std::string where = fmt::format("{}:{}", source, number);
        for (Token t : split(line.substr(colon + 1), ", \t", where)) {
            // A quoted empty token is kept, so that resolve reports it as an empty entry.
            if (t.text.empty() && !t.quoted) continue;  // doubled separators
            // split counted from the character after the colon. In "ab: x" it gives x column 2,
            // and adding 2 + 1 makes it 5, its column in the line.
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
    if (!in) throw UsageError(fmt::format("{}: cannot read the groups file {}", option_name("groups"), path));
    std::vector<Draft> drafts = drafts_from_lines(in, path);
    if (drafts.empty()) throw UsageError(fmt::format("{}: the groups file {} lists no groups", option_name("groups"), path));
    return drafts;
}

}  // namespace

std::vector<Group> parse_groups(const std::string& text, const ItemNames& items)
{
    // The rest of the text after '@' is the path, taken as it stands.
    if (!text.empty() && text[0] == '@') return build(drafts_from_file(text.substr(1)), items);
    if (text.find_first_not_of(" \t\r\n") == npos) throw UsageError(option_name("groups") + ": no groups given");
    // A groups file's text itself (where there is no file to name, as in
    // the browser): several lines, or one "name: item item ..." line.
    const bool lines = text.find('\n') != npos || (text.find(':') != npos && text.find('=') == npos);
    if (lines) {
        std::istringstream in(text);
        std::vector<Draft> drafts = drafts_from_lines(in, option_name("groups"));
        if (drafts.empty()) throw UsageError(option_name("groups") + ": no groups given");
        return build(std::move(drafts), items);
    }
    return build(drafts_from_argument(text), items);
}

std::size_t parse_item(const std::string& token, const ItemNames& items, const std::string& key)
{
    const std::string option = option_name(key);
    // The token does not go through split, so commas and quotes in it are literal characters. With
    // quoted left false, it may still be read as a position or a range.
    Token t;
    t.text = token;
    const Resolved r = resolve(t, items, option);
    if (r.reversed) throw UsageError(fmt::format("{}: {} is not an item", option, in_quotes(token)));
    // The test is on the result, not the spelling: "3-3" covers one item and is accepted.
    if (r.first != r.last) throw UsageError(fmt::format("{}: give one item, not the range {}", option, token));
    return r.first;
}

// Order and repeats are kept: "3,1-2" gives 2, 0, 1 when no item has such a name. An empty list is
// an error, because split returns one empty token for it.
std::vector<std::size_t> parse_item_list(const std::string& list, const ItemNames& items,
                                         const std::string& key)
{
    const std::string option = option_name(key);
    std::vector<std::size_t> out;
    for (const Token& t : split(list, ",", option)) {
        const Resolved r = resolve(t, items, option);
        if (r.reversed) throw UsageError(fmt::format("{}: {} is not an item", option, in_quotes(t.text)));
        for (std::size_t i = r.first; i <= r.last; ++i) out.push_back(i);
    }
    return out;
}

// Unlike resolve, this reads no ranges, reverse marks or positions in text: a name must match
// exactly, and a position is a 0-based number.
std::size_t resolve_item(const ItemRef& ref, const ItemNames& items, const std::string& key, std::string where)
{
    if (where.empty()) where = option_name(key);
    if (ref.by_name()) {
        const std::size_t i = items.find(ref.name);
        if (i != npos) return i;
        if (const std::string* why = items.left_out(ref.name)) {
            DataError e = left_out_error(where, ref.name, *why);
            e.argument = key;
            throw e;
        }
        throw UsageError(fmt::format("{}: unknown item {}{}", where, in_quotes(ref.name), items.suggest(ref.name)),
                         key);
    }
    // After the cast a negative position is a huge number, so this one comparison catches both
    // ends.
    if (static_cast<std::size_t>(ref.position) >= items.size())
        throw UsageError(fmt::format("{}: item position {} (0-based) is outside 0..{}{}", where, ref.position,
                                     items.size() - 1, items.left_out_note()),
                         key);
    return static_cast<std::size_t>(ref.position);
}

namespace {

// Errors of the structured groups name the option.
template <class F>
auto naming_groups(F&& f)
{
    try {
        return f();
    } catch (Error& e) {
        e.argument = "groups";
        throw;
    }
}

// An item of a structured group: a name by the -name rule, or a position.
std::pair<std::size_t, bool> group_item(const ItemRef& ref, const ItemNames& items, const std::string& where)
{
    // A position has no place for a dash; it is marked reversed through the flags or
    // reversed_items of its group.
    if (!ref.by_name()) return {resolve_item(ref, items, "groups", where), false};
    const Marked m = reverse_mark(ref.name, items);
    if (m.name.empty()) throw UsageError(fmt::format("{}: '-' without an item", where));
    ItemRef plain;
    plain.name = std::string(m.name);
    return {resolve_item(plain, items, "groups", where), m.reversed};
}

}  // namespace

std::vector<Group> resolve_groups(const std::vector<GroupEntry>& entries, const ItemNames& items)
{
    return naming_groups([&] {
        Builder b(items);
        for (std::size_t g = 0; g < entries.size(); ++g) {
            const GroupEntry& e = entries[g];
            const std::string where = e.name.empty() ? fmt::format("{}[{}]", option_name("groups"), g)
                                                     : fmt::format("{}: group {}", option_name("groups"), in_quotes(e.name));
            b.start(e.name, where);
            for (std::size_t k = 0; k < e.items.size(); ++k) {
                const auto [i, reversed] = group_item(e.items[k], items, where);
                // The dash and the flag are joined by "or", so giving both marks the item once and
                // does not cancel out. An empty reversed list means no flags; otherwise it must
                // hold one per item.
                b.add(i, reversed || (!e.reversed.empty() && e.reversed[k]), where);
            }
        }
        // Builder keeps the order of entries, so groups[g] below belongs to entries[g].
        std::vector<Group> groups = b.finish(option_name("groups"));
        // Reversed items given as items of the group.
        for (std::size_t g = 0; g < entries.size(); ++g) {
            const std::string where =
                fmt::format("{}: group {}: reversed", option_name("groups"), in_quotes(entries[g].name));
            Group& group = groups[g];
            for (const ItemRef& ref : entries[g].reversed_items) {
                // Names are taken literally here, without the dash rule, since being in this list
                // already means reversed.
                const std::size_t i = resolve_item(ref, items, "groups", where);
                const auto k = static_cast<std::size_t>(
                    std::find(group.items.begin(), group.items.end(), i) - group.items.begin());
                if (k == group.items.size())
                    throw UsageError(fmt::format("{}: item {} is not in the group", where, in_quotes(items[i])));
                // Also true when the item was marked by a dash or a flag above, not only when this
                // list repeats it.
                if (group.reversed[k])
                    throw at(UsageError(fmt::format("{}: item {} is listed twice", where, in_quotes(items[i]))),
                             static_cast<std::int64_t>(i));
                group.reversed[k] = true;
            }
        }
        return groups;
    });
}

// Marks each listed item in every group that holds it. The positions must be below items.size().
// The groups are changed as the list is read, so after a throw the earlier items stay marked.
void apply_reverse(std::vector<Group>& groups, const std::vector<std::size_t>& reverse, const ItemNames& items)
{
    std::vector<bool> listed(items.size(), false);
    for (std::size_t i : reverse) {
        if (listed[i])
            throw at(UsageError(fmt::format("{}: item {} is listed twice", option_name("reverse"), in_quotes(items[i])), "reverse"),
                     static_cast<std::int64_t>(i));
        listed[i] = true;
        bool found = false;
        for (Group& g : groups)
            for (std::size_t k = 0; k < g.items.size(); ++k) {
                if (g.items[k] != i) continue;
                // Each item passes here once per group, so a flag already set came with the groups
                // themselves. It is refused, not toggled back.
                if (g.reversed[k])
                    throw at(UsageError(fmt::format("{}: item {} is already marked reversed in group {}", option_name("reverse"),
                                                    in_quotes(items[i]), in_quotes(g.name)),
                                        "reverse"),
                             static_cast<std::int64_t>(i));
                g.reversed[k] = true;
                found = true;
            }
        if (!found)
            throw at(UsageError(fmt::format("{}: item {} is in no group", option_name("reverse"), in_quotes(items[i])), "reverse"),
                     static_cast<std::int64_t>(i));
    }
}

// An item appears at most once in a group made by Builder, so its count is the number of groups
// holding it. Groups {0, 1} and {1, 2} with n = 3 give counts 1, 2, 1 and the result {1}. The
// result is in ascending order; when it is empty, the groups meet run_model's condition of sharing
// no item.
std::vector<std::size_t> shared_items(const std::vector<Group>& groups, std::size_t n)
{
    std::vector<int> count(n, 0);
    for (const Group& g : groups)
        for (std::size_t i : g.items) ++count[i];
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < n; ++i)
        if (count[i] > 1) out.push_back(i);
    return out;
}

}  // namespace vorlan::analysis
