#include "stats/correlate.h"

#include "util/bytes.h"
#include "util/pool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define VORLAN_MAP_LINES 1
#include <sys/mman.h>
#endif

namespace vorlan::analysis {

namespace {

// A block of doubles of about 16 MB, 64 to 8192 rows (a multiple of 64):
// the longer the block, the less each product tile costs beyond its sums,
// and the fewer times the threads wait for each other.
std::size_t rows_per_block(std::size_t ld)
{
    return std::clamp<std::size_t>((std::size_t{1} << 21) / ld, 64, 8192) / 64 * 64;
}

// A row of doubles, or a column of the 16-bit copy, whose length is a
// multiple of 4 KB would put the same part of every row in one set of the
// cache: such lengths are padded by a cache line.
constexpr std::size_t padded(std::size_t ld)
{
    return ld % 512 == 0 ? ld + 8 : ld;
}

// The tasks of a block: columns prepared per chunk (a cache line of the
// 16-bit rows), products in panels of rows by stretches of columns (a few
// ten-thousandths of a second of work each at a thousand rows), the lost
// sums of a few items per task.
constexpr std::size_t chunk_columns = 32;
constexpr std::size_t panel_rows = 32, panel_columns = 128;
constexpr std::size_t lost_items = 16;
// Below this many items a block is a few microseconds of work, less than
// handing it to other threads costs.
constexpr std::size_t threaded_items = 64;

// The inner loops in a copy for each vector width, chosen when the program
// starts by what the processor has: the 16-bit products take eight, sixteen
// or thirty-two at a time. Every copy gives the same bits: the integer sums
// are exact, and the sums in doubles run in the same order in each lane with
// no fused multiply-add (this file is compiled with -ffp-contract=off).
// Sanitized builds keep one copy: their run-time is not yet up when the
// copies are chosen.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define VORLAN_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VORLAN_CLONES
#endif

// A missing score after the shift: -0, which no score takes there (an
// observed score at the pivot becomes +0). In the 16-bit rows, the one
// value below every score that the 16-bit products allow.
constexpr std::uint64_t gap_bits = std::uint64_t{1} << 63;
constexpr std::int16_t gap16 = std::numeric_limits<std::int16_t>::min();

// Asks for the cache line at P ahead of its use; the rows of a block lie
// too far apart for the processor to guess.
inline void prefetch(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}
constexpr std::size_t ahead = 16;  // rows

// What the rows A and B (or A alone, B null) that miss an item add to that
// item's lost sums and counts: a gap is a -0 in a row. Two rows are added
// to each other first, which halves the passes over the sums.
VORLAN_CLONES void add_lost_rows(const double* a, const double* b, std::size_t n, double* lost, double* lost2,
                                 std::int64_t* both)
{
    const auto gap = [](const double* row, std::size_t i) {
        std::uint64_t bits;
        std::memcpy(&bits, row + i, sizeof bits);
        return static_cast<std::int64_t>(bits == gap_bits);
    };
    if (b == nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            lost[i] += a[i];
            lost2[i] += a[i] * a[i];
            both[i] += gap(a, i);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        lost[i] += a[i] + b[i];
        lost2[i] += a[i] * a[i] + b[i] * b[i];
        both[i] += gap(a, i) + gap(b, i);
    }
}

// What one row of 16-bit scores (gap16 where missing) adds to an item's
// lost sums and counts, exactly, in 32-bit integers: a block's rows cannot
// take them past 2^31, as for the 16-bit products.
VORLAN_CLONES void add_lost_row(const std::int16_t* __restrict x, std::size_t n, std::int32_t* __restrict lost,
                                std::int32_t* __restrict lost2, std::int32_t* __restrict both)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t v = x[i];
        const bool gap = v == gap16;
        const std::int32_t y = gap ? 0 : v;
        lost[i] += y;
        lost2[i] += y * y;
        both[i] += gap ? 1 : 0;
    }
}

// A score V shifted by its pivot, or -0 when missing; and its 16-bit
// value K, exact when V is the pivot plus K and K is within LARGEST.
// The shifted value is picked by its bits: picked as a double, the
// compiler moves the subtraction under a branch, and without vector masks
// (AVX2) the loop then goes score by score.
struct Shifted {
    double y, back;  // back: the pivot plus K
    std::int32_t k;
    unsigned exact;
};
inline Shifted shift(double v, double pivot, double largest)
{
    const bool absent = v != v;
    const double d = (v - pivot) + 0.0;
    const std::uint64_t given = static_cast<std::uint64_t>(absent) - 1;  // all ones, or none
    const double y = std::bit_cast<double>((std::bit_cast<std::uint64_t>(d) & given) |
                                           (~given & std::bit_cast<std::uint64_t>(-0.0)));
    const double clipped = std::min(std::max(y, -largest), largest);
    const auto k = static_cast<std::int32_t>(clipped);
    const double back = pivot + static_cast<double>(k);
    const unsigned exact = static_cast<unsigned>(absent) |
                           (static_cast<unsigned>(static_cast<double>(k) == y) & static_cast<unsigned>(back == v));
    return {y, back, k, exact};
}

// A row of N scores as 16-bit values, gap16 where missing, as shift_row()
// makes them; whether every one is exact, and is its pivot plus its
// 16-bit value to the sign of a zero (the range is then taken from the
// 16-bit values: a -0 score must leave them to the doubles).
VORLAN_CLONES unsigned whole_row(const double* __restrict x, const double* __restrict pivot, std::size_t n,
                                 double largest, std::int16_t* __restrict row16)
{
    unsigned exact = 1;
    for (std::size_t c = 0; c < n; ++c) {
        const double v = x[c];
        const Shifted s = shift(v, pivot[c], largest);
        const auto sign = static_cast<unsigned>((std::bit_cast<std::uint64_t>(s.back) ^ std::bit_cast<std::uint64_t>(v)) >> 63);
        exact &= s.exact & (static_cast<unsigned>(v != v) | (sign ^ 1u));
        row16[c] = v != v ? gap16 : static_cast<std::int16_t>(s.k);
    }
    return exact;
}

