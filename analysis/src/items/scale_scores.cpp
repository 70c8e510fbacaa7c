#include "items/scale_scores.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "util/bytes.h"

namespace vorlan::analysis {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double reported(double x) { return std::isfinite(x) ? x : nan; }

constexpr double powers[GroupScores::max_decimals + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
// Exact scores stay below this in units of their last place.
constexpr double score_limit = 2147483648.0;  // 2^31
// The sums of a group are moved to doubles before a bound on their size
// would pass this.
constexpr double sums_limit = 42535295865117307932921825928971026432.0;  // 2^125

// The fewest places, at least FROM, of X as a decimal number (the double
// nearest to an integer over 10^places), or -1 when it has more than the
// exact sums take.
int places(double x, int from)
{
    // Whole numbers, the usual case, without a division.
    if (from == 0 && x == std::nearbyint(x) && std::fabs(x) < score_limit) return 0;
    for (int d = from; d <= GroupScores::max_decimals; ++d) {
        const double y = std::nearbyint(x * powers[d]);
        if (std::fabs(y) < score_limit && y / powers[d] == x) return d;
    }
    return -1;
}

__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 Unsigned;

bool add_to(Wide& a, Wide b) { return !__builtin_add_overflow(a, b, &a); }
bool mul(Wide a, Wide b, Wide& out) { return !__builtin_mul_overflow(a, b, &out); }
bool sub(Wide a, Wide b, Wide& out) { return !__builtin_sub_overflow(a, b, &out); }

void put(ByteWriter& w, Wide v)
{
    const auto u = static_cast<Unsigned>(v);
    w.u64(static_cast<std::uint64_t>(u));
    w.u64(static_cast<std::uint64_t>(u >> 64));
}

Wide take(ByteReader& in)
{
    const Unsigned lo = in.u64();
    const Unsigned hi = in.u64();
    return static_cast<Wide>(lo | hi << 64);
}

}  // namespace

// An item's sums of one number of answers from the scale's (SCALE) and
// those kept for the item (ITEM): the scale's over every respondent less
// those over the respondents who missed the item, and the item's own.
template <class T>
GroupScores::Sums<T> GroupScores::answered(const Sums<T>& scale, const Sums<T>& item)
{
    Sums<T> w = item;
    w.n = scale.n - item.n, w.s = scale.s - item.s, w.r = scale.r - item.r;
    w.ss = scale.ss - item.ss, w.sr = scale.sr - item.sr, w.rr = scale.rr - item.rr;
    return w;
}

// One number of answers' share of a figure, in doubles: the respondents,
// the mean of their scale scores and the sum of squares about it, and for
// an item the mean of its (keyed) score and the sum of products about both.
struct GroupScores::Cell {
    double n = 0, mean_y = 0, yy = 0, mean_x = 0, xy = 0;
    double sum_y = 0;  // the sum of the scale scores (n mean_y, as added)
    // An item's whole sums: n, the sum of its keyed scores, the sum of
    // squares about their mean.
    double x = 0, xx = 0;
};

GroupScores::GroupScores(std::vector<std::vector<std::size_t>> items, std::vector<std::vector<bool>> reversed)
    : groups_(items.size())
{
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        groups_[g].items = std::move(items[g]);
        groups_[g].reversed = std::move(reversed[g]);
        groups_[g].slot.assign(groups_[g].items.size() + 1, -1);
    }
}

std::size_t GroupScores::Group::place(std::size_t m)
{
    if (slot[m] >= 0) return static_cast<std::size_t>(slot[m]);
    const std::size_t k = items.size();
    slot[m] = static_cast<std::int64_t>(ms.size());
    ms.push_back(m);
    if (exact) wide.resize(ms.size() * (k + 1));
    else real.resize(ms.size() * (k + 1));
    return ms.size() - 1;
}

void GroupScores::Group::to_real()
{
    if (!exact) return;
    const double unit = powers[decimals], square = unit * unit;
    real.resize(wide.size());
    for (std::size_t c = 0; c < wide.size(); ++c) {
        const Sums<Wide>& w = wide[c];
        Sums<double>& d = real[c];
        d.n = static_cast<double>(w.n);
        d.r = static_cast<double>(w.r);
        d.rr = static_cast<double>(w.rr);
        d.s = static_cast<double>(w.s) / unit;
        d.x = static_cast<double>(w.x) / unit;
        d.sr = static_cast<double>(w.sr) / unit;
        d.xr = static_cast<double>(w.xr) / unit;
        d.ss = static_cast<double>(w.ss) / square;
        d.xx = static_cast<double>(w.xx) / square;
        d.xs = static_cast<double>(w.xs) / square;
    }
    std::vector<Sums<Wide>>().swap(wide);
    exact = false;
}

