// Names and values in messages, quoted one way everywhere; options named
// in each front end's own words; and the "did you mean" of a name that is
// not known.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::analysis {

// TEXT (an item's or a group's name, or a value as the user gave it) in
// single quotes for a one-line message: control characters are shown as
// '?', and text longer than 60 characters is cut, at a character's
// boundary, with "..." after it.
std::string in_quotes(std::string_view text);

// "1 row", "400 rows": N and the noun in its number.
std::string counted(long long n, std::string_view one, std::string_view many);

// ---- Options in messages ---------------------------------------------------
//
// A message that names an option does so through a mark, written in the
// front end's words when the message is finished (named below): the
// command says "--missing", R and Python "missing =", JavaScript
// "missing:", a page the label of its field. Marks use control characters,
// which quoted text (in_quotes) never holds.

// Who shows the messages: the C API's own keys, the command's flags, R's
// and Python's arguments, JavaScript's option keys (camelCase).
enum class FrontEnd { api, command, r, python, js };

struct Naming {
    FrontEnd front_end = FrontEnd::api;
    // The host's own names of options (a page's field labels), by key;
    // a key not listed is named by FRONT_END.
    std::map<std::string, std::string, std::less<>> labels;
};

// The option KEY ("missing", "skip_rows") as the subject of a message or
// in a list: "--missing", "missing", "skipRows", a label.
std::string option_name(std::string_view key);
// The option KEY in a sentence, as its users write it: "--missing",
// "missing =", "missing:", a label.
std::string option_word(std::string_view key);
// How to give KEY the value VALUE (written as the command takes it; the
// same text in every front end for a number): "--missing -99",
// "missing = -99", "missing: -99", "Missing-value codes: -99".
std::string option_setting(std::string_view key, std::string_view value);

// How to give the answers ANSWERS the scores 1, 2, ... with "recode", in
// each front end's syntax: "--recode 'low=1,high=2'", R's
// recode = c("low" = 1, "high" = 2), Python's and JavaScript's objects.
std::string recode_setting(const std::vector<std::string>& answers);

// MESSAGE with its option marks in NAMING's words.
std::string named(std::string_view message, const Naming& naming);
// A front end's name ("api", "command", "r", "python", "js"); false for
// any other.
bool parse_front_end(std::string_view name, FrontEnd& out);

// ---- Did you mean -----------------------------------------------------------

// The names among CANDIDATES that WANTED may have meant, best first, at
// most three: those equal but for case, else those within an edit distance
// (insertions, deletions, substitutions and swaps of neighbours, without
// regard to case) of 2 and of a third of WANTED's length, the closest first.
std::vector<std::string> close_names(std::string_view wanted, const std::vector<std::string>& candidates);
// "did you mean 'a' or 'b'?" for those names, each written by SHOW
// (in_quotes by default), or "" when there are none.
std::string did_you_mean(const std::vector<std::string>& names, std::string (*show)(std::string_view) = nullptr);

}  // namespace vorlan::analysis