// A stretch of N (below 2^15) 16-bit scores T of one column (gap16 where
// missing) copied to OUT for the products, the gaps as 0. Adds the scores
// to SUM and takes their range into LOW and HIGH; returns the number of
// gaps. In 16-bit masks throughout, which the compiler vectorises.
VORLAN_CLONES unsigned gather_column(const std::int16_t* __restrict t, std::size_t n, std::int16_t* __restrict out,
                                     std::int32_t* __restrict sum, std::int16_t* __restrict low,
                                     std::int16_t* __restrict high)
{
    std::int32_t s = 0;
    std::int16_t lo = *low, hi = *high, gaps = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::int16_t v = t[k];
        const auto m = static_cast<std::int16_t>(-static_cast<std::int16_t>(v == gap16));  // all ones at a gap
        const auto z = static_cast<std::int16_t>(v & ~m);
        gaps = static_cast<std::int16_t>(gaps - m);
        s += z;
        lo = std::min(lo, static_cast<std::int16_t>(v ^ m));  // a gap as the largest value
        hi = std::max(hi, v);                                   // a gap is below every score
        out[k] = z;
    }
    *sum += s;
    *low = lo;
    *high = hi;
    return static_cast<unsigned>(gaps);
}

// One row of a chunk of columns, branch-free so that the compiler
// vectorises it: the range (a NaN compares false), the shift (+ 0.0 turns
// a -0 into +0, keeping -0 for the gaps), the sum, and the 16-bit copies.
// Returns whether the copies are exact: each score is its pivot plus its
// 16-bit value. GAPS is set to the number of missing scores.
VORLAN_CLONES unsigned shift_row(double* __restrict x, const double* __restrict pivot, std::size_t width,
                                 double largest, double* __restrict sum, double* __restrict low,
                                 double* __restrict high, std::int16_t* __restrict copy,
                                 std::int16_t* __restrict row16, unsigned* __restrict gaps)
{
    unsigned exact = 1, absences = 0;
    for (std::size_t c = 0; c < width; ++c) {
        const double v = x[c];
        low[c] = v < low[c] ? v : low[c];
        high[c] = v > high[c] ? v : high[c];
        const bool absent = v != v;
        const Shifted s = shift(v, pivot[c], largest);
        x[c] = s.y;
        sum[c] += s.y;
        exact &= s.exact;
        absences += static_cast<unsigned>(absent);
        copy[c] = static_cast<std::int16_t>(s.k);
        row16[c] = absent ? gap16 : static_cast<std::int16_t>(s.k);
    }
    *gaps = absences;
    return exact;
}

}  // namespace


PairwiseCorrelation::PairwiseCorrelation(std::size_t items, unsigned threads, std::size_t block_rows)
    : items_(items), ld_(padded((items + 7) / 8 * 8)), ld16_((ld_ + chunk_columns - 1) / chunk_columns * chunk_columns),
      block_rows_(block_rows != 0 ? std::min<std::size_t>(block_rows, 8192) : rows_per_block(std::max<std::size_t>(ld_, 8))),
      threads_(threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency())),
      chunks_((items + chunk_columns - 1) / chunk_columns), lost_tasks_((items + lost_items - 1) / lost_items),
      // The square of the largest times the block's rows stays within 32
      // bits, and the value itself within 16.
      largest_(std::min(32767.0, std::floor(std::sqrt(2147483647.0 / static_cast<double>(block_rows_))))),
      pivot_(items), pivoted_(items), chunk_pivoted_(chunks_, 0), sum_(ld_), products_(ld_ * ld_),
      low_(items, std::numeric_limits<double>::infinity()), high_(items, -std::numeric_limits<double>::infinity()),
      whole_(items, 1), tally_(items), missing_(items, 0)
{
    if (items_ < threaded_items) threads_ = 1;
    for (Block& b : blocks_) {
        // A chunk's part of the last row is read whole (past the row's end):
        // a chunk's width beyond the block.
        b.values.resize(block_rows_ * ld_ + chunk_columns);
        b.whole.resize(whole_stride() * ld_);
        b.rows16.resize(block_rows_ * ld16_);
        b.missing.resize(items);
        b.gap_rows.resize(items * block_rows_);
        b.chunk_whole.assign(chunks_, 0);
        b.row_whole.assign(block_rows_, 0);
        if (threads_ == 1) break;  // one thread fills and sums the same block
    }
    for (std::size_t i0 = 0; i0 < ld_; i0 += panel_rows)
        for (std::size_t j0 = i0; j0 < ld_; j0 += panel_columns)
            regions_.push_back({i0, std::min(i0 + panel_rows, ld_), j0, std::min(j0 + panel_columns, ld_)});
}

PairwiseCorrelation::~PairwiseCorrelation() = default;

namespace {
constexpr std::size_t huge_page = std::size_t{1} << 21;
constexpr std::align_val_t alignment(std::size_t bytes)
{
    return std::align_val_t{bytes >= huge_page ? huge_page : 64};
}
#if defined(VORLAN_MAP_LINES)
// Large arrays straight from the system, whose fresh pages read as zero:
// an extra huge page's worth is mapped and trimmed to the alignment.
void* map_lines(std::size_t bytes)
{
    const std::size_t span = bytes + huge_page;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
    const std::size_t head = aligned - start, tail = span - head - bytes;
    if (head > 0) ::munmap(raw, head);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#if defined(MADV_HUGEPAGE)
    ::madvise(reinterpret_cast<void*>(aligned), bytes / huge_page * huge_page, MADV_HUGEPAGE);  // a hint: failure is harmless
#endif
    return reinterpret_cast<void*>(aligned);
}
#endif
}  // namespace

void* PairwiseCorrelation::allocate_lines(std::size_t bytes)
{
#if defined(VORLAN_MAP_LINES)
    if (bytes >= huge_page) return map_lines(bytes);
#endif
    void* p = ::operator new(bytes, alignment(bytes));
    std::memset(p, 0, bytes);
    return p;
}

void PairwiseCorrelation::free_lines(void* p, std::size_t bytes)
{
#if defined(VORLAN_MAP_LINES)
    if (bytes >= huge_page) {
        ::munmap(p, bytes);
        return;
    }
#endif
    ::operator delete(p, alignment(bytes));
}

// Tiles of four rows by four columns of P: 16 running sums that stay in
// registers, each summed over the block's rows in order.
VORLAN_CLONES void add_products(const double* x, std::size_t rows, std::size_t ld, double* p, std::size_t i0,
                                std::size_t i1, std::size_t j0, std::size_t j1)
{
    constexpr std::size_t ti = 4, tj = 4;
    for (std::size_t it = i0; it < i1; it += ti) {
        for (std::size_t jt = std::max(j0, it); jt < j1; jt += tj) {
            double acc[ti][tj] = {};
            for (std::size_t r = 0; r < rows; ++r) {
                const double* row = x + r * ld;
                for (std::size_t a = 0; a < ti; ++a) {
                    const double xi = row[it + a];
                    for (std::size_t b = 0; b < tj; ++b) acc[a][b] += xi * row[jt + b];
                }
            }
            for (std::size_t a = 0; a < ti; ++a)
                for (std::size_t b = 0; b < tj; ++b) p[(it + a) * ld + jt + b] += acc[a][b];
        }
    }
}

