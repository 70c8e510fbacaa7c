/*
 * Turns figures that are already computed into warnings appended to the caller's vector, as a
 * kind, a sentence for the reader, the items concerned and the groups concerned. The functions
 * share no state and may be called in any order; they add to the vector and never clear it. Checks
 * over pairs of items go through a PairList, so that a long input yields a bounded number of
 * warnings and one closing count. The comparisons on alphas, correlations and communalities are
 * false for NaN, so an undefined figure gives no finding. The test for positive semidefiniteness
 * does numerical work of its own and hands back a figure besides the warning.
 */
#include "items/warnings.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "stats/correlate.h"

#include "util/linalg.h"
#include "util/quote.h"

namespace vorlan::analysis {

namespace {

// One warning per pair up to pairs_named, then one that counts the rest.
class PairList {
public:
    // The vector is held by reference and must outlive the list. KIND is used for the closing
    // warning alone; the caller pushes the warnings for single pairs itself.
    PairList(std::vector<Warning>& out, std::string kind) : out_(out), kind_(std::move(kind)) {}
    // Counts the pair as well as answering, so it must be called once per pair that qualifies and
    // only after every other test has passed. A call for a pair that is then dropped would inflate
    // the count of the rest.
    bool room() { return ++seen_ <= pairs_named; }
    void finish(const std::string& what)
    {
        // Nothing is added when the pairs all had room. With pairs_named at 10, say, and 13
        // qualifying pairs, the text counts 3 more. To be called once, after the last pair.
        if (seen_ > pairs_named)
            out_.push_back({kind_, fmt::format("{} more pairs {}", seen_ - pairs_named, what), {}, {}});
    }

private:
    std::vector<Warning>& out_;
    std::string kind_;
    std::size_t seen_ = 0;
};

}  // namespace

// The item's name as it is written with the reverse mark: a plain name just gets '-' in front, any
// other is quoted with its inner quotes doubled. So q1 becomes -q1, while a"b becomes -"a""b". An
// empty name, or one that itself starts with '-', is quoted too, which keeps its own dash apart
// from the mark.
std::string reverse_marked(const std::string& name)
{
    // Bytes with the high bit set count as plain, so names with UTF-8 letters stay unquoted. The
    // cast is needed because isalnum is undefined for negative char values.
    const bool plain = !name.empty() && name[0] != '-' && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || (c & 0x80);
    });
    if (plain) return "-" + name;
    std::string out = "-\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Adds at most one warning, chosen by the lower of the two alphas: negative first, otherwise near
// zero. A raw alpha that is not finite is treated as absent and left out of the text.
void warn_alpha(std::vector<Warning>& out, const std::string& group, double alpha, double raw_alpha)
{
    const bool has_raw = std::isfinite(raw_alpha);
    const double low = has_raw ? std::min(alpha, raw_alpha) : alpha;
    if (!(low < low_alpha_limit)) return;  // NaN (a one-item group) is not a finding
    // Only the figures that are negative (or near zero) are called so, the
    // other one beside them: "alpha -0.756 is negative (raw alpha 0.561)".
    const auto said = [&](const auto& is, const char* what) {
        // The predicate must hold for at least one of the two figures, since the last return names
        // the raw one whenever alpha fails it. Both callers below meet this, as the lower figure
        // has already passed the same test.
        const std::string a = fmt::format("alpha {:.3f}", alpha), raw = fmt::format("raw alpha {:.3f}", raw_alpha);
        if (!has_raw) return fmt::format("{} is {}", a, what);
        if (is(alpha) && is(raw_alpha)) return fmt::format("{} and {} are {}", a, raw, what);
        return is(alpha) ? fmt::format("{} is {} ({})", a, what, raw) : fmt::format("{} is {} ({})", raw, what, a);
    };
    if (low < 0)
        out.push_back({"negative_alpha",
                       fmt::format("group {}: {}: its items do not hang together as scored; look for "
                                   "reverse-keyed items and missing-value codes read as scores",
                                   in_quotes(group), said([](double x) { return x < 0; }, "negative")),
                       {},
                       {group}});
    else
        out.push_back({"low_alpha",
                       fmt::format("group {}: {}: its items share almost nothing; look for "
                                   "reverse-keyed items and missing-value codes read as scores",
                                   in_quotes(group),
                                   said([](double x) { return x < low_alpha_limit; },
                                        fmt::format("near zero (below {})", low_alpha_limit).c_str())),
                       {},
                       {group}});
}

