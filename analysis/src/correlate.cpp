#include "correlate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vorlan::analysis {

namespace {

// Up to 512 rows per block, a multiple of 8, fewer for very many items
// (a block of doubles stays within about 4 MB): the longer the block, the
// less each product tile costs beyond its sums.
std::size_t rows_per_block(std::size_t ld)
{
    return std::clamp<std::size_t>((std::size_t{512} << 10) / ld, 64, 512) / 8 * 8;
}

}  // namespace

PairwiseCorrelation::PairwiseCorrelation(std::size_t items)
    : items_(items), ld_((items + 7) / 8 * 8), block_rows_(rows_per_block(std::max<std::size_t>(ld_, 8))),
      block_(block_rows_ * ld_, 0.0), whole_(block_rows_ * ld_, 0), complete_(block_rows_, 0),
      check_(items, 0.0), pivot_(items, 0.0), pivoted_(items, 0), sum_(ld_, 0.0), products_(ld_ * ld_, 0.0),
      missing_(items, 0), unpivoted_(items)
{
    gaps_.reserve(items);
}

// Tiles of four rows by four columns of P: 16 running sums that stay in
// registers, each summed over the block's rows in order.
void add_products(const double* x, std::size_t rows, std::size_t ld, double* p)
{
    constexpr std::size_t ti = 4, tj = 4;
    for (std::size_t i0 = 0; i0 < ld; i0 += ti) {
        for (std::size_t j0 = i0; j0 < ld; j0 += tj) {
            double acc[ti][tj] = {};
            for (std::size_t r = 0; r < rows; ++r) {
                const double* row = x + r * ld;
                for (std::size_t a = 0; a < ti; ++a) {
                    const double xi = row[i0 + a];
                    for (std::size_t b = 0; b < tj; ++b) acc[a][b] += xi * row[j0 + b];
                }
            }
            for (std::size_t a = 0; a < ti; ++a)
                for (std::size_t b = 0; b < tj; ++b) p[(i0 + a) * ld + j0 + b] += acc[a][b];
        }
    }
}

// Tiles of four by two columns; each sum runs down two columns, which the
// compiler turns into multiply-and-add of eight 16-bit pairs at a time.
void add_products(const std::int16_t* x, std::size_t rows, std::size_t stride, std::size_t ld, double* p)
{
    constexpr std::size_t ti = 4, tj = 2;
    for (std::size_t i0 = 0; i0 < ld; i0 += ti) {
        for (std::size_t j0 = i0; j0 < ld; j0 += tj) {
            std::int32_t acc[ti][tj] = {};
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t a = 0; a < ti; ++a)
                    for (std::size_t b = 0; b < tj; ++b)
                        acc[a][b] += x[(i0 + a) * stride + r] * x[(j0 + b) * stride + r];
            for (std::size_t a = 0; a < ti; ++a)
                for (std::size_t b = 0; b < tj; ++b) p[(i0 + a) * ld + j0 + b] += acc[a][b];
        }
    }
}

// The pivot of an item is the mean of its scores in the first block that
// has any, rounded to a whole number when they all are (so that whole
// scores stay whole): close to the item's mean unless the scores drift a
// long way, and so the shifted sums of squares keep their digits even when
// an item's first score is far from the rest.
void PairwiseCorrelation::choose_pivots()
{
    for (std::size_t i = 0; i < items_; ++i) {
        if (pivoted_[i]) continue;
        double sum = 0;
        std::size_t count = 0;
        bool whole = true;
        for (std::size_t r = 0; r < filled_; ++r) {
            const double v = block_[r * ld_ + i];
            if (std::isnan(v)) continue;
            sum += v;
            ++count;
            whole = whole && v == std::round(v);
        }
        if (count == 0) continue;
        const double mean = sum / static_cast<double>(count);
        pivot_[i] = whole ? std::round(mean) : mean;
        pivoted_[i] = 1;
        --unpivoted_;
    }
}

// Adds the block's rows to the sums of the items they miss, item by item,
// so that each item's row of those sums is fetched once per block rather
// than once per gap (with many items they are far larger than the cache).
void PairwiseCorrelation::add_lost()
{
    if (block_gaps_.empty()) return;
    std::stable_sort(block_gaps_.begin(), block_gaps_.end(),
                     [](const Gap& a, const Gap& b) { return a.item < b.item; });
    const std::size_t n = items_;
    for (const Gap& gap : block_gaps_) {
        const double* row = block_.data() + gap.row * ld_;
        double* lost = lost_sum_.data() + gap.item * ld_;
        double* lost2 = lost_square_.data() + gap.item * ld_;
        for (std::size_t i = 0; i < n; ++i) {
            lost[i] += row[i];
            lost2[i] += row[i] * row[i];
        }
    }
    block_gaps_.clear();
}