void add_products(const double* x, std::size_t rows, std::size_t ld, double* p)
{
    add_products(x, rows, ld, p, 0, ld, 0, ld);
}

// Tiles of four by two columns; each sum runs down two columns, which the
// compiler turns into multiply-and-add of eight 16-bit pairs at a time.
VORLAN_CLONES void add_products(const std::int16_t* x, std::size_t rows, std::size_t stride, std::size_t ld,
                                double* p, std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1)
{
    constexpr std::size_t ti = 4, tj = 2;
    for (std::size_t it = i0; it < i1; it += ti) {
        for (std::size_t jt = std::max(j0, it); jt < j1; jt += tj) {
            std::int32_t acc[ti][tj] = {};
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t a = 0; a < ti; ++a)
                    for (std::size_t b = 0; b < tj; ++b)
                        acc[a][b] += x[(it + a) * stride + r] * x[(jt + b) * stride + r];
            for (std::size_t a = 0; a < ti; ++a)
                for (std::size_t b = 0; b < tj; ++b) p[(it + a) * ld + jt + b] += acc[a][b];
        }
    }
}

void add_products(const std::int16_t* x, std::size_t rows, std::size_t stride, std::size_t ld, double* p)
{
    add_products(x, rows, stride, ld, p, 0, ld, 0, ld);
}

// Whole values within 15 of the first one go to bins (the common case of
// rating scales), others to a short list. Here come the first value, the
// values that miss the bins, and whole values beyond 2^63 (add() takes
// whole values only as they convert to 64-bit integers).
void PairwiseCorrelation::Tally::add_other(double v, std::int64_t times)
{
    if (v == std::floor(v)) {
        if (!based) {
            base = v - 7;
            based = true;
        }
        // Two whole numbers this close differ exactly, so base + k is v.
        const double k = v - base;
        if (k >= 0 && k < 16) {
            std::int64_t& bin = bins[static_cast<int>(k)];
            if (bin == 0 && ++distinct > 10) over = true;
            bin += times;
            return;
        }
    }
    for (auto& [value, count] : others)
        if (value == v) {
            count += times;
            return;
        }
    if (++distinct > 10) {
        over = true;
        std::vector<std::pair<double, std::int64_t>>().swap(others);
        return;
    }
    others.emplace_back(v, times);
}

// A chunk of columns of the block: each column's pivot (the mean of its
// scores in the first block that has any, rounded to a whole number when
// they all are, so that whole scores stay whole), then the shift, the
// sums, the gaps, the range and the tally, and the 16-bit copy while every
// shifted value is a whole number small enough to keep the block's sums
// within 32 bits. The rows are taken in order, each across the chunk: the
// block stays in the cache lines the caller wrote.
void PairwiseCorrelation::prepare(Block& b, std::size_t chunk)
{
    const std::size_t rows = b.rows, ld = ld_, stride = block_rows_, column = whole_stride();
    const double largest = largest_;
    const std::size_t first = chunk * chunk_columns, width = std::min(items_ - first, chunk_columns);
    for (std::size_t c = 0; c < width; ++c) {
        const std::size_t i = first + c;
        if (pivoted_[i]) continue;
        double sum = 0;
        std::size_t count = 0;
        bool round = true;
        for (std::size_t r = 0; r < rows; ++r) {
            const double v = b.values[r * ld + i];
            if (std::isnan(v)) continue;
            sum += v;
            ++count;
            round = round && v == std::round(v);
        }
        if (count > 0) {
            const double mean = sum / static_cast<double>(count);
            pivot_[i] = round ? std::round(mean) : mean;
            pivoted_[i] = 1;
        }
    }
    const auto pivoted = [](unsigned char p) { return p != 0; };
    if (!chunk_pivoted_[chunk] && std::all_of(&pivoted_[first], &pivoted_[first] + width, pivoted)) {
        chunk_pivoted_[chunk] = 1;
        pivoted_chunks_.fetch_add(1, std::memory_order_release);  // after the pivots, for the reading thread
    }
    const double* pivot = pivot_.data() + first;
    double* sum = sum_.data() + first;
    double* low = low_.data() + first;
    double* high = high_.data() + first;
    std::uint32_t* missing = b.missing.data() + first;
    std::fill_n(missing, width, 0);
    bool whole = true;
    std::size_t whole_rows = rows;
    // A block of whole rows already in 16 bits: the chunk is gathered from
    // them, its sums in integers, as long as its sums so far are whole
    // numbers that these exact additions keep exact (else the block's
    // additions in doubles, one row at a time, would round differently).
    const bool gathered = b.converted && std::all_of(sum, sum + width, [](double v) {
        return v == std::floor(v) && std::abs(v) < 0x1p52;
    });
    if (gathered) gather_whole(b, chunk);
    // While the chunk is whole, its scores are tallied at the end from the
    // 16-bit columns; from its first other row on, here, score by score.
    // The 16-bit columns are gathered a tile of rows at a time, and written
    // a cache line per column.
    constexpr std::size_t tile_rows = 32;
    alignas(64) std::int16_t tile[chunk_columns][tile_rows];
    std::size_t tile_first = 0;  // the first row in the tile
    const auto put_tile = [&](std::size_t end) {
        std::int16_t* to = b.whole.data() + first * column + tile_first;
        if (end - tile_first == tile_rows)
            for (std::size_t c = 0; c < width; ++c) std::memcpy(to + c * column, tile[c], sizeof tile[c]);
        else
            for (std::size_t c = 0; c < width; ++c)
                std::memcpy(to + c * column, tile[c], (end - tile_first) * sizeof(std::int16_t));
        tile_first = end;
    };
    for (std::size_t r = 0; r < rows && !gathered; ++r) {
        double* x = b.values.data() + r * ld + first;
        // Each row's part is on a page of its own, where the processor does
        // not look ahead by itself.
        if (r + ahead < rows)
            for (std::size_t c = 0; c < width; c += 8) prefetch(x + ahead * ld + c);
        double given[chunk_columns];
        std::memcpy(given, x, sizeof given);  // a fixed length, copied in a few moves
        std::int16_t copy[chunk_columns];
        unsigned gaps = 0;
        const unsigned exact =
            shift_row(x, pivot, width, largest, sum, low, high, copy, b.rows16.data() + r * ld16_ + first, &gaps);
        if (gaps > 0)
            for (std::size_t c = 0; c < width; ++c)
                if (given[c] != given[c]) b.gap_rows[(first + c) * stride + missing[c]++] = static_cast<std::uint16_t>(r);
        if (whole && exact == 0) {
            whole = false;
            whole_rows = r;
            put_tile(r);
        }
        if (whole) {
            for (std::size_t c = 0; c < width; ++c) tile[c][r - tile_first] = copy[c];
            if (r + 1 - tile_first == tile_rows) put_tile(r + 1);
            continue;
        }
        for (std::size_t c = 0; c < width; ++c) {
            Tally& tally = tally_[first + c];
            if (given[c] != given[c]) continue;
            if (given[c] != std::floor(given[c])) whole_[first + c] = 0;
            if (!tally.over) tally.add(given[c]);
        }
    }
    if (whole && !gathered) put_tile(rows);
    // The whole rows' tallies: the counts of each 16-bit value near 0 (the
    // missing scores are zeros there too; four sets of counts, so that
    // neighbouring rows do not wait for each other), and each other value
    // on its own.
    for (std::size_t c = 0; c < width; ++c) {
        Tally& tally = tally_[first + c];
        if (tally.over || whole_rows == 0) continue;
        constexpr int near = 32;
        std::uint32_t counts[4][2 * near] = {};
        const std::int16_t* y = b.whole.data() + (first + c) * column;
        for (std::size_t r = 0; r < whole_rows; ++r) {
            const int k = y[r] + near;
            if (static_cast<unsigned>(k) < 2 * near) ++counts[r % 4][k];
            else tally.add(pivot[c] + y[r]);
        }
        std::int64_t zeros = 0;
        const std::uint16_t* gap = b.gap_rows.data() + (first + c) * stride;
        for (std::size_t g = 0; g < missing[c] && gap[g] < whole_rows; ++g) ++zeros;
        for (int k = 0; k < 2 * near; ++k) {
            const std::int64_t times = std::int64_t{counts[0][k]} + counts[1][k] + counts[2][k] + counts[3][k] -
                                       (k == near ? zeros : 0);
            if (times > 0) tally.add(pivot[c] + (k - near), times);
        }
    }
    bool gaps = false;
    for (std::size_t c = 0; c < width; ++c) {
        missing_[first + c] += missing[c];
        gaps = gaps || missing[c] > 0;
    }
    b.chunk_whole[chunk] = whole;
    if (gaps) keep_lost();
}