// ITEMS, REVERSED and R_DROP run in parallel, one entry per item of the group. A correlation
// within 0 to 1 adds nothing.
void warn_item_rest(std::vector<Warning>& out, const std::string& group, const std::vector<std::string>& items,
                    const std::vector<bool>& reversed, const std::vector<double>& r_drop)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Covariances over different respondents (pairwise complete) can
        // give an item-rest correlation beyond 1, which no complete data can.
        if (r_drop[i] > 1)
            out.push_back({"item_rest_above_1",
                           fmt::format("item {} correlates {:.3f} with the rest of group {}, beyond 1: the pairs' "
                                       "covariances come from different respondents (missing answers), and the "
                                       "group's figures are uncertain",
                                       in_quotes(items[i]), r_drop[i], in_quotes(group)),
                           {items[i]},
                           {group}});
        if (!(r_drop[i] < 0)) continue;
        // The advice is always to flip the present mark: an item already reversed is shown without
        // the dash, another one with it, quoted where its name needs that.
        const std::string hint =
            reversed[i] ? fmt::format("it is marked reverse-keyed: should it be? (write {} without the '-')",
                                      in_quotes(items[i]))
                        : fmt::format("if it is reverse-keyed, mark it as {}", in_quotes(reverse_marked(items[i])));
        out.push_back({"negative_item_rest",
                       fmt::format("item {} correlates {:.3f} with the rest of group {}: {}", in_quotes(items[i]),
                                   r_drop[i], in_quotes(group), hint),
                       {items[i]},
                       {group}});
    }
}

// R is the full n by n matrix of correlations. Only one triangle is read, with i below j, so that
// a pair is reported once and the diagonal of ones is never taken for a duplicate.
void warn_near_duplicates(std::vector<Warning>& out, const double* r, const std::vector<std::string>& names)
{
    const std::size_t n = names.size();
    PairList list(out, "near_duplicate");
    for (std::size_t j = 1; j < n; ++j)
        for (std::size_t i = 0; i < j; ++i) {
            const double x = r[j * n + i];
            // The test on room() stands last because it counts: evaluated first, it would count
            // ordinary pairs as well.
            if (!(std::fabs(x) > duplicate_limit) || !list.room()) continue;
            out.push_back({"near_duplicate",
                           fmt::format("items {} and {} correlate {:.3f}: is one a copy of the other{}?",
                                       in_quotes(names[i]), in_quotes(names[j]), x,
                                       x < 0 ? ", reversed" : ""),
                           {names[i], names[j]},
                           {}});
        }
    list.finish(fmt::format("of items correlate beyond {} in absolute value", duplicate_limit));
}

// The limit lies just under 1, and its mirror image above 1 decides the wording. Were it 0.999, a
// communality of 1.0005 would be said to reach 1 and one of 1.002 to exceed it, so rounding noise
// around 1 is not called an excess.
void warn_heywood(std::vector<Warning>& out, const std::vector<std::string>& items,
                  const std::vector<double>& communality)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (communality[i] >= heywood_limit)
            out.push_back({"heywood",
                           fmt::format("item {}: communality {:.6f} {} 1 (a Heywood case): the model leaves it "
                                       "no unique variance, and its loadings and omega are not to be trusted",
                                       in_quotes(items[i]), communality[i],
                                       communality[i] > 2 - heywood_limit ? "exceeds" : "reaches"),
                           {items[i]},
                           {}});
}

