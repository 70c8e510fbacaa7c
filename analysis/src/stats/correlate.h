// Pairwise-complete Pearson correlations and covariances of item scores,
// and the items' own descriptive statistics, from rows streamed in blocks:
// memory holds two blocks of rows and a few matrices of the items, never
// the whole data.
//
// Each column is shifted by a pivot (about its mean in the first block of
// rows) before any sum is formed, so the sums of squares keep their digits
// when the scores sit far from zero. Missing scores count as 0 after the
// shift (as -0, which marks them), so the sum of products over a block is
// one product of the block with itself, valid for every pair at once; the sums and sums of squares of item i over the
// respondents who also answered item j are the whole-column sums less what
// the rows missing j contributed, gathered as each missing score is seen.
//
// Whole-number scores (the usual case) are multiplied as 16-bit integers
// into 32-bit sums, which the compiler vectorises to several products per
// instruction, and exactly: a block is small enough that its sums cannot
// overflow. Blocks with other values take the same products in doubles.
// Once every item's pivot is fixed, each row is turned into 16-bit scores
// by the thread that wrote it (convert()); a block whose rows all came out
// whole is then summed from those alone, its doubles never read again, and
// its sums of single items added in integers, wherever that gives the same
// bits as adding its rows one by one.
//
// Threads: the work on a block is cut into tasks that each own a fixed part
// of the sums (a range of columns, a tile of the products, the lost sums of
// a few items), and every sum runs over the rows in their order, block
// after block. Which thread runs a task changes nothing, so the results are
// the same to the last bit for any number of threads. While helper threads
// work on one block, the caller fills the next; the columns of a block are
// prepared while the products of the block before are still being summed,
// and each task of a block's sums waits only for the same task of the
// block before.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vorlan::analysis {

class Pool;
class ByteWriter;
class ByteReader;

// The descriptive statistics of one item over the respondents who answered it.
struct ItemStats {
    std::int64_t n = 0;        // respondents with a score
    std::int64_t missing = 0;  // respondents without one
    double mean = 0, sd = 0;   // sd with the n - 1 denominator
    double min = 0, max = 0;
    // (value, count) in increasing order of value when the item has at
    // most ten distinct values; empty when it has more.
    std::vector<std::pair<double, std::int64_t>> frequencies;
};

// A pair of items without a correlation: fewer than min_count respondents
// with both scores, or one of the two constant over those who have both.
// Its correlation and covariance are NaN; its count is as counted.
struct PairGap {
    std::size_t item = 0;    // the pair's first item (the constant one when CONSTANT)
    std::size_t other = 0;   // the pair's second item
    std::int64_t count = 0;  // respondents with both scores
    bool constant = false;
};

// What finish() gives: items() squared matrices, column-major, each pair
// over the respondents who answered both of its items (as R's cor and cov
// with use = "pairwise").
struct PairwiseResult {
    std::vector<double> correlations;  // unit diagonal
    std::vector<double> covariances;   // n - 1 denominator; the diagonal is each item's variance
    std::vector<std::int64_t> counts;  // respondents with both scores; the diagonal is each item's n
    std::int64_t min_count = 0;        // the smallest count off the diagonal (the item's n for one item)
    std::vector<ItemStats> items;
    std::vector<PairGap> gaps;         // in column order (by the second item, then the first)
};

class PairwiseCorrelation {
public:
    // THREADS 0 uses every core, N uses N threads (the caller's among them).
    // BLOCK_ROWS, 1 to 8192, fixes the rows per block (by default chosen
    // from the number of items): the sums in doubles are added up per
    // block, so their last bits depend on it; the tests use short blocks.
    explicit PairwiseCorrelation(std::size_t items, unsigned threads = 0, std::size_t block_rows = 0);
    ~PairwiseCorrelation();
    PairwiseCorrelation(const PairwiseCorrelation&) = delete;
    PairwiseCorrelation& operator=(const PairwiseCorrelation&) = delete;

    // Where the next row's scores go: items() values, NaN for a missing
    // score. Valid until the next call to commit() or finish().
    double* slot() { return blocks_[current_].values.data() + filled_ * ld_; }
    // Takes the row written at slot(). Once commit() or finish() has
    // thrown (std::bad_alloc, as the sums grow at the first gap), the
    // object can only be destroyed.
    void commit()
    {
        convert(0);
        if (++filled_ == block_rows_) flush();
    }

    // Several rows at once: the next ROOM() rows go to slot(0), slot(1),
    // ... (each items() values), written by any threads, and commit(K)
    // takes the first K of them (K <= room()).
    std::size_t room() const { return block_rows_ - filled_; }
    double* slot(std::size_t k) { return blocks_[current_].values.data() + (filled_ + k) * ld_; }
    // Turns the row written at slot(K) into 16-bit scores, on the thread
    // that wrote it while the row is still in its cache, when the block
    // takes them (once every item's pivot is fixed); commit() does it for
    // its row. A block whose rows were all turned, and were all whole,
    // has its doubles never read again. Rows not turned are taken as
    // before, from their doubles.
    void convert(std::size_t k)
    {
        if (blocks_[current_].converting) convert_row(filled_ + k);
    }
    void commit(std::size_t k)
    {
        filled_ += k;
        if (filled_ == block_rows_) flush();
    }