// The exact sums counted in units of 10^-TO rather than 10^-decimals;
// false (and nothing changed) when they would leave their bounds.
bool GroupScores::Group::rescale(int to)
{
    if (to <= decimals) return true;
    const double f = powers[to - decimals];
    if (!(bound * f * f < sums_limit)) return false;
    const Wide one = static_cast<std::int64_t>(f), two = one * one;
    for (Sums<Wide>& w : wide) {
        w.s *= one, w.x *= one, w.sr *= one, w.xr *= one;
        w.ss *= two, w.xx *= two, w.xs *= two;
    }
    bound *= f * f;
    decimals = to;
    return true;
}

void GroupScores::add(const double* row)
{
    for (Group& g : groups_) {
        const std::size_t k = g.items.size();
        std::size_t answered = 0;
        int need = g.decimals;
        bool fits = g.exact;
        for (std::size_t u = 0; u < k; ++u) {
            const double x = row[g.items[u]];
            if (std::isnan(x)) continue;
            if (!g.seen) g.lo = g.hi = x, g.seen = true;
            g.lo = std::min(g.lo, x);
            g.hi = std::max(g.hi, x);
            ++answered;
            if (fits) {
                const int d = places(x, need);
                if (d < 0) fits = false;
                else need = d;
            }
        }
        if (answered == 0) continue;
        if (g.exact && !(fits && g.rescale(need))) g.to_real();
        const std::size_t at = g.place(answered) * (k + 1);
        if (g.exact) {
            const double unit = powers[g.decimals];
            row_.resize(k);
            Wide s = 0;
            std::int64_t r = 0;
            double size = static_cast<double>(k);
            for (std::size_t u = 0; u < k; ++u) {
                const double x = row[g.items[u]];
                if (std::isnan(x)) continue;
                row_[u] = std::nearbyint(x * unit);
                size += std::fabs(row_[u]);
                // Below 2^31: through 64 bits, without the library's
                // conversion of a double to 128 bits.
                const auto xi = static_cast<std::int64_t>(row_[u]);
                if (g.reversed[u]) s -= xi, ++r;
                else s += xi;
            }
            // Every sum grows by at most size^2 with this row.
            if (!(g.bound + size * size < sums_limit)) {
                g.to_real();
            } else {
                g.bound += size * size;
                const Wide ss = s * s, sr = s * r, rr = Wide{r} * r;
                Sums<Wide>& t = g.wide[at];
                t.n += 1, t.s += s, t.r += r, t.ss += ss, t.sr += sr, t.rr += rr;
                for (std::size_t u = 0; u < k; ++u) {
                    Sums<Wide>& c = g.wide[at + 1 + u];
                    if (std::isnan(row[g.items[u]])) {
                        c.n += 1, c.s += s, c.r += r, c.ss += ss, c.sr += sr, c.rr += rr;
                        continue;
                    }
                    const auto xi = static_cast<std::int64_t>(row_[u]);
                    c.x += xi, c.xx += xi * xi, c.xs += s * xi, c.xr += xi * r;
                }
                continue;
            }
        }
        double s = 0, r = 0;
        for (std::size_t u = 0; u < k; ++u) {
            const double x = row[g.items[u]];
            if (std::isnan(x)) continue;
            if (g.reversed[u]) s -= x, r += 1;
            else s += x;
        }
        Sums<double>& t = g.real[at];
        t.n += 1, t.s += s, t.r += r, t.ss += s * s, t.sr += s * r, t.rr += r * r;
        for (std::size_t u = 0; u < k; ++u) {
            const double x = row[g.items[u]];
            Sums<double>& c = g.real[at + 1 + u];
            if (std::isnan(x)) {
                c.n += 1, c.s += s, c.r += r, c.ss += s * s, c.sr += s * r, c.rr += r * r;
                continue;
            }
            c.x += x, c.xx += x * x, c.xs += x * s, c.xr += x * r;
        }
    }
}

bool GroupScores::same_groups(const GroupScores& other) const
{
    if (groups_.size() != other.groups_.size()) return false;
    for (std::size_t g = 0; g < groups_.size(); ++g)
        if (groups_[g].items != other.groups_[g].items || groups_[g].reversed != other.groups_[g].reversed)
            return false;
    return true;
}