// A chunk of a block whose rows are all whole and in 16 bits: its 16-bit
// columns (0 where missing), the rows that miss each item, the sums (exact
// in integers), and the range. The block's doubles are not read.
void PairwiseCorrelation::gather_whole(Block& b, std::size_t chunk)
{
    const std::size_t rows = b.rows, stride = block_rows_, column = whole_stride();
    const std::size_t first = chunk * chunk_columns, width = std::min(items_ - first, chunk_columns);
    std::uint32_t* missing = b.missing.data() + first;
    constexpr std::size_t tile_rows = 32;
    alignas(64) std::int16_t tile[chunk_columns][tile_rows];
    std::int32_t total[chunk_columns] = {};
    std::int16_t least[chunk_columns], most[chunk_columns];
    std::fill_n(least, chunk_columns, std::numeric_limits<std::int16_t>::max());
    std::fill_n(most, chunk_columns, gap16);
    for (std::size_t r0 = 0; r0 < rows; r0 += tile_rows) {
        const std::size_t n = std::min(rows - r0, tile_rows);
        for (std::size_t r = r0; r < r0 + n; ++r) {
            const std::int16_t* y = b.rows16.data() + r * ld16_ + first;
            if (r + ahead < rows) prefetch(y + ahead * ld16_);
            for (std::size_t c = 0; c < width; ++c) tile[c][r - r0] = y[c];
        }
        for (std::size_t c = 0; c < width; ++c) {
            const std::int16_t* t = tile[c];
            const unsigned gaps =
                gather_column(t, n, b.whole.data() + (first + c) * column + r0, &total[c], &least[c], &most[c]);
            if (gaps > 0)
                for (std::size_t k = 0; k < n; ++k)
                    if (t[k] == gap16) b.gap_rows[(first + c) * stride + missing[c]++] = static_cast<std::uint16_t>(r0 + k);
        }
    }
    for (std::size_t c = 0; c < width; ++c) {
        const std::size_t i = first + c;
        sum_[i] += static_cast<double>(total[c]);
        if (most[c] == gap16) continue;  // no score in this block
        const double lo = pivot_[i] + least[c], hi = pivot_[i] + most[c];
        low_[i] = lo < low_[i] ? lo : low_[i];
        high_[i] = hi > high_[i] ? hi : high_[i];
    }
}

void PairwiseCorrelation::convert_row(std::size_t r)
{
    Block& b = blocks_[current_];
    b.row_whole[r] = static_cast<unsigned char>(
        whole_row(b.values.data() + r * ld_, pivot_.data(), items_, largest_, b.rows16.data() + r * ld16_));
}

// The lost sums, kept only once there is a gap, as they are as large as
// the products: made by the first task that finds one. The tasks that use
// them come after every task of that block, and those of the blocks
// before use them only if they had a gap, and so found them made.
void PairwiseCorrelation::keep_lost()
{
    if (lost_claimed_.exchange(true)) return;
    lost_scratch_.resize(lost_tasks_ * 3 * ld16_);
    lost_sum_.resize(items_ * ld_);
    lost_square_.resize(items_ * ld_);
    both_missing_.resize(items_ * ld_);
}

