// Item groups and item references on the command line.
//
//   spatial=1-4,verbal=5-9        named groups of 1-based positions or ranges
//   verbal=WordMeaning,-Cubes     names; a leading '-' marks a reverse-keyed item
//   1-4,5-9                       without names, each entry is one group
//   @FILE                         one group per line: "name: item item ..."
//
// A token that is exactly an item's name means that item; otherwise digits
// are a 1-based position and A-B a range of positions. Double quotes make a
// token a name ("Word Meaning").
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlan::analysis {

struct Group {
    std::string name;
    std::vector<std::size_t> items;  // 0-based input positions, in the order given
    std::vector<bool> reversed;      // one flag per item
};

// Looks item names up by name.
class ItemNames {
public:
    explicit ItemNames(const std::vector<std::string>& names);
    std::size_t size() const { return names_.size(); }
    const std::string& operator[](std::size_t i) const { return names_[i]; }
    // Position of NAME, or npos.
    std::size_t find(const std::string& name) const;

private:
    const std::vector<std::string>& names_;
    std::unordered_map<std::string, std::size_t> index_;
};

// Parses a --groups argument. Throws UsageError naming the argument (or the
// groups file, line and column) and the entry at fault: an unknown name, a
// position outside the items, a backward range, an empty group, a repeated
// group name, or an item listed twice.
std::vector<Group> parse_groups(const std::string& text, const ItemNames& items);

// One item given as a name or a 1-based position (as for --first); OPTION
// names the argument in errors. Throws UsageError.
std::size_t parse_item(const std::string& token, const ItemNames& items, const std::string& option);

// A comma-separated list of items (as for --reflect). Throws UsageError.
std::vector<std::size_t> parse_item_list(const std::string& list, const ItemNames& items,
                                         const std::string& option);

}  // namespace vorlan::analysis