void PairwiseCorrelation::flush()
{
    const std::size_t n = items_;
    // The block goes to the 16-bit products when every value is a whole
    // number small enough to keep the block's sums within 32 bits.
    const double largest = std::floor(std::sqrt(2147483647.0 / static_cast<double>(block_rows_)));
    const std::size_t stride = block_rows_;
    bool whole = true;
    if (unpivoted_ > 0) choose_pivots();
    for (std::size_t r = 0; r < filled_; ++r) {
        double* row = block_.data() + r * ld_;
        // Where the row's gaps are (rows known complete are not searched).
        gaps_.clear();
        if (!complete_[r])
            for (std::size_t i = 0; i < n; ++i)
                if (std::isnan(row[i])) gaps_.push_back(i);
        // The loops below are written so that the compiler vectorises
        // them: no branch and no reduction across the items.
        double* sum = sum_.data();
        const double* pivot = pivot_.data();
        for (std::size_t i = 0; i < n; ++i) {
            const double d = row[i] - pivot[i];  // formed before the test, not under it
            const double x = d != d ? 0.0 : d;
            row[i] = x;
            sum[i] += x;
        }
        // What the rows missing an item contribute: kept only once there
        // is a gap, as they are as large as the products.
        if (!gaps_.empty() && lost_sum_.empty()) {
            lost_sum_.assign(n * ld_, 0.0);
            lost_square_.assign(n * ld_, 0.0);
            both_missing_.assign(n * n, 0);
        }
        for (std::size_t g = 0; g < gaps_.size(); ++g) {
            const std::size_t j = gaps_[g];
            ++missing_[j];
            for (std::size_t h = g + 1; h < gaps_.size(); ++h) ++both_missing_[j * n + gaps_[h]];
            block_gaps_.push_back({static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(r)});
        }
        if (whole) {
            double* check = check_.data();
            for (std::size_t i = 0; i < n; ++i) {
                const double clipped = std::min(std::max(row[i], -largest), largest);
                check[i] = static_cast<double>(static_cast<std::int32_t>(clipped));
            }
            // Bit for bit (a -0 takes the double products, which is only slower).
            whole = std::memcmp(check, row, n * sizeof(double)) == 0;
            std::int16_t* column = whole_.data() + r;
            for (std::size_t i = 0; whole && i < n; ++i)
                column[i * stride] = static_cast<std::int16_t>(check[i]);
        }
    }
    add_lost();
    if (whole)
        add_products(whole_.data(), filled_, stride, ld_, products_.data());
    else
        add_products(block_.data(), filled_, ld_, products_.data());
    rows_ += static_cast<std::int64_t>(filled_);
    filled_ = 0;
}

PairwiseCorrelation::Problem PairwiseCorrelation::finish(std::vector<double>& r, std::int64_t& min_count)
{
    flush();
    const std::size_t n = items_;
    const double* p = products_.data();
    const bool gaps = !lost_sum_.empty();
    const auto lost = [&](const std::vector<double>& v, std::size_t j, std::size_t i) {
        return gaps ? v[j * ld_ + i] : 0.0;
    };
    std::vector<double> result(n * n, 1.0);
    constexpr double flat = 64 * std::numeric_limits<double>::epsilon();
    // Items on their own first, so that an item constant throughout is
    // named as such rather than through its first pair.
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t count = rows_ - missing_[i];
        if (count < PairwiseCorrelation::min_count) return {Problem::too_few, i, i, count};
        const double q = p[i * ld_ + i];
        if (!(q - sum_[i] * (sum_[i] / static_cast<double>(count)) > flat * q))
            return {Problem::constant, i, i, count};
    }
    min_count = n == 1 ? rows_ - missing_[0] : std::numeric_limits<std::int64_t>::max();
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            const std::int64_t count = rows_ - missing_[i] - missing_[j] + (gaps ? both_missing_[i * n + j] : 0);
            if (count < PairwiseCorrelation::min_count) return {Problem::too_few, i, j, count};
            min_count = std::min(min_count, count);
            const double m = static_cast<double>(count);
            // Item i over the rows that have j, and j over those that have i.
            const double si = sum_[i] - lost(lost_sum_, j, i);
            const double sj = sum_[j] - lost(lost_sum_, i, j);
            const double qi = p[i * ld_ + i] - lost(lost_square_, j, i);
            const double qj = p[j * ld_ + j] - lost(lost_square_, i, j);
            const double vi = qi - si * (si / m);
            const double vj = qj - sj * (sj / m);
            // A spread at the level of the rounding in the sums is none.
            if (!(vi > flat * qi)) return {Problem::constant, i, j, count};
            if (!(vj > flat * qj)) return {Problem::constant, j, i, count};
            const double c = p[i * ld_ + j] - si * (sj / m);
            const double value = std::clamp(c / (std::sqrt(vi) * std::sqrt(vj)), -1.0, 1.0);
            result[i + j * n] = value;
            result[j + i * n] = value;
        }
    }
    r = std::move(result);
    return {};
}

}  // namespace vorlan::analysis