// Adds the rows that miss item j to item j's lost sums and counts, for
// the items [FIRST, LAST), in order. In a block of whole numbers these are
// summed exactly in integers from the 16-bit rows (a quarter of the bytes
// to read) and added once; otherwise two rows at a time in doubles.
void PairwiseCorrelation::add_lost(Block& b, std::size_t first, std::size_t last)
{
    const std::size_t n = items_;
    const bool whole = std::all_of(b.chunk_whole.begin(), b.chunk_whole.end(), [](unsigned char c) { return c != 0; });
    for (std::size_t j = first; j < last; ++j) {
        // The lost sums are allocated at the first gap: an item with none in
        // this block must not form pointers into them.
        if (b.missing[j] == 0) continue;
        double* lost = lost_sum_.data() + j * ld_;
        double* lost2 = lost_square_.data() + j * ld_;
        std::int64_t* both = both_missing_.data() + j * ld_;
        const std::uint16_t* rows = b.gap_rows.data() + j * block_rows_;
        if (whole) {
            // The integer sums of these items, on the task's own lines.
            std::int32_t* s = lost_scratch_.data() + first / lost_items * 3 * ld16_;
            std::fill_n(s, 3 * ld16_, 0);
            const std::int16_t* x = b.rows16.data();
            for (std::size_t k = 0; k < b.missing[j]; ++k) {
                // The next row missing j, asked for while this one is added:
                // the rows lie too far apart for the processor to guess.
                if (k + 1 < b.missing[j])
                    for (std::size_t c = 0; c < n; c += 32) prefetch(x + rows[k + 1] * ld16_ + c);
                add_lost_row(x + rows[k] * ld16_, n, s, s + ld16_, s + 2 * ld16_);
            }
            for (std::size_t i = 0; i < n; ++i) {
                lost[i] += static_cast<double>(s[i]);
                lost2[i] += static_cast<double>(s[ld16_ + i]);
                both[i] += s[2 * ld16_ + i];
            }
            continue;
        }
        for (std::size_t k = 0; k < b.missing[j]; k += 2) {
            const double* second = k + 1 < b.missing[j] ? b.values.data() + rows[k + 1] * ld_ : nullptr;
            add_lost_rows(b.values.data() + rows[k] * ld_, second, n, lost, lost2, both);
        }
    }
}

// A task of the block's sums: a tile of the products (in 16-bit integers
// when every column's chunk was whole) or the lost sums of a few items.
void PairwiseCorrelation::add(Block& b, std::size_t task)
{
    if (task >= regions_.size()) {
        const std::size_t first = (task - regions_.size()) * lost_items;
        return add_lost(b, first, std::min(items_, first + lost_items));
    }
    const Region& g = regions_[task];
    if (std::all_of(b.chunk_whole.begin(), b.chunk_whole.end(), [](unsigned char c) { return c != 0; }))
        add_products(b.whole.data(), b.rows, whole_stride(), ld_, products_.data(), g.i0, g.i1, g.j0, g.j1);
    else
        add_products(b.values.data(), b.rows, ld_, products_.data(), g.i0, g.i1, g.j0, g.j1);
}

void PairwiseCorrelation::start_team()
{
    if (team_ || threads_ <= 1) return;
    team_ = std::make_unique<Pool>(threads_ - 1);
    threads_ = static_cast<unsigned>(team_->helpers()) + 1;
    if (threads_ == 1) team_.reset();
}

void PairwiseCorrelation::expect_many_rows(bool gaps)
{
    start_team();
    if (!team_) return;
    if (gaps) keep_lost();
    // A task per huge page's worth of each array: a write to each page
    // of it, which has the system clear it there and then.
    touched_.clear();
    const auto add = [&](auto& v) {
        auto* p = reinterpret_cast<unsigned char*>(v.data());
        const std::size_t bytes = v.size() * sizeof(v[0]);
        for (std::size_t at = 0; at < bytes; at += huge_page) touched_.emplace_back(p + at, std::min(huge_page, bytes - at));
    };
    add(products_);
    if (gaps) {
        add(lost_sum_);
        add(lost_square_);
        add(both_missing_);
    }
    team_->push(touched_.size(), false, false, [this](std::size_t task) {
        const auto [p, bytes] = touched_[task];
        for (std::size_t at = 0; at < bytes; at += 4096) p[at] = 0;
    });
    // The result's matrices too: made now, their pages are cleared while
    // the rows are read rather than at the end.
    if (!made_) team_->push(3, true, false, [this](std::size_t task) { make_result(ready_, task); });
    made_ = true;
}

// The result's three matrices, one for each TASK from 0 to 2.
void PairwiseCorrelation::make_result(PairwiseResult& r, std::size_t task) const
{
    const std::size_t n = items_;
    if (task == 0) r.correlations.assign(n * n, 1.0);
    if (task == 1) r.covariances.assign(n * n, 0.0);
    if (task == 2) r.counts.assign(n * n, 0);
}

// Sums the block just filled: on the helpers, while the caller fills the
// other block, or here and now with one thread. Its columns may be taken
// while the block before is still being summed: they change nothing that
// those sums read. Then each of its sums' tasks follows the same task of
// the block before, and only it: they add to the same sums.
void PairwiseCorrelation::flush()
{
    Block& b = blocks_[current_];
    b.rows = filled_;
    b.converted = b.converting && std::all_of(b.row_whole.begin(), b.row_whole.begin() + static_cast<std::ptrdiff_t>(b.rows),
                                              [](unsigned char w) { return w != 0; });
    rows_ += static_cast<std::int64_t>(filled_);
    filled_ = 0;
    if (b.rows == 0) return;
    // The next block's rows are turned into 16 bits as they are read once
    // every pivot is fixed: none changes after that.
    const auto begin = [this](Block& next) {
        next.converting = pivoted_chunks_.load(std::memory_order_acquire) == chunks_;
        if (next.converting) std::fill(next.row_whole.begin(), next.row_whole.end(), 0);
    };
    // The helpers start with the first full block: a short input is done
    // before threads would have started.
    if (b.rows == block_rows_) start_team();
    const std::size_t sums = regions_.size() + lost_tasks_;
    if (team_) {
        team_->push(chunks_, true, false, [this, &b](std::size_t task) { prepare(b, task); });
        team_->push(sums, false, true, [this, &b](std::size_t task) { add(b, task); });
        team_->wait(2);  // the other block is free again
        current_ ^= 1;
        begin(blocks_[current_]);
        return;
    }
    for (std::size_t task = 0; task < chunks_; ++task) prepare(b, task);
    for (std::size_t task = 0; task < sums; ++task) add(b, task);
    begin(b);
}

