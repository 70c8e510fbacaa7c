// What every message is made of: names quoted one way, and each failure
// mapped to its status and message once for the C API and the command.
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "util/errors.h"
#include "util/quote.h"

namespace vorlan::analysis {
namespace {

TEST(Messages, NamesAreQuotedOnOneLine)
{
    const std::string sixty(60, 'x');
    const struct {
        std::string name, quoted;
    } cases[] = {
        {"q1", "'q1'"},
        {"", "''"},
        {"it's", "'it's'"},
        {"two\nlines\tand\x7f", "'two?lines?and?'"},
        {sixty, "'" + sixty + "'"},
        {sixty + "y", "'" + sixty + "...'"},
        // Cut after 60 characters, not bytes: a two-byte character is kept whole.
        {std::string(59, 'x') + "\xC3\xA9\xC3\xA9", "'" + std::string(59, 'x') + "\xC3\xA9...'"},
    };
    for (const auto& c : cases) EXPECT_EQ(in_quotes(c.name), c.quoted) << c.name;
}

// The failure being handled as the Error a front end reports.
Error mapped(const std::function<void()>& fail)
{
    try {
        fail();
    } catch (...) {
        return current_error();
    }
    return Error(Status::ok, "");
}

TEST(Messages, EveryFailureHasItsStatus)
{
    const Error usage = mapped([] { throw at(UsageError("groups: no groups given", "groups"), 3, 4); });
    EXPECT_EQ(usage.status, Status::usage);
    EXPECT_EQ(usage.argument, "groups");
    EXPECT_EQ(usage.item, 3);
    EXPECT_EQ(usage.column, 4);
    const struct {
        std::function<void()> fail;
        Status status;
        std::string message;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, Status::memory, "out of memory (the input is too large for the memory available)"},
        {[] { throw std::length_error("vector"); }, Status::memory,
         "out of memory (the input is too large for the memory available)"},
        {[] { throw std::runtime_error("something odd"); }, Status::data, "something odd"},
        {[] { throw 7; }, Status::data, "unknown failure"},
    };
    for (const auto& c : cases) {
        const Error e = mapped(c.fail);
        EXPECT_EQ(e.status, c.status) << c.message;
        EXPECT_EQ(e.what(), c.message);
        EXPECT_EQ(e.argument, "");
    }
}

}  // namespace
}  // namespace vorlan::analysis