    // Says that many rows are to come (and, when GAPS, missing scores
    // among them): the helper threads start now, and make the sums'
    // storage ready while the caller goes on reading.
    void expect_many_rows(bool gaps);
    std::size_t items() const { return items_; }
    std::int64_t rows() const { return rows_ + static_cast<std::int64_t>(filled_); }
    // The threads it computes with (at most the number asked for).
    unsigned threads() const { return threads_; }

    // What finish() found wrong with an item on its own (item == other).
    // A pair is never a problem: it is a gap of the result.
    struct Problem {
        enum Kind { none, too_few, constant } kind = none;
        std::size_t item = 0;   // the constant item, or the pair's first
        std::size_t other = 0;  // the pair's second item (the constant's partner)
        std::int64_t count = 0; // respondents with both scores
    };

    // Fewer respondents than this with an item's score is an error, and
    // with both scores of a pair leaves the pair without a correlation.
    static constexpr std::int64_t min_count = 3;

    // Fills OUT once every row is committed. Returns the first problem
    // found with an item on its own, and leaves OUT untouched when there
    // is one; pairs without a correlation are listed in OUT.gaps. The items flagged in DROP
    // (when given, one flag per item) are left out: OUT is then of the
    // order of the others.
    Problem finish(PairwiseResult& out, const std::vector<bool>& drop = {});
    // The correlations alone (items() squared, column-major, unit diagonal)
    // and the smallest pairwise count.
    Problem finish(std::vector<double>& r, std::int64_t& min_count, const std::vector<bool>& drop = {});

    // Summaries: the sums of a block of rows, merged with those of other
    // blocks, written to bytes and read back. An item whose scores are all
    // whole numbers keeps exact sums (integers below 2^53, as long as the
    // rows times its largest squared distance from the pivot stay within
    // 2^52); its sums are moved to another pivot exactly, so merged sums
    // are the sums of one pass over all the rows, in any order and at any
    // partitioning. Other items' sums are moved and added in doubles, in
    // the order the merges come.
    //
    // Takes every row committed into the sums (nothing may be committed
    // after it).
    void settle();
    // Adds OTHER's rows (settled, of as many items) to these; OTHER is
    // moved to these pivots on the way, and is left spent.
    void merge(PairwiseCorrelation& other);
    // The settled sums as bytes, and back: a summary-only object with
    // THREADS for finish().
    void save(ByteWriter& out) const;
    static std::unique_ptr<PairwiseCorrelation> load(ByteReader& in, unsigned threads);

    // Zeroed storage for large arrays (those of this class, and others of
    // the reader's): aligned to a cache line, on huge pages where the
    // system has them; fresh pages come zeroed from the system and are
    // first touched where they are used.
    static void* allocate_lines(std::size_t bytes);
    static void free_lines(void* p, std::size_t bytes);

private:

    // Storage on cache lines of its own: tasks that write neighbouring
    // parts of an array on different threads then never share a line. The
    // large arrays go on huge pages where the system has them: the tasks
    // read them down columns, a page of the usual size per row.
    // The storage comes zeroed, so that resize() need not write it: a large
    // array's pages are then first touched, and cleared by the system, on
    // the threads that use them rather than all at once on the caller's.
    template <class T>
    struct Aligned {
        using value_type = T;
        Aligned() = default;
        template <class U>
        Aligned(const Aligned<U>&) {}
        T* allocate(std::size_t n) { return static_cast<T*>(allocate_lines(n * sizeof(T))); }
        void deallocate(T* p, std::size_t n) { free_lines(p, n * sizeof(T)); }
        // A value-initialised element is already there: fresh storage is
        // zero (each of these arrays is sized once).
        template <class U>
        void construct(U*) noexcept
        {
        }
        template <class U, class... A>
        void construct(U* p, A&&... a)
        {
            ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
        }
        template <class U>
        bool operator==(const Aligned<U>&) const { return true; }
    };
    template <class T>
    using Lines = std::vector<T, Aligned<T>>;