PairwiseCorrelation::Problem PairwiseCorrelation::finish(PairwiseResult& out, const std::vector<bool>& drop)
{
    const auto dropped = [&](std::size_t i) { return !drop.empty() && drop[i]; };
    flush();
    if (loaded_ && items_ >= threaded_items) start_team();
    const std::size_t n = items_;
    PairwiseResult result;
    // The result's matrices are made (their pages first touched) beside
    // the last block's sums, one on each of three threads, unless they
    // were made as the rows came.
    const auto make = [&](std::size_t task) { make_result(result, task); };
    if (team_) {
        if (!made_) team_->push(3, true, false, make);
        team_->wait();
        if (made_) result = std::move(ready_);
    } else {
        for (std::size_t task = 0; task < 3; ++task) make(task);
    }
    normalise_whole();
    // Each item of exact sums moves to the pivot its whole scores give (the
    // rounded mean of all of them), so that the figures below depend on
    // the rows alone, not on which rows came first or how they were split.
    std::vector<double> target(pivot_.begin(), pivot_.end());
    for (std::size_t i = 0; i < items_; ++i) {
        if (!exact(i, pivot_[i])) continue;
        const std::int64_t count = rows_ - missing_[i];
        const auto total = static_cast<std::int64_t>(pivot_[i]) * count + static_cast<std::int64_t>(sum_[i]);
        const double mean = static_cast<double>(total) / static_cast<double>(count);
        target[i] = std::round(mean);
    }
    recentre(target);
    const double* p = products_.data();
    const bool gaps_in = !lost_sum_.empty();
    const auto lost = [&](const Lines<double>& v, std::size_t j, std::size_t i) {
        return gaps_in ? v[j * ld_ + i] : 0.0;
    };
    result.items.resize(n);
    constexpr double flat = 64 * std::numeric_limits<double>::epsilon();
    // Items on their own first, so that an item constant throughout is
    // named as such rather than through its first pair.
    for (std::size_t i = 0; i < n; ++i) {
        if (dropped(i)) continue;
        const std::int64_t count = rows_ - missing_[i];
        if (count < PairwiseCorrelation::min_count) return {Problem::too_few, i, i, count};
        const double m = static_cast<double>(count);
        const double q = p[i * ld_ + i];
        const double v = q - sum_[i] * (sum_[i] / m);
        if (!(v > flat * q)) return {Problem::constant, i, i, count};
        ItemStats& s = result.items[i];
        s.n = count;
        s.missing = missing_[i];
        s.mean = pivot_[i] + sum_[i] / m;
        s.sd = std::sqrt(v / (m - 1));
        s.min = low_[i];
        s.max = high_[i];
        const Tally& t = tally_[i];
        if (!t.over) {
            for (int k = 0; k < 16; ++k)
                if (t.bins[k] > 0) s.frequencies.emplace_back(t.base + k, t.bins[k]);
            s.frequencies.insert(s.frequencies.end(), t.others.begin(), t.others.end());
            std::sort(s.frequencies.begin(), s.frequencies.end());
        }
        result.covariances[i + i * n] = v / (m - 1);
        result.counts[i + i * n] = count;
    }
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i)
        if (!dropped(i)) kept.push_back(i);
    result.min_count = kept.size() == 1 ? rows_ - missing_[kept[0]] : std::numeric_limits<std::int64_t>::max();
    // The pairs by columns, in tasks of about as many pairs each (column j
    // has j of them). A pair's sums lie along a row in some arrays and
    // down a column in others, and its values go to both triangles: each
    // task takes its pairs in tiles, whose lines all stay in the cache.
    const std::size_t tasks = team_ ? std::min<std::size_t>(n, 8 * std::size_t{threads_}) : 1;
    std::vector<std::size_t> bound(tasks + 1, n);
    for (std::size_t t = 0; t < tasks; ++t)
        bound[t] = static_cast<std::size_t>(static_cast<double>(n) * std::sqrt(static_cast<double>(t) / static_cast<double>(tasks)));
    std::vector<std::vector<PairGap>> found(tasks);
    std::vector<std::int64_t> least(tasks, std::numeric_limits<std::int64_t>::max());
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    // Pair (i, j), i < j, into the result, its count into LOW; a pair
    // without a correlation into GAPS.
    const auto pair = [&](std::size_t i, std::size_t j, std::int64_t& low, std::vector<PairGap>& gaps) {
        const std::int64_t count = rows_ - missing_[i] - missing_[j] + (gaps_in ? both_missing_[j * ld_ + i] : 0);
        low = std::min(low, count);
        result.counts[i + j * n] = result.counts[j + i * n] = count;
        const auto gap = [&](std::size_t a, std::size_t b, bool constant) {
            result.correlations[i + j * n] = result.correlations[j + i * n] = none;
            result.covariances[i + j * n] = result.covariances[j + i * n] = none;
            gaps.push_back({a, b, count, constant});
        };
        if (count < PairwiseCorrelation::min_count) return gap(i, j, false);
        const double m = static_cast<double>(count);
        // Item i over the rows that have j, and j over those that have i.
        const double si = sum_[i] - lost(lost_sum_, j, i);
        const double sj = sum_[j] - lost(lost_sum_, i, j);
        const double qi = p[i * ld_ + i] - lost(lost_square_, j, i);
        const double qj = p[j * ld_ + j] - lost(lost_square_, i, j);
        const double vi = qi - si * (si / m);
        const double vj = qj - sj * (sj / m);
        // A spread at the level of the rounding in the sums is none.
        if (!(vi > flat * qi)) return gap(i, j, true);
        if (!(vj > flat * qj)) return gap(j, i, true);
        const double c = p[i * ld_ + j] - si * (sj / m);
        const double value = std::clamp(c / (std::sqrt(vi) * std::sqrt(vj)), -1.0, 1.0);
        result.correlations[i + j * n] = result.correlations[j + i * n] = value;
        result.covariances[i + j * n] = result.covariances[j + i * n] = c / (m - 1);
    };
    // The smallest count and the gaps are kept in the task until it ends:
    // tasks on other threads write the neighbouring entries.
    const auto pairs = [&](std::size_t task) {
        const std::size_t j0 = bound[task], j1 = bound[task + 1];
        constexpr std::size_t tile = 32;
        std::int64_t low = std::numeric_limits<std::int64_t>::max();
        std::vector<PairGap> gaps;
        for (std::size_t jt = j0; jt < j1; jt += tile) {
            const std::size_t je = std::min(j1, jt + tile);
            for (std::size_t it = 0; it < je; it += tile)
                for (std::size_t j = jt; j < je; ++j) {
                    if (dropped(j)) continue;
                    for (std::size_t i = it; i < std::min(j, it + tile); ++i)
                        if (!dropped(i)) pair(i, j, low, gaps);
                }
        }
        least[task] = low;
        found[task] = std::move(gaps);
    };
    if (team_) {
        team_->push(tasks, false, false, pairs);
        team_->wait();
    } else {
        pairs(0);
    }
    for (std::size_t t = 0; t < tasks; ++t) {
        result.min_count = std::min(result.min_count, least[t]);
        result.gaps.insert(result.gaps.end(), found[t].begin(), found[t].end());
    }
    // Column order, and the places among the items kept.
    const auto second = [](const PairGap& g) { return std::max(g.item, g.other); };
    const auto first = [](const PairGap& g) { return std::min(g.item, g.other); };
    std::sort(result.gaps.begin(), result.gaps.end(), [&](const PairGap& a, const PairGap& b) {
        return second(a) != second(b) ? second(a) < second(b) : first(a) < first(b);
    });
    if (kept.size() < n) {
        std::vector<std::size_t> place(n, 0);
        for (std::size_t k = 0; k < kept.size(); ++k) place[kept[k]] = k;
        for (PairGap& g : result.gaps) g.item = place[g.item], g.other = place[g.other];
    }
    if (kept.size() < n) {
        const std::size_t k = kept.size();
        const auto keep = [&](auto& v) {
            std::remove_reference_t<decltype(v)> some(k * k);
            for (std::size_t b = 0; b < k; ++b)
                for (std::size_t a = 0; a < k; ++a) some[a + b * k] = v[kept[a] + kept[b] * n];
            v = std::move(some);
        };
        keep(result.correlations);
        keep(result.covariances);
        keep(result.counts);
        std::vector<ItemStats> items;
        for (const std::size_t i : kept) items.push_back(std::move(result.items[i]));
        result.items = std::move(items);
    }
    out = std::move(result);
    return {};
}

