// Pairwise-complete Pearson correlations of item scores, from rows streamed
// in blocks: memory holds one block of rows and a few matrices of the
// items, never the whole data.
//
// Each column is shifted by a pivot (about its mean in the first block of
// rows) before any sum is formed, so the sums of squares keep their digits
// when the scores sit far from zero. Missing scores count as 0 after the shift, so the sum
// of products over a block is one product of the block with itself, valid
// for every pair at once; the sums and sums of squares of item i over the
// respondents who also answered item j are the whole-column sums less what
// the rows missing j contributed, gathered as each missing score is seen.
//
// Whole-number scores (the usual case) are multiplied as 16-bit integers
// into 32-bit sums, which the compiler vectorises to several products per
// instruction, and exactly: a block is small enough that its sums cannot
// overflow. Blocks with other values take the same products in doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlan::analysis {

class PairwiseCorrelation {
public:
    explicit PairwiseCorrelation(std::size_t items);

    // Where the next row's scores go: items() values, NaN for a missing
    // score. Valid until the next call to commit() or finish().
    double* slot() { return block_.data() + filled_ * ld_; }
    // Takes the row written at slot(); COMPLETE says that it has no
    // missing score, which spares a search for them.
    void commit(bool complete = false)
    {
        complete_[filled_] = complete;
        if (++filled_ == block_rows_) flush();
    }

    std::size_t items() const { return items_; }
    std::int64_t rows() const { return rows_ + static_cast<std::int64_t>(filled_); }

    // What finish() found wrong: an item on its own (item == other) or
    // over the respondents it shares with another.
    struct Problem {
        enum Kind { none, too_few, constant } kind = none;
        std::size_t item = 0;   // the constant item, or the pair's first
        std::size_t other = 0;  // the pair's second item (the constant's partner)
        std::int64_t count = 0; // respondents with both scores
    };

    // Fewer respondents than this with both scores of a pair is an error.
    static constexpr std::int64_t min_count = 3;

    // Writes the correlations (items() squared, column-major, unit
    // diagonal) to R and the smallest pairwise count to MIN_COUNT. Returns
    // the first problem found, pairs in column order, before writing R.
    Problem finish(std::vector<double>& r, std::int64_t& min_count);

private:
    void flush();
    void choose_pivots();
    void add_lost();

    std::size_t items_, ld_, block_rows_;
    std::size_t filled_ = 0;
    std::int64_t rows_ = 0;
    std::vector<double> block_;      // block_rows_ rows of ld_ values
    std::vector<std::int16_t> whole_;// the block by columns, when whole numbers
    std::vector<unsigned char> complete_;  // per row of the block
    std::vector<double> check_;      // scratch: a row rounded to whole numbers
    std::vector<double> pivot_;
    std::vector<unsigned char> pivoted_;
    std::vector<double> sum_;        // shifted sums over the observed scores
    std::vector<double> products_;   // ld_ x ld_, upper triangle: sums of x_i x_j
    // Allocated at the first gap:
    std::vector<double> lost_sum_;   // row j: sums of x_i over rows missing j
    std::vector<double> lost_square_;// row j: sums of x_i^2 over rows missing j
    std::vector<std::int64_t> missing_;       // per item
    std::vector<std::int64_t> both_missing_;  // items x items, i < j
    std::vector<std::size_t> gaps_;           // scratch: missing items of a row
    struct Gap {
        std::uint32_t item, row;
    };
    std::vector<Gap> block_gaps_;             // the block's gaps, for add_lost()
    std::size_t unpivoted_;                   // items without a score so far
};

// The sums of products of the columns of a block: for every pair i <= j,
// P[i*ld + j] += sum over the ROWS rows of x[r*ld + i] * x[r*ld + j]. LD is
// a multiple of 8 and the padding columns are zero. Entries below the
// diagonal in the tiles that cross it are written too, and unused.
void add_products(const double* x, std::size_t rows, std::size_t ld, double* p);

// The same for whole numbers stored by columns: column i of the block at
// x[i*stride], ROWS of them; LD columns, a multiple of 4, padding zero. The
// caller keeps ROWS times the largest square below 2^31.
void add_products(const std::int16_t* x, std::size_t rows, std::size_t stride, std::size_t ld, double* p);

}  // namespace vorlan::analysis
