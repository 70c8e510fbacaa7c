// Fixed-width little-endian bytes, the same on every platform: what a
// summary of item scores is written as. Numbers are put byte by byte from
// their values (a double from its IEEE 754 bits), so neither the machine's
// byte order nor its type sizes enter. The reader checks every length
// against what is left and fails with DataError ("damaged") rather than
// read past the end.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "util/errors.h"

namespace vorlan::analysis {

class ByteWriter {
public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v)
    {
        for (int k = 0; k < 4; ++k) out_.push_back(static_cast<char>(v >> (8 * k) & 0xff));
    }
    void u64(std::uint64_t v)
    {
        for (int k = 0; k < 8; ++k) out_.push_back(static_cast<char>(v >> (8 * k) & 0xff));
    }
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    void text(std::string_view s)
    {
        u64(s.size());
        out_.append(s);
    }
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

class ByteReader {
public:
    // NAME stands for the bytes in the error.
    ByteReader(std::string_view data, const std::string& name) : data_(data), name_(name) {}
    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)[0]); }
    std::uint32_t u32()
    {
        const char* p = take(4);
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= std::uint32_t{static_cast<unsigned char>(p[k])} << (8 * k);
        return v;
    }
    std::uint64_t u64()
    {
        const char* p = take(8);
        std::uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v |= std::uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
        return v;
    }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    double f64() { return std::bit_cast<double>(u64()); }
    std::string text()
    {
        const std::uint64_t n = u64();
        if (n > left()) damaged();
        return std::string(take(static_cast<std::size_t>(n)), static_cast<std::size_t>(n));
    }
    // A count of entries of ENTRY_BYTES each that must fit in what is left.
    std::uint64_t count(std::uint64_t entry_bytes)
    {
        const std::uint64_t n = u64();
        if (entry_bytes > 0 && n > left() / entry_bytes) damaged();
        return n;
    }
    std::size_t left() const { return data_.size() - at_; }
    [[noreturn]] void damaged() const { throw DataError(name_ + ": a damaged summary (its contents do not add up)"); }

private:
    const char* take(std::size_t n)
    {
        if (n > left()) damaged();
        const char* p = data_.data() + at_;
        at_ += n;
        return p;
    }
    std::string_view data_;
    const std::string& name_;
    std::size_t at_ = 0;
};

// FNV-1a over the bytes, 64 bits: the summary's checksum.
inline std::uint64_t checksum(std::string_view data)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : data) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace vorlan::analysis