PairwiseCorrelation::Problem PairwiseCorrelation::finish(std::vector<double>& r, std::int64_t& min_count,
                                                         const std::vector<bool>& drop)
{
    PairwiseResult result;
    const Problem problem = finish(result, drop);
    if (problem.kind == Problem::none) {
        r = std::move(result.correlations);
        min_count = result.min_count;
    }
    return problem;
}

void PairwiseCorrelation::normalise_whole()
{
    // Rows taken in 16 bits are their pivot plus a whole number: whole
    // scores only when the pivot is.
    for (std::size_t i = 0; i < items_; ++i)
        if (pivoted_[i] && pivot_[i] != std::floor(pivot_[i])) whole_[i] = 0;
}

// Whether item I's sums, about PIVOT, are exact integers: whole scores,
// and the rows times the largest squared distance from PIVOT within 2^52
// (every partial sum then stays below 2^53, and so do the moves between
// two such pivots, in 64-bit integers).
bool PairwiseCorrelation::exact(std::size_t i, double pivot) const
{
    if (!whole_[i] || !pivoted_[i] || pivot != std::floor(pivot) || !(std::abs(pivot) < 0x1p31)) return false;
    const auto rows = static_cast<double>(rows_);
    if (!(std::abs(pivot) * rows < 0x1p61)) return false;
    const double a = std::max(high_[i] - pivot, pivot - low_[i]);
    return a * a * rows <= 0x1p52;
}

// Moves the sums of each item that has scores to the pivot TARGET[i]:
// y + d for every score y, with d the old pivot less the new. Exactly, in
// 64-bit integers, for a pair of items whose sums are exact about both
// pivots; otherwise in doubles, each sum in the order written.
void PairwiseCorrelation::recentre(const std::vector<double>& target)
{
    const std::size_t n = items_;
    std::vector<unsigned char> moved(n, 0), integral(n, 0);
    std::vector<double> d(n, 0.0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!pivoted_[i]) continue;
        moved[i] = target[i] != pivot_[i];
        integral[i] = moved[i] ? exact(i, pivot_[i]) && exact(i, target[i]) : exact(i, pivot_[i]);
        if (moved[i]) d[i] = pivot_[i] - target[i], any = true;
    }
    if (!any) return;
    using I = std::int64_t;
    const bool gaps = !lost_sum_.empty();
    const auto lost = [&](std::size_t j, std::size_t i) { return gaps ? lost_sum_[j * ld_ + i] : 0.0; };
    const auto both = [&](std::size_t j, std::size_t i) { return gaps ? both_missing_[j * ld_ + i] : I{0}; };
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < j; ++i) {
            if (!moved[i] && !moved[j]) continue;
            const I count = rows_ - missing_[i] - missing_[j] + both(j, i);
            double& p = products_[i * ld_ + j];
            if (integral[i] && integral[j]) {
                const I si = static_cast<I>(sum_[i]) - static_cast<I>(lost(j, i));
                const I sj = static_cast<I>(sum_[j]) - static_cast<I>(lost(i, j));
                const I di = static_cast<I>(d[i]), dj = static_cast<I>(d[j]);
                p = static_cast<double>(static_cast<I>(p) + dj * si + di * sj + count * di * dj);
            } else {
                const double si = sum_[i] - lost(j, i), sj = sum_[j] - lost(i, j);
                p = p + d[j] * si + d[i] * sj + static_cast<double>(count) * d[i] * d[j];
            }
        }
    for (std::size_t i = 0; i < n; ++i) {
        if (!moved[i]) continue;
        const I count = rows_ - missing_[i];
        double& q = products_[i * ld_ + i];
        if (integral[i]) {
            const I di = static_cast<I>(d[i]);
            q = static_cast<double>(static_cast<I>(q) + 2 * di * static_cast<I>(sum_[i]) + count * di * di);
        } else {
            q = q + 2 * d[i] * sum_[i] + static_cast<double>(count) * d[i] * d[i];
        }
    }
    if (gaps)
        for (std::size_t j = 0; j < n; ++j) {
            if (missing_[j] == 0) continue;
            for (std::size_t i = 0; i < n; ++i) {
                if (!moved[i] || i == j) continue;
                const I count = missing_[j] - both_missing_[j * ld_ + i];  // rows without j, with i
                double& l = lost_sum_[j * ld_ + i];
                double& l2 = lost_square_[j * ld_ + i];
                if (integral[i]) {
                    const I di = static_cast<I>(d[i]), li = static_cast<I>(l);
                    l2 = static_cast<double>(static_cast<I>(l2) + 2 * di * li + count * di * di);
                    l = static_cast<double>(li + count * di);
                } else {
                    l2 = l2 + 2 * d[i] * l + static_cast<double>(count) * d[i] * d[i];
                    l = l + static_cast<double>(count) * d[i];
                }
            }
        }
    for (std::size_t i = 0; i < n; ++i) {
        if (!moved[i]) continue;
        const I count = rows_ - missing_[i];
        if (integral[i])
            sum_[i] = static_cast<double>(static_cast<I>(sum_[i]) + count * static_cast<I>(d[i]));
        else
            sum_[i] = sum_[i] + static_cast<double>(count) * d[i];
        pivot_[i] = target[i];
    }
}

