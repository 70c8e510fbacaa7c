// The statistics of the respondents' scale scores: the mean and standard
// deviation over respondents of their mean score on each group's items,
// where a respondent's mean is taken over the items they answered
// (respondents who answered none are left out), and each item's
// correlation with that score over the respondents who answered it: with
// missing scores, the item-total correlation of scores (with complete data
// it equals GroupStatistics' raw_r).
//
// A reverse-keyed score x counts as (lo + hi - x), with lo and hi the
// smallest and largest score seen on any item of its group. These are
// known only at the end, so a respondent's score is kept as (s + c r) / m
// with m the items answered, s the sum of the scores (the reversed ones
// negated), r the number of reversed ones and c = lo + hi, and the sums of
// s, r, their squares and products (and, per item, of its score x, x^2,
// x s and x r) are gathered per number of answers m; c enters at the end.
//
// Exact sums: while every score of a group is a decimal number of at most
// max_decimals places (whole numbers, halves, 2.25) and below 2^31 in
// units of its last place, the scores are taken as those integers and
// every sum is a 128-bit integer. Integer sums neither round nor depend on
// the order they are added in, so the figures are the same bits whatever
// the order of the rows, the blocks they came in and the order the blocks
// were merged in. A block with more places than the others is moved to
// its units exactly when merged. A score with more places, or a sum that
// would leave the 128 bits, turns the group's sums into doubles, added from
// then on in the order of the rows and of the merges.
//
// The finish takes the sums of each number of answers m in increasing m:
// the spread within each m from its exact integer form, the spread of the
// m's means about the whole mean in doubles, in that fixed order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlan::analysis {

class ByteWriter;
class ByteReader;

class GroupScores {
public:
    // Places after the decimal point that a score may have for exact sums.
    static constexpr int max_decimals = 6;

    // ITEMS[g]: the input positions of group g's items; REVERSED[g] their flags.
    GroupScores(std::vector<std::vector<std::size_t>> items, std::vector<std::vector<bool>> reversed);

    // One respondent's scores, in input order, NaN where missing.
    void add(const double* row);
    // OTHER's respondents added to these (the same groups); OTHER is left spent.
    void merge(GroupScores& other);
    // Whether OTHER has the same groups of the same input positions.
    bool same_groups(const GroupScores& other) const;
    // Whether every item's position is below N (as read back).
    bool fits(std::size_t n) const;

    struct Score {
        std::int64_t n = 0;  // respondents who answered an item of the group
        double mean, sd;     // NaN when n < 1 (mean) or n < 2 (sd)
    };
    Score score(std::size_t g) const;
    // The correlation of item U of group g (reversed where marked) with the
    // respondents' mean scores; NaN when it has none.
    double item_r(std::size_t g, std::size_t u) const;
    // Whether group g's sums are exact (see above).
    bool exact(std::size_t g) const { return groups_[g].exact; }
    // The decimal places group g's exact sums count in.
    int decimals(std::size_t g) const { return groups_[g].decimals; }

    // As bytes, the same on every platform; load() fails with DataError
    // ("damaged") on what does not add up.
    void save(ByteWriter& out) const;
    static GroupScores load(ByteReader& in);

private:
    GroupScores() = default;
    __extension__ typedef __int128 Wide;
    // The sums of one number of answers m: over the group's respondents
    // (n, s, r, ss, sr, rr) or, for an item, those over the respondents who
    // missed it (the fewer, as a rule: the item's own are the group's less
    // these) and x, xx, xs, xr of its score over those who answered it.
    template <class T>
    struct Sums {
        T n{}, s{}, r{}, ss{}, sr{}, rr{}, x{}, xx{}, xs{}, xr{};
    };
    struct Group {
        std::vector<std::size_t> items;
        std::vector<bool> reversed;
        bool exact = true;
        int decimals = 0;
        double lo = 0, hi = 0;
        bool seen = false;
        // Exact sums: a bound on the size of any of them.
        double bound = 0;
        // The m seen, in the order first seen; slot[m] their place, or -1.
        std::vector<std::size_t> ms;
        std::vector<std::int64_t> slot;
        // Per place: the scale's sums, then each item's (k of them).
        std::vector<Sums<Wide>> wide;
        std::vector<Sums<double>> real;
        std::size_t place(std::size_t m);
        void to_real();
        bool rescale(int decimals);
    };
    struct Cell;
    template <class T>
    static Sums<T> answered(const Sums<T>& scale, const Sums<T>& item);
    static Cell cell(const Group& g, std::size_t at, double c, bool item, bool reversed);
    std::vector<Group> groups_;
    std::vector<double> row_;  // one respondent's scores of a group, as integers when exact
};

}  // namespace vorlan::analysis
