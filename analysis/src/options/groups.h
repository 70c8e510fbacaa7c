// Item groups and item references on the command line.
//
//   spatial=1-4,verbal=5-9        named groups of 1-based positions or ranges
//   verbal=WordMeaning,-Cubes     names; a leading '-' marks a reverse-keyed item
//   1-4,5-9                       without names, each entry is one group
//   @FILE                         one group per line: "name: item item ..."
//
// A token that is exactly an item's name means that item; otherwise a
// leading '-' marks it reverse-keyed (the -name rule, the same for groups
// given as structure), digits are a 1-based position, A-B a range of
// positions, and NAME-NAME the items from one name to the other
// (sat1-sat4). Double quotes make a token a name ("Word Meaning"); a '-'
// inside them is part of the name.
//
// An item may be in several groups, once in each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/model.h"  // Group
#include "read/input.h"    // LeftOut
#include "util/quote.h"

namespace vorlan::analysis {

// Looks item names up by name.
class ItemNames {
public:
    explicit ItemNames(const std::vector<std::string>& names);
    // NAMES, and the columns the input left out (see leave_out).
    ItemNames(const std::vector<std::string>& names, const std::vector<LeftOut>& left_out) : ItemNames(names)
    {
        for (const LeftOut& l : left_out) leave_out(l.name, l.why);
    }
    std::size_t size() const { return names_.size(); }
    const std::string& operator[](std::size_t i) const { return names_[i]; }
    // Position of NAME, or npos.
    std::size_t find(const std::string& name) const;
    // NAME is a column the input left out, for WHY: naming it is a
    // DataError that says so, rather than an unknown item.
    void leave_out(const std::string& name, const std::string& why) { left_out_.emplace(name, why); }
    const std::string* left_out(const std::string& name) const
    {
        const auto it = left_out_.find(name);
        return it == left_out_.end() ? nullptr : &it->second;
    }
    // " (did you mean 'Cubes'?)" for NAME, which is none of the items;
    // "" when no item's name is close.
    std::string suggest(const std::string& name) const
    {
        const std::string mean = did_you_mean(close_names(name, names_));
        return mean.empty() ? mean : " (" + mean + ")";
    }
    // " (positions count the items only: N columns of the file are left
    // out)", or "" when none is.
    std::string left_out_note() const
    {
        if (left_out_.empty()) return "";
        return " (positions count the items only: " + std::to_string(left_out_.size()) +
               (left_out_.size() == 1 ? " column of the file is" : " columns of the file are") + " left out)";
    }

private:
    const std::vector<std::string>& names_;
    std::unordered_map<std::string, std::size_t> index_;
    std::unordered_map<std::string, std::string> left_out_;
};

// The -name rule: TOKEN that is exactly an item's whole name is that item,
// not reversed; otherwise a leading '-' marks the rest of it reversed.
struct Marked {
    std::string_view name;
    bool reversed = false;
};
Marked reverse_mark(std::string_view token, const ItemNames& items);

// Parses a --groups argument. Throws UsageError naming the argument (or the
// groups file, line and column) and the entry at fault: an unknown name, a
// position outside the items, a backward range, an empty group, a repeated
// group name, or an item listed twice in one group.
std::vector<Group> parse_groups(const std::string& text, const ItemNames& items);

// An item named in the options: a JSON string is a name, a JSON number a
// 0-based position.
struct ItemRef {
    std::string name;           // when by name
    std::int64_t position = -1; // when by position
    bool by_name() const { return position < 0; }
};

// A group given as structure: its items by name (the -name rule) or 0-based
// position, and which of them are reversed, as flags (one per item) or as
// items of the group.
struct GroupEntry {
    std::string name;
    std::vector<ItemRef> items;
    std::vector<bool> reversed;       // empty, or one flag per item
    std::vector<ItemRef> reversed_items;
};

// The item REF names (exactly, no -name rule), for the option KEY; errors
// begin with WHERE (by default the option's name). Throws UsageError, or
// DataError for a column the input left out.
std::size_t resolve_item(const ItemRef& ref, const ItemNames& items, const std::string& key,
                         std::string where = {});

// Groups given as structure, held to the rules of parse_groups; errors name
// the option "groups".
std::vector<Group> resolve_groups(const std::vector<GroupEntry>& entries, const ItemNames& items);

// Marks the items REVERSE reversed in every group that holds them (the
// "reverse" option). An item listed twice, in no group, or already marked
// reversed is refused.
void apply_reverse(std::vector<Group>& groups, const std::vector<std::size_t>& reverse, const ItemNames& items);

// The items that are in more than one of GROUPS, in input order.
std::vector<std::size_t> shared_items(const std::vector<Group>& groups, std::size_t n);

// One item given as a name or a 1-based position (as for "first"); errors
// name the option KEY. Throws UsageError.
std::size_t parse_item(const std::string& token, const ItemNames& items, const std::string& key);

// A comma-separated list of items (as for "reflect"). Throws UsageError.
std::vector<std::size_t> parse_item_list(const std::string& list, const ItemNames& items,
                                         const std::string& key);

}  // namespace vorlan::analysis
