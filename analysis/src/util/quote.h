// Names and values in messages, quoted one way everywhere.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::analysis {

// TEXT (an item's or a group's name, or a value as the user gave it) in
// single quotes for a one-line message: control characters are shown as
// '?', and text longer than 60 characters is cut, at a character's
// boundary, with "..." after it.
std::string in_quotes(std::string_view text);

}  // namespace vorlan::analysis
