#pragma once

// The bootstrap's draws: which respondent each draw of each resample takes,
// from a counter-based generator, Philox4x32-10 (Salmon, Moraes, Dror and
// Shaw 2011), so that resample b is a function of (seed, b) alone: the same
// on any thread, in any order, on every platform. docs/rules.md states the
// mapping. It is written out here, in exact 32- and 64-bit integer
// arithmetic, because Random123's headers (Debian's librandom123-dev) refuse
// WebAssembly; the tests hold it to Random123's philox4x32 word for word.
//
// Resample b of seed s reads the 32-bit words w_0, w_1, ... where w_t is
// word t mod 4 of Philox4x32-10 under key (s mod 2^32, s div 2^32) at the
// counter (t div 4 mod 2^32, t div 4 div 2^32, b mod 2^32, b div 2^32).
// A draw among n respondents takes words until one passes Lemire's test
// (2019): with m = w n (64 bits), the word is taken when m mod 2^32 is at
// least 2^32 mod n, and the draw is m div 2^32, exactly uniform on 0..n-1.
#include <array>
#include <cstdint>

namespace vorlan::analysis {

// Philox4x32 with ten rounds of COUNTER under KEY.
inline std::array<std::uint32_t, 4> philox4x32_10(std::array<std::uint32_t, 4> c, std::array<std::uint32_t, 2> k)
{
    for (int round = 0; round < 10; ++round) {
        if (round > 0) {
            k[0] += 0x9E3779B9u;
            k[1] += 0xBB67AE85u;
        }
        const std::uint64_t p0 = std::uint64_t{0xD2511F53u} * c[0], p1 = std::uint64_t{0xCD9E8D57u} * c[2];
        c = {static_cast<std::uint32_t>(p1 >> 32) ^ c[1] ^ k[0], static_cast<std::uint32_t>(p1),
             static_cast<std::uint32_t>(p0 >> 32) ^ c[3] ^ k[1], static_cast<std::uint32_t>(p0)};
    }
    return c;
}

class Draws {
public:
    Draws(std::uint64_t seed, std::uint64_t resample)
        : key_{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)},
          resample_{static_cast<std::uint32_t>(resample), static_cast<std::uint32_t>(resample >> 32)}
    {
    }

    // The next word of the stream.
    std::uint32_t word()
    {
        if (used_ == 4) {
            block_ = philox4x32_10({static_cast<std::uint32_t>(next_), static_cast<std::uint32_t>(next_ >> 32),
                                    resample_[0], resample_[1]},
                                   key_);
            ++next_;
            used_ = 0;
        }
        return block_[used_++];
    }

    // A draw uniform on 0..N-1, for 1 <= N <= 2^32 - 1.
    std::uint32_t below(std::uint32_t n)
    {
        std::uint64_t m = static_cast<std::uint64_t>(word()) * n;
        auto low = static_cast<std::uint32_t>(m);
        if (low < n) {
            const std::uint32_t floor = static_cast<std::uint32_t>(-n) % n;  // 2^32 mod n
            while (low < floor) {
                m = static_cast<std::uint64_t>(word()) * n;
                low = static_cast<std::uint32_t>(m);
            }
        }
        return static_cast<std::uint32_t>(m >> 32);
    }

private:
    std::array<std::uint32_t, 2> key_;
    std::array<std::uint32_t, 2> resample_;
    std::uint64_t next_ = 0;  // the next block's counter
    std::array<std::uint32_t, 4> block_{};
    int used_ = 4;
};

}  // namespace vorlan::analysis
