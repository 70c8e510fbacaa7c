// The command's --groups arguments and item references on any text,
// against item names from the input: a result that holds together, or a
// clean UsageError of one line; never a crash, a hang or another
// exception. A groups argument "@..." is written to a file first, so that
// the groups-file format is fuzzed too (and no path from the input is
// opened). The messages quote names and entries as given, so line breaks
// are kept out of both (a file's lines cannot hold any).
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "util/errors.h"
#include "options/groups.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "vorlan fuzz: %s\n", what);
    std::abort();
}

void clean(const vorlan::analysis::UsageError& e)
{
    const std::string what = e.what();
    if (what.empty() || what.find('\n') != std::string::npos) fail("an error message that is not one line");
}

void check(const std::vector<vorlan::analysis::Group>& groups, std::size_t items)
{
    if (groups.empty()) fail("no groups");
    std::set<std::string> names;
    for (const auto& g : groups) {
        if (!names.insert(g.name).second) fail("a group name twice");
        if (g.items.empty()) fail("an empty group");
        if (g.reversed.size() != g.items.size()) fail("a reverse flag per item");
        // Groups may share items, but a group holds an item once.
        std::set<std::size_t> used;
        for (std::size_t i : g.items) {
            if (i >= items) fail("an item outside the input");
            if (!used.insert(i).second) fail("an item twice in a group");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // Item names: up to 40, each a line of the input.
    std::vector<std::string> names;
    const int count = in.ConsumeIntegralInRange<int>(0, 40);
    for (int k = 0; k < count; ++k) names.push_back(in.ConsumeRandomLengthString(16));
    const int what = in.ConsumeIntegralInRange<int>(0, 3);
    std::string text = in.ConsumeRemainingBytesAsString();
    const auto unbroken = [](std::string& s) { std::erase_if(s, [](char c) { return c == '\n' || c == '\r'; }); };
    for (std::string& s : names) unbroken(s);
    if (what != 1) unbroken(text);
    const vorlan::analysis::ItemNames items(names);
    try {
        switch (what) {
        case 0: check(vorlan::analysis::parse_groups(text, items), names.size()); break;
        case 1: {
            const int fd = memfd_create("groups", 0);
            if (fd < 0) fail("memfd_create");
            if (write(fd, text.data(), text.size()) != ssize_t(text.size())) fail("write");
            const std::string path = "@/proc/self/fd/" + std::to_string(fd);
            try {
                check(vorlan::analysis::parse_groups(path, items), names.size());
            } catch (...) {
                close(fd);
                throw;
            }
            close(fd);
            break;
        }
        case 2:
            if (vorlan::analysis::parse_item(text, items, "first") >= names.size())
                fail("an item outside the input");
            break;
        default:
            for (std::size_t i : vorlan::analysis::parse_item_list(text, items, "reflect"))
                if (i >= names.size()) fail("an item outside the input");
        }
    } catch (const vorlan::analysis::UsageError& e) {
        clean(e);
    }
    return 0;
}