void PairwiseCorrelation::settle()
{
    flush();
    if (team_) team_->wait();
    normalise_whole();
}

void PairwiseCorrelation::merge(PairwiseCorrelation& other)
{
    settle();
    other.settle();
    const std::size_t n = items_;
    for (std::size_t i = 0; i < n; ++i)
        if (!pivoted_[i] && other.pivoted_[i]) {
            pivot_[i] = other.pivot_[i];
            pivoted_[i] = 1;
        }
    other.recentre(std::vector<double>(pivot_.begin(), pivot_.end()));
    rows_ += other.rows_;
    for (std::size_t i = 0; i < n; ++i) {
        missing_[i] += other.missing_[i];
        sum_[i] += other.sum_[i];
        low_[i] = std::min(low_[i], other.low_[i]);
        high_[i] = std::max(high_[i], other.high_[i]);
        whole_[i] = whole_[i] && other.whole_[i];
        Tally& t = tally_[i];
        const Tally& o = other.tally_[i];
        if (t.over) continue;
        if (o.over) {
            t.over = true;
            std::vector<std::pair<double, std::int64_t>>().swap(t.others);
            continue;
        }
        for (int k = 0; k < 16; ++k)
            if (o.bins[k] > 0) t.add(o.base + k, o.bins[k]);
        for (const auto& [value, count] : o.others) t.add(value, count);
    }
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i <= j; ++i) products_[i * ld_ + j] += other.products_[i * ld_ + j];
    if (!other.lost_sum_.empty()) {
        keep_lost();
        for (std::size_t j = 0; j < n; ++j) {
            if (other.missing_[j] == 0) continue;
            for (std::size_t i = 0; i < n; ++i) {
                lost_sum_[j * ld_ + i] += other.lost_sum_[j * ld_ + i];
                lost_square_[j * ld_ + i] += other.lost_square_[j * ld_ + i];
                both_missing_[j * ld_ + i] += other.both_missing_[j * ld_ + i];
            }
        }
    }
    other.rows_ = 0;
}

void PairwiseCorrelation::save(ByteWriter& out) const
{
    const std::size_t n = items_;
    const bool gaps = !lost_sum_.empty();
    out.u64(n);
    out.i64(rows_);
    out.u8(gaps ? 1 : 0);
    for (std::size_t i = 0; i < n; ++i) {
        out.f64(pivot_[i]);
        out.u8(pivoted_[i]);
        out.u8(whole_[i]);
        out.i64(missing_[i]);
        out.f64(sum_[i]);
        out.f64(low_[i]);
        out.f64(high_[i]);
        const Tally& t = tally_[i];
        out.u8(t.over ? 1 : 0);
        std::vector<std::pair<double, std::int64_t>> values;
        if (!t.over) {
            for (int k = 0; k < 16; ++k)
                if (t.bins[k] > 0) values.emplace_back(t.base + k, t.bins[k]);
            values.insert(values.end(), t.others.begin(), t.others.end());
            std::sort(values.begin(), values.end());
        }
        out.u64(values.size());
        for (const auto& [value, count] : values) {
            out.f64(value);
            out.i64(count);
        }
    }
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i <= j; ++i) out.f64(products_[i * ld_ + j]);
    if (gaps)
        for (std::size_t j = 0; j < n; ++j) {
            if (missing_[j] == 0) continue;
            for (std::size_t i = 0; i < n; ++i) {
                out.f64(lost_sum_[j * ld_ + i]);
                out.f64(lost_square_[j * ld_ + i]);
                out.i64(both_missing_[j * ld_ + i]);
            }
        }
}

std::unique_ptr<PairwiseCorrelation> PairwiseCorrelation::load(ByteReader& in, unsigned threads)
{
    // Every item takes at least 48 bytes, every pair 8.
    const std::uint64_t n = in.count(48);
    if (n == 0) in.damaged();
    auto p = std::make_unique<PairwiseCorrelation>(static_cast<std::size_t>(n), threads, 1);
    p->loaded_ = true;
    p->rows_ = in.i64();
    const bool gaps = in.u8() != 0;
    if (p->rows_ < 0) in.damaged();
    for (std::size_t i = 0; i < n; ++i) {
        p->pivot_[i] = in.f64();
        p->pivoted_[i] = in.u8() != 0;
        p->whole_[i] = in.u8() != 0;
        p->missing_[i] = in.i64();
        if (p->missing_[i] < 0 || p->missing_[i] > p->rows_) in.damaged();
        p->sum_[i] = in.f64();
        p->low_[i] = in.f64();
        p->high_[i] = in.f64();
        Tally& t = p->tally_[i];
        const bool over = in.u8() != 0;
        const std::uint64_t values = in.count(16);
        if (values > 10) in.damaged();
        for (std::uint64_t k = 0; k < values; ++k) {
            const double value = in.f64();
            const std::int64_t count = in.i64();
            if (count <= 0) in.damaged();
            t.add(value, count);
        }
        if (over) {
            t.over = true;
            std::vector<std::pair<double, std::int64_t>>().swap(t.others);
        }
    }
    const std::size_t ld = p->ld_;
    if (in.left() / 8 < n * (n + 1) / 2) in.damaged();
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i <= j; ++i) p->products_[i * ld + j] = in.f64();
    if (gaps) {
        p->keep_lost();
        for (std::size_t j = 0; j < n; ++j) {
            if (p->missing_[j] == 0) continue;
            if (in.left() / 24 < n) in.damaged();
            for (std::size_t i = 0; i < n; ++i) {
                p->lost_sum_[j * ld + i] = in.f64();
                p->lost_square_[j * ld + i] = in.f64();
                p->both_missing_[j * ld + i] = in.i64();
            }
        }
    }
    return p;
}

}  // namespace vorlan::analysis