bool GroupScores::fits(std::size_t n) const
{
    for (const Group& g : groups_)
        for (const std::size_t i : g.items)
            if (i >= n) return false;
    return true;
}

void GroupScores::merge(GroupScores& other)
{
    for (std::size_t gi = 0; gi < groups_.size(); ++gi) {
        Group& g = groups_[gi];
        Group& o = other.groups_[gi];
        const std::size_t k = g.items.size();
        if (o.seen) {
            if (!g.seen) g.lo = o.lo, g.hi = o.hi, g.seen = true;
            g.lo = std::min(g.lo, o.lo);
            g.hi = std::max(g.hi, o.hi);
        }
        if (g.exact && o.exact) {
            const int to = std::max(g.decimals, o.decimals);
            if (!g.rescale(to) || !o.rescale(to) || !(g.bound + o.bound < sums_limit)) g.to_real(), o.to_real();
        } else {
            g.to_real();
            o.to_real();
        }
        if (g.exact) g.bound += o.bound;
        for (const std::size_t m : o.ms) {
            const std::size_t from = static_cast<std::size_t>(o.slot[m]) * (k + 1);
            const std::size_t at = g.place(m) * (k + 1);
            for (std::size_t c = 0; c <= k; ++c) {
                if (g.exact) {
                    Sums<Wide>& a = g.wide[at + c];
                    const Sums<Wide>& b = o.wide[from + c];
                    a.n += b.n, a.s += b.s, a.r += b.r, a.ss += b.ss, a.sr += b.sr, a.rr += b.rr;
                    a.x += b.x, a.xx += b.xx, a.xs += b.xs, a.xr += b.xr;
                } else {
                    Sums<double>& a = g.real[at + c];
                    const Sums<double>& b = o.real[from + c];
                    a.n += b.n, a.s += b.s, a.r += b.r, a.ss += b.ss, a.sr += b.sr, a.rr += b.rr;
                    a.x += b.x, a.xx += b.xx, a.xs += b.xs, a.xr += b.xr;
                }
            }
        }
    }
    other = GroupScores();
}

// The share of place AT (item U's when ITEM) in doubles, with c = lo + hi.
// Exact sums give it from the integer sums of the keyed scores: the sums
// of squares and products about the means of this m as one integer each,
// turned into a double once.
GroupScores::Cell GroupScores::cell(const Group& g, std::size_t at, double c, bool item, bool reversed)
{
    Cell out;
    const std::size_t start = at / (g.items.size() + 1) * (g.items.size() + 1);
    const auto m = static_cast<double>(g.ms[at / (g.items.size() + 1)]);
    if (g.exact) {
        const Sums<Wide> w = item ? answered(g.wide[start], g.wide[at]) : g.wide[at];
        const double unit = powers[g.decimals];
        const Wide cw = Wide{static_cast<std::int64_t>(std::nearbyint(g.lo * unit))} +
                        static_cast<std::int64_t>(std::nearbyint(g.hi * unit));
        // t = s + c r summed: T = S + c R, Q = SS + 2 c SR + c^2 RR; and
        // for the item x' (x, or c - x): X', XX', P = sum of x' t.
        Wide T = 0, Q = 0, X = w.x, P = 0, ty = 0, tq = 0, tx = 0, nq = 0, tt = 0, nx = 0, xt = 0, xx = 0;
        bool ok = mul(cw, w.r, T) && add_to(T, w.s);
        ok = ok && mul(cw, w.sr, tq) && mul(tq, 2, tq) && mul(cw, w.rr, ty) && mul(ty, cw, ty);
        Q = w.ss;
        ok = ok && add_to(Q, tq) && add_to(Q, ty);
        if (ok && item) {
            // sum of x t = XS + c XR
            ok = mul(cw, w.xr, P) && add_to(P, w.xs);
            Wide ct = 0, cn = 0;
            if (ok && reversed) {
                ok = mul(cw, T, ct) && mul(cw, w.n, cn) && sub(ct, P, P) && sub(cn, w.x, X);
            }
        }
        Wide within_yy = 0, within_xy = 0;
        ok = ok && mul(w.n, Q, nq) && mul(T, T, tt) && sub(nq, tt, within_yy);
        if (ok && item) ok = mul(w.n, P, nx) && mul(X, T, xt) && sub(nx, xt, within_xy);
        if (ok && item) ok = mul(w.n, w.xx, xx) && mul(w.x, w.x, tx) && sub(xx, tx, xx);
        if (ok) {
            const double n = static_cast<double>(w.n);
            out.n = n;
            out.sum_y = static_cast<double>(T) / m / unit;
            out.mean_y = static_cast<double>(T) / (n * m) / unit;
            out.yy = static_cast<double>(within_yy) / (n * m * m) / (unit * unit);
            if (item) {
                out.x = static_cast<double>(X) / unit;
                out.mean_x = static_cast<double>(X) / n / unit;
                out.xy = static_cast<double>(within_xy) / (n * m) / (unit * unit);
                out.xx = static_cast<double>(xx) / (unit * unit);
            }
            return out;
        }
        // Sums too large for the products: from their doubles.
        Group real = g;
        real.to_real();
        return cell(real, at, c, item, reversed);
    }
    const Sums<double> w = item ? answered(g.real[start], g.real[at]) : g.real[at];
    const double T = w.s + c * w.r;
    const double Q = w.ss + 2 * c * w.sr + c * c * w.rr;
    out.n = w.n;
    out.sum_y = T / m;
    out.mean_y = T / (w.n * m);
    out.yy = (Q - T * (T / w.n)) / (m * m);
    if (item) {
        double X = w.x, P = w.xs + c * w.xr;
        if (reversed) P = c * T - P, X = c * w.n - w.x;
        out.x = X;
        out.mean_x = X / w.n;
        out.xy = (P - X * (T / w.n)) / m;
        out.xx = w.xx - w.x * (w.x / w.n);
    }
    return out;
}

