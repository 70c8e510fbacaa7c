// The failures of the analysis core. Each carries one line that already
// names where the fault is (the argument, or FILE:LINE:COLUMN), a class that
// every front end maps to its own exceptions, and, where one applies, the
// argument and the entry at fault so that a front end can name them in its
// own terms.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "util/quote.h"

namespace vorlan::analysis {

// The classes of failure; the numbers are those of the C API's vorlan_status.
enum class Status { ok = 0, usage = 1, data = 2, type = 3, io = 4, memory = 5 };

struct Error : std::runtime_error {
    Error(Status s, const std::string& message, std::string arg = {}) :
        std::runtime_error(message), status(s), argument(std::move(arg))
    {
    }
    Status status;
    std::string argument;     // the option or argument at fault, "" for the data as a whole
    std::int64_t item = -1;   // 0-based item (row) at fault
    std::int64_t column = -1; // 0-based column at fault (a matrix's), or a CSV's 1-based column
    std::int64_t line = -1;   // a CSV's 1-based line
};

// A bad option or argument (the command's exit status 2).
struct UsageError : Error {
    explicit UsageError(const std::string& message, std::string arg = {}) :
        Error(Status::usage, message, std::move(arg))
    {
    }
};

// Bad data in an input, or data the analysis cannot use (exit status 1).
struct DataError : Error {
    explicit DataError(const std::string& message, std::string arg = {}) :
        Error(Status::data, message, std::move(arg))
    {
    }
};

// A value of the wrong kind: text where a number is needed, a shape that
// does not fit.
struct TypeError : Error {
    explicit TypeError(const std::string& message, std::string arg = {}) :
        Error(Status::type, message, std::move(arg))
    {
    }
};

// A file that cannot be read or written.
struct IoError : Error {
    explicit IoError(const std::string& message, std::string arg = {}) :
        Error(Status::io, message, std::move(arg))
    {
    }
};

// The failure being handled, inside a catch block, as one Error: the core's
// own as they are, memory running out (std::bad_alloc, or a size beyond
// what a vector can hold) as Status::memory, anything else as a data error
// with its message. The one mapping of failures to statuses and messages
// for every front end. Throws only std::bad_alloc, when even the message
// cannot be copied.
Error current_error();

// E with its message's options named in NAMING's words (util/quote.h).
template <class E>
E in_words(const E& e, const Naming& naming)
{
    E out(e.status, named(e.what(), naming), e.argument);
    out.item = e.item;
    out.column = e.column;
    out.line = e.line;
    return out;
}

// F(), its errors' messages in NAMING's words, each of its own class.
template <class F>
auto in_words(const Naming& naming, F&& f) -> decltype(f());

// E naming the entry of item I and column J (0-based), for `throw at(...)`.
template <class E>
E at(E e, std::int64_t i, std::int64_t j = -1)
{
    e.item = i;
    e.column = j;
    return e;
}

template <class F>
auto in_words(const Naming& naming, F&& f) -> decltype(f())
{
    const auto again = [&](const auto& e) {
        auto out = e;
        static_cast<Error&>(out) = in_words(static_cast<const Error&>(e), naming);
        return out;
    };
    try {
        return f();
    } catch (const UsageError& e) {
        throw again(e);
    } catch (const DataError& e) {
        throw again(e);
    } catch (const TypeError& e) {
        throw again(e);
    } catch (const IoError& e) {
        throw again(e);
    } catch (const Error& e) {
        throw in_words(e, naming);
    }
}

}  // namespace vorlan::analysis
