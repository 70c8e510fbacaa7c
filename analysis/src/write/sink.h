// Where a writer's text goes: a string in memory (the C API's renderings),
// or a file written a megabyte at a time, so that a large report never
// needs its whole text in memory.
#pragma once

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace vorlan::analysis {

class Sink {
public:
    Sink() = default;
    explicit Sink(std::FILE* file) : file_(file) {}
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    template <class... T>
    void put(fmt::format_string<T...> f, T&&... args)
    {
        fmt::format_to(std::back_inserter(buffer_), f, std::forward<T>(args)...);
        spill();
    }
    void append(std::string_view s)
    {
        buffer_.append(s.data(), s.data() + s.size());
        spill();
    }
    // Writes what is held to the file (write errors stay on the FILE for
    // its owner to find).
    void flush()
    {
        if (file_ != nullptr && buffer_.size() > 0) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
        if (file_ != nullptr) buffer_.clear();
    }
    // Everything written, for a sink without a file.
    std::string str() const { return fmt::to_string(buffer_); }

private:
    void spill()
    {
        if (file_ != nullptr && buffer_.size() >= (std::size_t{1} << 20)) flush();
    }
    fmt::memory_buffer buffer_;
    std::FILE* file_ = nullptr;
};

}  // namespace vorlan::analysis