GroupScores::Score GroupScores::score(std::size_t gi) const
{
    const Group& g = groups_[gi];
    Score s;
    s.mean = s.sd = nan;
    const double c = g.lo + g.hi;
    std::vector<Cell> cells;
    for (std::size_t m = 1; m < g.slot.size(); ++m)
        if (g.slot[m] >= 0) cells.push_back(cell(g, static_cast<std::size_t>(g.slot[m]) * (g.items.size() + 1), c, false, false));
    double n = 0, sum = 0;
    for (const Cell& e : cells) n += e.n, sum += e.sum_y;
    s.n = static_cast<std::int64_t>(n);
    if (s.n < 1) return s;
    const double mean = sum / n;
    s.mean = mean;
    if (s.n >= 2) {
        double within = 0, between = 0;
        for (const Cell& e : cells) {
            within += e.yy;
            between += e.n * ((e.mean_y - mean) * (e.mean_y - mean));
        }
        s.sd = std::sqrt(std::max((within + between) / (n - 1), 0.0));
    }
    return s;
}

double GroupScores::item_r(std::size_t gi, std::size_t u) const
{
    const Group& g = groups_[gi];
    const std::size_t k = g.items.size();
    const double c = g.lo + g.hi;
    std::vector<Cell> cells;
    for (std::size_t m = 1; m < g.slot.size(); ++m)
        if (g.slot[m] >= 0) {
            Cell e = cell(g, static_cast<std::size_t>(g.slot[m]) * (k + 1) + 1 + u, c, true, g.reversed[u]);
            if (e.n > 0) cells.push_back(e);
        }
    double n = 0, sum_x = 0, sum_y = 0, xx = 0;
    for (const Cell& e : cells) n += e.n, sum_x += e.x, sum_y += e.sum_y;
    if (!(n > 0)) return nan;
    const double mean_x = sum_x / n, mean_y = sum_y / n;
    double xy = 0, yy = 0;
    for (const Cell& e : cells) {
        xy += e.xy + e.n * ((e.mean_x - mean_x) * (e.mean_y - mean_y));
        yy += e.yy + e.n * ((e.mean_y - mean_y) * (e.mean_y - mean_y));
    }
    // The item's own sum of squares, from all its sums at once.
    const Group* whole = &g;
    Group real;
    if (g.exact) {
        Wide N = 0, X = 0, XX = 0;
        bool ok = true;
        for (std::size_t m = 1; m <= k; ++m) {
            if (g.slot[m] < 0) continue;
            const std::size_t at = static_cast<std::size_t>(g.slot[m]) * (k + 1);
            const Sums<Wide>& w = g.wide[at + 1 + u];
            ok = ok && add_to(N, g.wide[at].n - w.n) && add_to(X, w.x) && add_to(XX, w.xx);
        }
        Wide nxx = 0, x2 = 0, d = 0;
        if (ok && mul(N, XX, nxx) && mul(X, X, x2) && sub(nxx, x2, d)) {
            const double unit = powers[g.decimals];
            xx = static_cast<double>(d) / n / (unit * unit);
        } else {
            real = g;
            real.to_real();
            whole = &real;
        }
    }
    if (!whole->exact) {
        double N = 0, X = 0, XX = 0;
        for (std::size_t m = 1; m <= k; ++m) {
            if (g.slot[m] < 0) continue;
            const std::size_t at = static_cast<std::size_t>(g.slot[m]) * (k + 1);
            const Sums<double>& w = whole->real[at + 1 + u];
            N += whole->real[at].n - w.n, X += w.x, XX += w.xx;
        }
        xx = XX - X * (X / N);
    }
    return reported(xy / std::sqrt(xx * yy));
}