// The three conditions are tested independently, and each that holds adds its own warning. UNIQUE
// runs parallel to HEYWOOD, the items at fault, and not to all the items of the group.
void warn_one_factor(std::vector<Warning>& out, const std::string& group, const std::vector<std::string>& heywood,
                     const std::vector<double>& unique, bool failed, bool too_large, std::size_t limit)
{
    if (failed)
        out.push_back({"one_factor",
                       fmt::format("group {}: its one-factor model did not converge: no omega_total, coefficient_h, "
                                   "fit, loadings or omega without an item",
                                   in_quotes(group)),
                       {},
                       {group}});
    if (too_large)
        out.push_back({"one_factor",
                       fmt::format("group {}: more than {} items, so no one-factor model was fitted: no omega_total, "
                                   "coefficient_h or fit",
                                   in_quotes(group), limit),
                       {},
                       {group}});
    if (!heywood.empty()) {
        std::string which;
        for (std::size_t i = 0; i < heywood.size(); ++i)
            which += fmt::format("{}{} ({:.3g})", i ? ", " : "", in_quotes(heywood[i]), unique[i]);
        out.push_back({"one_factor",
                       fmt::format("group {}: its one-factor model has a unique variance at or below 0 (a Heywood "
                                   "case) for {}: omega_total and the loadings are those of an improper solution, and "
                                   "there is no coefficient_h",
                                   in_quotes(group), which),
                       heywood,
                       {group}});
    }
}

// Tests nothing itself: it is to be called once the correlations are known to have no inverse. All
// the items are attached, since the dependence is not traced to one of them.
void warn_singular(std::vector<Warning>& out, const std::string& group, const std::vector<std::string>& items)
{
    out.push_back({"singular",
                   fmt::format("group {}: the correlations of its items have no inverse (an item is a linear "
                               "combination of the others): every squared multiple correlation is taken as 1, "
                               "and G6 with them",
                               in_quotes(group)),
                   items,
                   {group}});
}

// Returns 0 when the matrix passes (or is empty), otherwise a negative figure after adding one
// warning. For a small matrix that is its smallest eigenvalue, for a large one only a power of ten
// that the eigenvalue lies below. An empty GROUP means the matrix covers all the items, and the
// text then names no group.
double warn_not_psd(std::vector<Warning>& out, const double* r, std::size_t n, const std::string& group)
{
    if (n == 0) return 0;
    const auto order = static_cast<Eigen::Index>(n);
    // A view of the caller's array, without a copy. Eigen reads it by columns, which makes no
    // difference for a symmetric matrix.
    const Eigen::Map<const Eigen::MatrixXd> m(r, order, order);
    // A Cholesky factor of R + s I exists exactly when no eigenvalue of R
    // lies below -s.
    const auto above = [&](double s) {
        // Adding s to the diagonal raises every eigenvalue by s. With a smallest eigenvalue of
        // -0.05, s = 0.1 leaves 0.05 and the factor exists, while s = 0.01 leaves -0.04 and it
        // fails.
        return Eigen::LLT<Eigen::MatrixXd>(m + s * Eigen::MatrixXd::Identity(order, order)).info() == Eigen::Success;
    };
    if (above(psd_tolerance)) return 0;  // the quick answer for the usual proper matrix
    const auto warn = [&](const std::string& smallest) {
        out.push_back({"not_psd",
                       fmt::format("{}the correlations of {} are not positive semidefinite ({}), as correlations "
                                   "from pairwise deletion can be: no set of respondents could give them, and alpha, "
                                   "omega and the squared multiple correlations built on them are approximate",
                                   group.empty() ? "" : fmt::format("group {}: ", in_quotes(group)),
                                   group.empty() ? "the items" : "its items", smallest),
                       {},
                       group.empty() ? std::vector<std::string>{} : std::vector<std::string>{group}});
    };
    if (n <= eigenvalues_up_to) {
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(m, Eigen::EigenvaluesOnly);
        // Eigen sorts the eigenvalues in increasing order, so the first is the smallest. If the
        // solver fails, the tolerance that the matrix has just missed stands in for it.
        const double smallest = eigen.info() == Eigen::Success ? eigen.eigenvalues()[0] : -psd_tolerance;
        warn(fmt::format("smallest eigenvalue {:.6g}", smallest));
        // The solver may round to a value slightly inside the tolerance although the Cholesky test
        // failed. The cap keeps the result in line with the warning just given.
        return std::min(smallest, -psd_tolerance);
    }
    // All the eigenvalues of a large matrix take long: the smallest is
    // bracketed between powers of ten by a few more Cholesky factors.
    int lo = -9, hi = 1;  // the eigenvalue lies below -10^lo; is it below -10^hi?
    if (above(10)) {
        // Bisects the exponent: the factor exists at 10^hi and is taken not to at 10^lo. For an
        // eigenvalue of -0.05 the middles are -4 (fails), -1 (succeeds) and -2 (fails), ending
        // with lo = -2 and hi = -1: between -0.1 and -0.01, and -0.01 is returned.
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (above(std::pow(10.0, mid))) hi = mid;
            else lo = mid;
        }
    } else {
        // Even a shift of 10 is not enough, so there is no lower end to give. Setting lo equal to
        // hi selects the text with a single bound, below -10.
        lo = 1;
    }
    const double bound = -std::pow(10.0, lo);
    warn(hi - lo == 1 && lo < 1 ? fmt::format("smallest eigenvalue between {:g} and {:g}", -std::pow(10.0, hi), bound)
                                : fmt::format("smallest eigenvalue below {:g}", bound));
    return bound;
}