    // One block of rows and what is derived from it on the way to the sums.
    struct Block {
        Lines<double> values;                // block_rows_ rows of ld_ values, shifted in place, -0 where missing
        Lines<std::int16_t> whole;           // the block by columns, when whole numbers
        Lines<std::int16_t> rows16;          // the block by rows of ld16_ in 16 bits, gap16 where missing
        Lines<std::uint32_t> missing;        // per item: the block's rows without its score
        Lines<std::uint16_t> gap_rows;       // by columns like whole: those rows, in order
        std::vector<unsigned char> chunk_whole;  // per column chunk: all whole numbers
        std::vector<unsigned char> row_whole;    // per row: turned by convert(), every score whole
        bool converting = false;  // convert() turns rows: the pivots were fixed before the block began
        bool converted = false;   // every row was turned and whole: the 16-bit rows are the block
        std::size_t rows = 0;
    };
    // The distinct values of an item and their counts, while there are at
    // most ten: whole values near the first one in bins, others in a list.
    struct alignas(64) Tally {
        double base = 0;  // bins[k] counts base + k
        bool based = false, over = false;
        int distinct = 0;
        std::int64_t bins[16] = {};
        std::vector<std::pair<double, std::int64_t>> others;
        // V seen TIMES times. What the tally holds in the end does not
        // depend on the order the values come in.
        void add(double v, std::int64_t times = 1)
        {
            // A whole value in the bins, the usual case, here; the rest in add_other().
            const double k = v - base;
            if (based && k >= 0 && k < 16 && static_cast<double>(static_cast<int>(k)) == k &&
                v > -0x1p62 && v < 0x1p62 && static_cast<double>(static_cast<std::int64_t>(v)) == v) {
                std::int64_t& bin = bins[static_cast<int>(k)];
                if (bin == 0 && ++distinct > 10) over = true;
                bin += times;
                return;
            }
            add_other(v, times);
        }
        void add_other(double v, std::int64_t times);
    };
    struct Region {
        std::size_t i0, i1, j0, j1;
    };

    // Between the 16-bit columns of a block.
    std::size_t whole_stride() const { return block_rows_ + 32; }
    void flush();
    void prepare(Block& b, std::size_t chunk);
    void gather_whole(Block& b, std::size_t chunk);
    void convert_row(std::size_t r);
    void keep_lost();
    void start_team();
    void add(Block& b, std::size_t task);
    void add_lost(Block& b, std::size_t first, std::size_t last);
    void make_result(PairwiseResult& r, std::size_t task) const;
    bool exact(std::size_t i, double pivot) const;
    void normalise_whole();
    void recentre(const std::vector<double>& target);

    std::size_t items_, ld_, ld16_, block_rows_;
    unsigned threads_;
    std::size_t filled_ = 0;
    std::int64_t rows_ = 0;
    Block blocks_[2];
    std::size_t current_ = 0;  // the block being filled
    std::vector<Region> regions_;  // the product tasks
    std::size_t chunks_, lost_tasks_;
    double largest_;  // the largest shifted score taken in 16 bits
    Lines<double> pivot_;
    Lines<unsigned char> pivoted_;
    // Per chunk, set by its own task once each of its items has a pivot;
    // and how many chunks are set, which the reading thread reads when a
    // block begins.
    std::vector<unsigned char> chunk_pivoted_;
    std::atomic<std::size_t> pivoted_chunks_{0};
    Lines<double> sum_;        // shifted sums over the observed scores
    Lines<double> products_;   // ld_ x ld_, upper triangle: sums of x_i x_j
    Lines<double> low_, high_; // the items' smallest and largest scores
    Lines<unsigned char> whole_;  // every score of the item seen so far a whole number
    bool loaded_ = false;         // made by load(): no rows of its own
    std::vector<Tally> tally_;
    // Allocated at the first gap, by the task that claims it:
    std::atomic<bool> lost_claimed_{false};
    Lines<double> lost_sum_;   // row j: sums of x_i over rows missing j
    Lines<double> lost_square_;// row j: sums of x_i^2 over rows missing j
    Lines<std::int64_t> both_missing_;  // row j (of ld_): rows missing both i and j
    Lines<std::int32_t> lost_scratch_;  // per lost-sums task: its block's integer sums
    Lines<std::int64_t> missing_;       // per item
    std::vector<std::pair<unsigned char*, std::size_t>> touched_;  // the pages expect_many_rows() has touched
    // The result's matrices, made by expect_many_rows() on the helpers.
    PairwiseResult ready_;
    bool made_ = false;
    std::unique_ptr<Pool> team_;     // the helper threads; last, so that they stop before the rest goes
};

// The sums of products of the columns of a block: for every pair i <= j,
// P[i*ld + j] += sum over the ROWS rows of x[r*ld + i] * x[r*ld + j]. LD is
// a multiple of 8 and the padding columns are zero. Entries below the
// diagonal in the tiles that cross it are written too, and unused. The
// ranged form does the tiles of rows [I0, I1) of P and columns [J0, J1),
// multiples of 8 (J1 may be LD), right of the diagonal.
void add_products(const double* x, std::size_t rows, std::size_t ld, double* p);
void add_products(const double* x, std::size_t rows, std::size_t ld, double* p, std::size_t i0, std::size_t i1,
                  std::size_t j0, std::size_t j1);

// The same for whole numbers stored by columns: column i of the block at
// x[i*stride], ROWS of them; LD columns, a multiple of 8, padding zero. The
// caller keeps ROWS times the largest square below 2^31.
void add_products(const std::int16_t* x, std::size_t rows, std::size_t stride, std::size_t ld, double* p);
void add_products(const std::int16_t* x, std::size_t rows, std::size_t stride, std::size_t ld, double* p,
                  std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1);

}  // namespace vorlan::analysis