void GroupScores::save(ByteWriter& w) const
{
    w.u64(groups_.size());
    for (const Group& g : groups_) {
        w.u64(g.items.size());
        for (std::size_t u = 0; u < g.items.size(); ++u) {
            w.u64(g.items[u]);
            w.u8(g.reversed[u] ? 1 : 0);
        }
        w.u8(g.exact ? 1 : 0);
        w.u8(static_cast<std::uint8_t>(g.decimals));
        w.u8(g.seen ? 1 : 0);
        w.f64(g.lo);
        w.f64(g.hi);
        w.f64(g.bound);
        // The places in increasing m, whatever order they were seen in.
        w.u64(g.ms.size());
        const std::size_t k = g.items.size();
        for (std::size_t m = 1; m < g.slot.size(); ++m) {
            if (g.slot[m] < 0) continue;
            w.u64(m);
            const std::size_t at = static_cast<std::size_t>(g.slot[m]) * (k + 1);
            for (std::size_t c = 0; c <= k; ++c) {
                if (g.exact) {
                    const Sums<Wide>& e = g.wide[at + c];
                    for (const Wide v : {e.n, e.s, e.r, e.ss, e.sr, e.rr, e.x, e.xx, e.xs, e.xr}) put(w, v);
                } else {
                    const Sums<double>& e = g.real[at + c];
                    for (const double v : {e.n, e.s, e.r, e.ss, e.sr, e.rr, e.x, e.xx, e.xs, e.xr}) w.f64(v);
                }
            }
        }
    }
}

GroupScores GroupScores::load(ByteReader& in)
{
    GroupScores out;
    out.groups_.resize(in.count(8));
    for (Group& g : out.groups_) {
        const std::uint64_t k = in.count(9);
        for (std::uint64_t u = 0; u < k; ++u) {
            g.items.push_back(in.u64());
            g.reversed.push_back(in.u8() != 0);
        }
        g.slot.assign(k + 1, -1);
        g.exact = in.u8() != 0;
        g.decimals = in.u8();
        if (g.decimals > max_decimals) in.damaged();
        g.seen = in.u8() != 0;
        g.lo = in.f64();
        g.hi = in.f64();
        g.bound = in.f64();
        if (!(g.bound >= 0 && g.bound < sums_limit)) in.damaged();
        const std::uint64_t places = in.count(8 + (k + 1) * 80);
        for (std::uint64_t p = 0; p < places; ++p) {
            const std::uint64_t m = in.u64();
            if (m < 1 || m > k || g.slot[m] >= 0) in.damaged();
            const std::size_t at = g.place(m) * (k + 1);
            for (std::size_t c = 0; c <= k; ++c) {
                if (g.exact) {
                    Sums<Wide>& e = g.wide[at + c];
                    // Every sum is within the bound (give or take its
                    // rounding), which keeps what is done with them
                    // within 128 bits.
                    const Wide most = 2 * static_cast<Wide>(g.bound) + (Wide{1} << 64);
                    for (Wide* v : {&e.n, &e.s, &e.r, &e.ss, &e.sr, &e.rr, &e.x, &e.xx, &e.xs, &e.xr}) {
                        *v = take(in);
                        if (*v > most || *v < -most) in.damaged();
                    }
                    if (e.n < 0 || e.r < 0 || e.rr < 0 || e.ss < 0 || e.xx < 0) in.damaged();
                } else {
                    Sums<double>& e = g.real[at + c];
                    for (double* v : {&e.n, &e.s, &e.r, &e.ss, &e.sr, &e.rr, &e.x, &e.xx, &e.xs, &e.xr}) *v = in.f64();
                }
            }
        }
    }
    return out;
}

}  // namespace vorlan::analysis