// COUNT holds the answers per item and PAIRS, an n by n matrix, the respondents two items share.
// PAIRS may be null, and then only the items are checked.
void warn_few_answers(std::vector<Warning>& out, const std::vector<std::string>& names,
                      const std::vector<std::int64_t>& count, const std::int64_t* pairs)
{
    const std::size_t n = names.size();
    // The items short of answers, in one warning.
    std::vector<std::string> short_items;
    std::string listed;
    std::int64_t first_count = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (count[i] < few_answers_limit) {
            if (short_items.empty()) first_count = count[i];
            // The text lists the first four items and counts the others, while the warning carries
            // them all. This must come before the push below, because an empty list is what tells
            // the first item, which takes no comma.
            if (short_items.size() < 4)
                listed += fmt::format("{}{} {}", short_items.empty() ? "" : ", ", in_quotes(names[i]), count[i]);
            short_items.push_back(names[i]);
        }
    if (short_items.size() == 1)
        out.push_back({"few_answers",
                       fmt::format("item {} has only {} answers (fewer than {}): its statistics are uncertain",
                                   in_quotes(short_items[0]), first_count, few_answers_limit),
                       short_items,
                       {}});
    else if (!short_items.empty())
        out.push_back({"few_answers",
                       fmt::format("{} items have fewer than {} answers ({}{}): their statistics are uncertain",
                                   short_items.size(), few_answers_limit, listed,
                                   short_items.size() > 4 ? fmt::format(" and {} more", short_items.size() - 4) : ""),
                       short_items,
                       {}});
    if (!pairs) return;
    PairList list(out, "few_answers");
    for (std::size_t j = 1; j < n; ++j)
        for (std::size_t i = 0; i < j; ++i) {
            // Of the pairs, only those remain whose two items have enough answers each but too few
            // together, and still at least min_count. As above, room() comes last so that it
            // counts just these.
            const std::int64_t c = pairs[j * n + i];
            // An item short of answers on its own is named once, above.
            // A pair with too few to correlate has a warning of its own.
            if (c >= few_answers_limit || c < PairwiseCorrelation::min_count || count[i] < few_answers_limit ||
                count[j] < few_answers_limit || !list.room())
                continue;
            out.push_back({"few_answers",
                           fmt::format("items {} and {} have only {} respondents in common (fewer than {}): "
                                       "their correlation is uncertain",
                                       in_quotes(names[i]), in_quotes(names[j]), c, few_answers_limit),
                           {names[i], names[j]},
                           {}});
        }
    list.finish(fmt::format("of items have fewer than {} respondents in common", few_answers_limit));
}

}  // namespace vorlan::analysis
