// Running an analysis on a checked input: the options resolved to items,
// the routines called through analysis.h, and the figures that go beside
// them (raw alpha, the chained order's links, the warnings).
#include <algorithm>
#include <limits>
#include <cmath>

#include <fmt/format.h>

#include "read/checks.h"
#include "run/core.h"
#include "util/errors.h"
#include "util/quote.h"
#include "write/text.h"
#include "items/analyse.h"
#include "items/bootstrap.h"

namespace vorlan::analysis {

namespace {

// Errors of the text parsers carry the option's key as their argument.
template <class F>
auto naming(const std::string& key, F&& parse)
{
    try {
        return parse();
    } catch (Error& e) {
        if (e.argument.empty()) e.argument = key;
        throw;
    }
}

}  // namespace

std::vector<Group> run_groups(const RunOptions& o, const ItemNames& names)
{
    if (!o.groups_given)
        throw UsageError(fmt::format("{}: no groups given ({} is required)", option_name("groups"), option_word("groups")),
                         "groups");
    std::vector<Group> groups = o.groups_text ? naming("groups", [&] { return parse_groups(*o.groups_text, names); })
                                              : resolve_groups(o.groups, names);
    std::vector<std::size_t> reverse;
    if (o.reverse_text) reverse = naming("reverse", [&] { return parse_item_list(*o.reverse_text, names, "reverse"); });
    for (const ItemRef& ref : o.reverse) reverse.push_back(resolve_item(ref, names, "reverse"));
    apply_reverse(groups, reverse, names);
    return groups;
}

namespace {
// Pairs of items without a correlation (too few respondents with both
// scores) are an error only where an analysis needs them.
std::string gap_reason(const Input& in, const PairGap& g)
{
    const auto& names = in.m.names;
    if (g.constant)
        return fmt::format("item {} is constant (zero variance) over the {} respondents who also answered {}",
                           in_quotes(names[g.item]), g.count, in_quotes(names[g.other]));
    return fmt::format("too few respondents: {} with scores for both {} and {} (at least {} are needed)", g.count,
                       in_quotes(names[g.item]), in_quotes(names[g.other]), PairwiseCorrelation::min_count);
}

[[noreturn]] void refuse_gap(const Input& in, const PairGap& g, const std::string& need)
{
    const std::int64_t column = g.item < in.m.columns.size() ? in.m.columns[g.item] : -1;
    throw at(DataError(fmt::format("{}: {}; {}", in.source, gap_reason(in, g), need)),
             static_cast<std::int64_t>(g.item), column);
}

// The warning that lists the pairs without a correlation, and what is
// left out for them.
void warn_gaps(const Input& in, Result& res, const std::string& left_out)
{
    const auto& gaps = in.m.gaps;
    if (gaps.empty()) return;
    const auto& names = in.m.names;
    std::string listed;
    std::vector<std::string> items;
    for (std::size_t k = 0; k < gaps.size(); ++k) {
        if (k < 3)
            listed += fmt::format("{}{} and {} ({})", k ? ", " : "", in_quotes(names[gaps[k].item]),
                                  in_quotes(names[gaps[k].other]), gaps[k].count);
        for (const std::size_t i : {gaps[k].item, gaps[k].other})
            if (std::find(items.begin(), items.end(), names[i]) == items.end()) items.push_back(names[i]);
    }
    if (gaps.size() > 3) listed += fmt::format(" and {} more", gaps.size() - 3);
    res.warnings.push_back(
        {"no_correlation",
         fmt::format("{} without a correlation (fewer than {} respondents with both scores, or one item constant "
                     "over them: {}){}",
                     gaps.size() == 1 ? std::string("a pair of items is") : fmt::format("{} pairs of items are", gaps.size()),
                     PairwiseCorrelation::min_count, listed, left_out),
         items,
         {}});
}

// Every pair of the input, for the analyses of the whole matrix.
void need_every_pair(const Input& in, const char* need)
{
    if (!in.m.gaps.empty()) refuse_gap(in, in.m.gaps.front(), need);
}

bool finite(const std::vector<double>& v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// A figure of each group finite, but for groups of one item (which have none).
bool finite_but_single(const std::vector<double>& per_group, const std::vector<Group>& groups)
{
    for (std::size_t g = 0; g < per_group.size(); ++g)
        if (groups[g].items.size() > 1 && !std::isfinite(per_group[g])) return false;
    return true;
}

// A group of one item has no alpha and no omega: the routine's 1 for each
// is a placeholder, not a figure. They become NaN (null in JSON, NA in CSV)
// with a note.
void single_item_groups(Result& res)
{
    std::vector<std::string> single;
    for (std::size_t g = 0; g < res.groups.size(); ++g)
        if (res.groups[g].items.size() < 2) {
            res.model.alpha[g] = res.model.omega[g] = std::numeric_limits<double>::quiet_NaN();
            single.push_back(in_quotes(res.groups[g].name));
        }
    if (single.empty()) return;
    std::string list = single[0];
    for (std::size_t k = 1; k < single.size(); ++k) list += (k + 1 == single.size() ? " and " : ", ") + single[k];
    res.notes.push_back(fmt::format("{} {} {} one item: a single item has no alpha, raw alpha, omega or interval of "
                                    "alpha (they are null)",
                                    single.size() == 1 ? "group" : "groups", list,
                                    single.size() == 1 ? "has" : "have"));
}

// A reverse-keyed item is described as keyed, as the scale score counts it:
// its scores are taken as lo + hi - x, with lo and hi the smallest and
// largest score of any item of its group (the usual reversal of a scale
// with a common range). Its mean, min and max follow; its sd, counts and
// response frequencies (the answers as given) do not change.
void key_descriptives(Result& res)
{
    if (res.descriptives.size() != res.source.names.size()) return;
    for (const Group& g : res.groups) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (std::size_t item : g.items) {
            const ItemDescriptives& d = res.descriptives[item];
            if (d.n > 0) lo = std::min(lo, d.min), hi = std::max(hi, d.max);
        }
        if (!(lo <= hi)) continue;
        for (std::size_t k = 0; k < g.items.size(); ++k) {
            if (!g.reversed[k]) continue;
            ItemDescriptives& d = res.descriptives[g.items[k]];
            if (d.n == 0) continue;
            const double c = lo + hi, min = d.min, max = d.max;
            d.mean = c - d.mean;
            d.min = c - max;
            d.max = c - min;
        }
    }
}

// The response frequencies of each group's items as proportions, by the
// rule of psych's alpha(): the items whose scores span at most
// response_span (max - min, the answers as given) are counted, unless every
// item spans more or the scores they hold are more than response_values
// distinct values; each counted item has the share of each of those values
// among its answers, and the share of the group's respondents (those who
// answered any of its items) who did not answer it. (Counted: a span below
// response_span + 1; none for the group when every item spans more than
// response_span.)
constexpr double response_span = 10;
constexpr std::size_t response_values = 10;
void response_shares(Result& res)
{
    if (res.descriptives.size() != res.source.names.size()) return;
    for (std::size_t gi = 0; gi < res.groups.size(); ++gi) {
        const Group& g = res.groups[gi];
        GroupStats& st = res.group_stats[gi];
        std::vector<bool> counted(g.items.size(), false);
        std::vector<double> values;
        bool any = false, fits = true;
        for (std::size_t k = 0; k < g.items.size(); ++k) {
            const ItemDescriptives& d = res.descriptives[g.items[k]];
            if (d.n == 0 || !(d.max - d.min < response_span + 1)) continue;
            counted[k] = true;
            any = any || d.max - d.min <= response_span;
            if (d.frequencies.empty()) fits = false;  // more than ten distinct values
            for (const auto& f : d.frequencies) values.push_back(f.first);
        }
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        const std::int64_t group_n = st.analysis.n;
        if (!any || !fits || values.size() > response_values || group_n <= 0) continue;
        st.response_values = values;
        st.response_share.assign(g.items.size(), {});
        st.response_missing.assign(g.items.size(), std::numeric_limits<double>::quiet_NaN());
        for (std::size_t k = 0; k < g.items.size(); ++k) {
            if (!counted[k]) continue;
            const ItemDescriptives& d = res.descriptives[g.items[k]];
            std::vector<double>& share = st.response_share[k];
            share.assign(values.size(), 0.0);
            for (const auto& [value, count] : d.frequencies) {
                const auto at = std::lower_bound(values.begin(), values.end(), value) - values.begin();
                share[static_cast<std::size_t>(at)] = static_cast<double>(count) / static_cast<double>(d.n);
            }
            st.response_missing[k] = 1 - static_cast<double>(d.n) / static_cast<double>(group_n);
        }
    }
}

// Whether the scale scores formed while reading are those of GROUPS: the
// same items, by name, reversed alike.
bool same_groups(const FormedScores& f, const std::vector<Group>& groups, const std::vector<std::string>& names)
{
    if (f.groups.size() != groups.size()) return false;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Group &a = f.groups[g], &b = groups[g];
        if (a.items.size() != b.items.size() || a.reversed != b.reversed) return false;
        for (std::size_t u = 0; u < a.items.size(); ++u)
            if (f.names[a.items[u]] != names[b.items[u]]) return false;
    }
    return true;
}

// The item analysis of every group beside the model, and its warnings.
void item_analysis(const Input& in, Result& res)
{
    const std::size_t n = in.m.names.size();
    ItemAnalysisInput ia;
    ia.names = &in.m.names;
    ia.r = in.m.r.data();
    ia.cov = in.cov.empty() ? nullptr : in.cov.data();
    ia.respondents = res.source.respondents;
    std::vector<std::int64_t> answers;
    if (in.pair_counts.size() == n * n) {
        for (std::size_t i = 0; i < n; ++i) answers.push_back(in.pair_counts[i * n + i]);
        ia.pair_answers = in.pair_counts.data();
    } else {
        for (const ItemDescriptives& d : in.descriptives) answers.push_back(d.n);
    }
    if (answers.size() == n) ia.answers = &answers;
    // Polychoric and tetrachoric correlations: every figure from their
    // matrix, none from the raw scores.
    const bool raw = in.options.correlation == CorrelationKind::pearson;
    if (raw && in.m.respondents > 0 && in.scores.size() == static_cast<std::size_t>(in.m.respondents) * n)
        ia.scores = {in.scores.data(), in.m.respondents, static_cast<std::int64_t>(n)};
    else if (raw && in.formed && in.formed->scores && same_groups(*in.formed, res.groups, in.m.names))
        ia.formed = &*in.formed->scores;
    ia.threads = res.threads > 0 ? static_cast<unsigned>(res.threads) : 0;
    ItemAnalysis a = analyse_items(ia, res.groups, res.model);
    for (std::size_t g = 0; g < a.groups.size(); ++g) {
        res.group_stats[g].analysis = std::move(a.groups[g]);
        if (g < a.score.size()) res.group_stats[g].has_score = true, res.group_stats[g].score = a.score[g];
    }
    res.descriptives = in.descriptives;
    response_shares(res);
    key_descriptives(res);
    for (Warning& w : a.warnings) res.warnings.push_back(std::move(w));
}

// The respondents' scale scores from their kept scores: for each group, the
// mean (or with "total" the sum) of its items' scores, a reverse-keyed score
// x taken as lo + hi - x with lo and hi the smallest and largest answer to
// any of the group's items. With "impute", a missing answer counts as the
// item's mean or median over its answers, and the mean is over all the
// group's items. A respondent with fewer than "min_answers" answers to the
// group (default: 1 without imputation, 0 with) has no score (NaN).
void person_scores(const Input& in, const RunOptions& o, Result& res)
{
    const std::size_t n = in.m.names.size();
    const auto rows = static_cast<std::size_t>(in.m.respondents);
    if (in.m.kind != InputKind::scores)
        throw DataError(fmt::format("{}: {} holds a matrix: the respondents' scale scores need item scores",
                                    option_name("scores"), in.source),
                        "scores");
    if (in.scores.size() != rows * n || in.descriptives.size() != n) {
        // A file too large for its scores to be kept (the command keeps them).
        res.notes.push_back(fmt::format("the respondents' scale scores are left out: {} holds more than {} scores "
                                        "(respondents x items), which are not kept (the command's scores "
                                        "subcommand keeps them all)",
                                        in.source, kept_scores_limit));
        return;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each grouped item's fill for a missing answer.
    std::vector<double> fill(n, nan);
    if (o.impute != Impute::none) {
        std::vector<double> answers;
        for (const Group& g : res.groups)
            for (std::size_t item : g.items) {
                if (!std::isnan(fill[item])) continue;
                if (o.impute == Impute::mean) {
                    fill[item] = in.descriptives[item].mean;
                    continue;
                }
                answers.clear();
                for (std::size_t r = 0; r < rows; ++r)
                    if (const double x = in.scores[r * n + item]; !std::isnan(x)) answers.push_back(x);
                if (answers.empty()) continue;
                const std::size_t half = answers.size() / 2;
                std::nth_element(answers.begin(), answers.begin() + static_cast<std::ptrdiff_t>(half), answers.end());
                const double upper = answers[half];
                if (answers.size() % 2 == 1) {
                    fill[item] = upper;
                } else {
                    const double lower =
                        *std::max_element(answers.begin(), answers.begin() + static_cast<std::ptrdiff_t>(half));
                    fill[item] = (lower + upper) / 2;
                }
            }
    }
    const std::int64_t least = o.min_answers >= 0 ? o.min_answers : o.impute == Impute::none ? 1 : 0;
    const std::size_t ng = res.groups.size();
    res.person_scores.assign(rows * ng, nan);
    for (std::size_t g = 0; g < ng; ++g) {
        const Group& grp = res.groups[g];
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (std::size_t item : grp.items) {
            const ItemDescriptives& d = in.descriptives[item];
            if (d.n > 0) lo = std::min(lo, d.min), hi = std::max(hi, d.max);
        }
        const double c = lo + hi;
        const std::size_t k = grp.items.size();
        for (std::size_t r = 0; r < rows; ++r) {
            const double* x = in.scores.data() + r * n;
            double sum = 0;
            std::int64_t answered = 0;
            bool complete = true;
            for (std::size_t u = 0; u < k; ++u) {
                double v = x[grp.items[u]];
                if (std::isnan(v)) {
                    v = fill[grp.items[u]];
                    if (std::isnan(v)) {
                        complete = false;
                        continue;
                    }
                } else {
                    ++answered;
                }
                sum += grp.reversed[u] ? c - v : v;
            }
            const std::int64_t counted = o.impute == Impute::none ? answered : static_cast<std::int64_t>(k);
            if (answered < least || counted == 0 || (o.impute != Impute::none && !complete)) continue;
            res.person_scores[r * ng + g] = o.total ? sum : sum / static_cast<double>(counted);
        }
    }
    res.has_person_scores = true;
    res.person_totals = o.total;
    res.person_ids = in.ids;
    res.id_name = in.id_name;
}

// Items in no group, and, with groups that share items, what is left out
// and why.
void grouping_notes(Result& res)
{
    const Model& md = res.model;
    const auto& names = res.source.names;
    if (!res.shared.empty()) {
        std::string list;
        for (std::size_t k = 0; k < res.shared.size() && k < 10; ++k)
            list += (k ? ", " : "") + in_quotes(names[res.shared[k]]);
        if (res.shared.size() > 10) list += fmt::format(" and {} more", res.shared.size() - 10);
        res.notes.push_back(fmt::format(
            "the groups share {} ({}): each group has its item analysis on its own, but the multiple-group model "
            "needs groups that share no item, so its composites, loadings, communalities, residuals and omega "
            "are left out",
            count(static_cast<long long>(res.shared.size()), "item", "items"), list));
    }
    if (!md.ungrouped.empty())
        res.notes.push_back(fmt::format("{} in no group: left out of {}",
                                        count(static_cast<long long>(md.ungrouped.size()), "item", "items"),
                                        md.fitted ? "the model; the residuals are those of the grouped items"
                                                  : "the item analysis"));
}

// What the model's figures call for: groups it could not iterate, and
// figures that are not numbers.
void model_warnings(Result& res, int niter)
{
    const Model& md = res.model;
    if (!md.fitted) return;
    if (niter > 0)
        for (std::size_t g = 0; g < md.nf(); ++g)
            if (!(md.alpha[g] > 0) && res.groups[g].items.size() > 1)
                res.warnings.push_back({"not_iterated",
                                        fmt::format("group {} has alpha {:.3f}: the model leaves its items' "
                                                    "diagonal as given (no communality iterations for it)",
                                                    in_quotes(res.groups[g].name), md.alpha[g]),
                                        {},
                                        {res.groups[g].name}});
    if (!finite(md.r) || !finite_but_single(md.alpha, res.groups) || !finite_but_single(md.omega, res.groups) ||
        !finite(md.composites_observed))
        res.warnings.push_back({"nonfinite",
                                "some results are not finite numbers (NaN or infinite): a composite with no "
                                "variance, or a communality past 1; they are written as null in JSON and NA in CSV",
                                {},
                                {}});
}

// The bootstrap resamples respondents: it needs their scores, kept.
void check_bootstrap(const Input& in, const RunOptions& o)
{
    if (o.bootstrap == 0) return;
    const Matrix& m = in.m;
    if (m.kind != InputKind::scores)
        throw DataError(fmt::format("{}: resamples respondents, and {} holds a {} matrix, not item scores "
                                    "(give the scores themselves)",
                                    option_name("bootstrap"), in.source, m.covariance ? "covariance" : "correlation"),
                        "bootstrap");
    // Its resamples are of the Pearson correlations: intervals of those
    // beside polychoric figures would be of other coefficients.
    if (in.options.correlation != CorrelationKind::pearson)
        throw UsageError(fmt::format("{}: resamples the Pearson correlations of the scores, not {} ones "
                                     "(leave out one option or the other)",
                                     option_name("bootstrap"), correlation_name(in.options.correlation)),
                         "bootstrap");
    const std::size_t n = m.names.size();
    if (m.respondents < 2 || in.scores.size() != static_cast<std::size_t>(m.respondents) * n)
        throw DataError(fmt::format("{}: the scores of {} respondents on {} are more than the {} values kept "
                                    "for resampling",
                                    option_name("bootstrap"), m.respondents, count(static_cast<long long>(n), "item", "items"),
                                    kept_scores_limit),
                        "bootstrap");
}

// Each group's intervals: the bootstrap's when asked for, else Feldt's of
// the alpha that alpha_ci belongs to.
void intervals(const Input& in, const RunOptions& o, Result& res)
{
    if (o.bootstrap == 0) {
        for (GroupStats& st : res.group_stats) {
            const GroupStatistics& a = st.analysis;
            if (!std::isfinite(a.ci_lower) || !std::isfinite(a.ci_upper)) continue;
            Interval& it = st.intervals[static_cast<std::size_t>(
                std::isfinite(a.raw_alpha) ? Coefficient::raw_alpha : Coefficient::alpha)];
            it.method = Interval::feldt;
            it.level = 0.95;
            it.lower = a.ci_lower;
            it.upper = a.ci_upper;
        }
        return;
    }
    BootstrapOptions b;
    b.resamples = o.bootstrap;
    b.seed = o.seed.value_or(default_seed);
    b.level = o.level.value_or(default_level);
    b.niter = o.niter;
    b.omega = res.model.fitted;
    b.threads = res.threads > 0 ? static_cast<unsigned>(res.threads) : 0;
    res.bootstrap = {b.resamples, b.seed, b.level};
    const std::size_t n = in.m.names.size();
    const std::vector<GroupIntervals> iv = bootstrap_intervals(
        ScoresView{in.scores.data(), in.m.respondents, static_cast<std::int64_t>(n)}, res.groups, b, res.warnings);
    for (std::size_t g = 0; g < iv.size() && g < res.group_stats.size(); ++g) res.group_stats[g].intervals = iv[g];
}

void run_model_analysis(const Input& in, const RunOptions& o, Result& res, bool full, bool keep)
{
    const Matrix& m = in.m;
    check_bootstrap(in, o);
    const ItemNames names(m.names, m.left_out);
    res.groups = run_groups(o, names);
    const std::size_t n = m.names.size();
    res.shared = shared_items(res.groups, n);
    // Item scores: the model is given the standardised pairwise covariances,
    // as the item analysis and the widely used reliability packages take
    // them, so that alpha is that of the reported average_r. With complete
    // data they are the correlations; with gaps, each pair's correlation
    // over its common respondents (m.r, the order and the heat map's)
    // differs a little.
    const bool from_cov = m.kind == InputKind::scores && in.cov.size() == n * n;
    const std::vector<double> standardised_cov = from_cov ? standardised(in.cov, n) : std::vector<double>{};
    const std::vector<double>& analysed = from_cov ? standardised_cov : m.r;
    // A group needs the correlations of its items; the model those of all
    // the grouped items, and the chained order those of all.
    std::vector<int> group_of(n, -1);
    bool model_gap = false;
    for (std::size_t g = 0; g < res.groups.size(); ++g)
        for (const std::size_t i : res.groups[g].items) group_of[i] = static_cast<int>(g);
    for (const PairGap& gap : m.gaps) {
        for (const Group& g : res.groups)
            if (std::count(g.items.begin(), g.items.end(), gap.item) &&
                std::count(g.items.begin(), g.items.end(), gap.other))
                refuse_gap(in, gap, fmt::format("group {} needs their correlation", in_quotes(g.name)));
        model_gap = model_gap || (group_of[gap.item] >= 0 && group_of[gap.other] >= 0);
    }
    const bool fit = res.shared.empty() && !model_gap;
    if (!m.gaps.empty()) {
        std::string left_out = model_gap && res.shared.empty()
                                   ? "; the multiple-group model needs the correlation of every two grouped items, so "
                                     "its composites, loadings, communalities, residuals and omega are left out"
                                   : "";
        if (full) left_out += "; the chained order needs every correlation and is left out";
        warn_gaps(in, res, left_out.empty() ? ": no figure of the analysis uses them" : left_out);
    }
    if (fit) {
        res.model = run_model(analysed, n, res.groups, o.niter, full, keep);
    } else {
        res.model = group_alphas(analysed, n, res.groups, keep);
        res.model.niter = o.niter;
    }
    single_item_groups(res);
    res.group_stats.assign(res.groups.size(), GroupStats{});
    item_analysis(in, res);
    // Raw alpha is the item analysis's, from the covariances (one group is
    // one number in every output); one item has none.
    for (std::size_t g = 0; g < res.groups.size(); ++g)
        res.group_stats[g].raw_alpha =
            res.groups[g].items.size() < 2 ? std::numeric_limits<double>::quiet_NaN()
                                           : res.group_stats[g].analysis.raw_alpha;
    intervals(in, o, res);
    res.top = o.top;
    if (full && m.gaps.empty()) {
        res.order = chained_order(m.r, n);
        res.order_link.assign(n, std::numeric_limits<double>::quiet_NaN());
        for (std::size_t p = 1; p < n; ++p) res.order_link[p] = std::fabs(m.r[res.order[p] * n + res.order[p - 1]]);
    }
    model_warnings(res, o.niter);
    grouping_notes(res);
    if (o.scores) person_scores(in, o, res);
}

void run_order(const Input& in, const RunOptions& o, Result& res)
{
    const Matrix& m = in.m;
    const ItemNames names(m.names, m.left_out);
    const std::size_t n = m.names.size();
    need_every_pair(in, "the chained order needs the correlation of every two items");
    std::size_t start = std::string::npos;
    if (o.first_text) start = naming("first", [&] { return parse_item(*o.first_text, names, "first"); });
    else if (o.first) start = resolve_item(*o.first, names, "first");
    if (o.reflect_text) res.reflected = naming("reflect", [&] { return parse_item_list(*o.reflect_text, names, "reflect"); });
    for (const ItemRef& ref : o.reflect) res.reflected.push_back(resolve_item(ref, names, "reflect"));
    res.first_given = start != std::string::npos;
    std::vector<double> r = m.r;
    reflect(r, n, res.reflected);
    res.order = chained_order(r, n, start);
    res.matrix = rearranged(r, n, res.order);
    res.order_link.assign(n, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t p = 1; p < n; ++p) res.order_link[p] = res.matrix[(p - 1) * n + p];
}

// The analysis of IN; the matrix that `prop` and `correlate` start from is
// moved from TAKE when it is given (IN's own, which the caller gives up).
// Positions in options given as structure, for scores from memory, count
// the host's columns: they are mapped past the columns left out (constant,
// empty), and one that names a left-out column is an error saying why.
RunOptions host_positions(const RunOptions& o, const Input& in)
{
    RunOptions out = o;
    const auto map = [&](ItemRef& ref, const char* key) {
        if (ref.by_name()) return;
        const auto column = static_cast<std::size_t>(ref.position + in.position_shift) + 1;
        std::int64_t before = 0;
        for (const LeftOut& l : in.m.left_out) {
            if (l.column == column)
                throw at(DataError(fmt::format("{}: item position {} (0-based), {}, is not an item of the input: it is "
                                               "left out, {}",
                                               option_name(key), ref.position, in_quotes(l.name), l.why),
                                   key),
                         -1, ref.position);
            before += l.column < column;
        }
        ref.position += in.position_shift - before;
    };
    for (GroupEntry& g : out.groups)
        for (ItemRef& ref : g.items) map(ref, "groups");
    for (ItemRef& ref : out.reverse) map(ref, "reverse");
    if (out.first) map(*out.first, "first");
    for (ItemRef& ref : out.reflect) map(ref, "reflect");
    return out;
}

Result run_named(const Input& in, Analysis analysis, const RunOptions& given, bool keep_heatmap,
                 std::vector<double>* take)
{
    const RunOptions& o = in.host_positions && !in.m.left_out.empty() ? host_positions(given, in) : given;
    Result res;
    res.analysis = analysis;
    res.index_base = o.index_base >= 0 ? o.index_base : in.options.index_base;
    res.threads = o.threads != 0 ? o.threads : in.options.threads;
    const Matrix& m = in.m;
    res.source.name = in.source;
    res.source.kind = m.kind;
    res.source.covariance = m.covariance;
    res.source.delimiter = m.delimiter;
    res.source.from_csv = in.from_csv;
    res.source.respondents = m.kind == InputKind::scores ? m.respondents : in.options.n;
    res.source.min_pairwise = m.min_pairwise;
    res.source.correlation = m.kind == InputKind::scores ? in.options.correlation : CorrelationKind::pearson;
    res.source.names = m.names;
    res.source.labels = m.labels;
    res.source.left_out = m.left_out;
    res.warnings = in.warnings;
    res.notes = in.notes;
    const std::size_t n = m.names.size();
    switch (analysis) {
    case Analysis::report: run_model_analysis(in, o, res, true, keep_heatmap); break;
    case Analysis::model: run_model_analysis(in, o, res, false, keep_heatmap); break;
    case Analysis::order: run_order(in, o, res); break;
    case Analysis::prop:
        need_every_pair(in, "the coefficients of proportionality need the correlation of every two items");
        if (take != nullptr) res.matrix = std::move(*take);
        else res.matrix = m.r;
        res.ipow = o.ipow;
        res.whole = o.whole;
        proportionality(res.matrix, n, o.whole, o.ipow);
        if (!finite(res.matrix))
            res.warnings.push_back({"nonfinite",
                                    "some coefficients are not finite numbers (NaN): a negative coefficient under a "
                                    "power that is not whole, or a profile of zeros; they are written as null in "
                                    "JSON and NA in CSV",
                                    {},
                                    {}});
        break;
    case Analysis::correlate:
        if (m.kind != InputKind::scores)
            throw DataError(fmt::format("{}: holds a matrix, not item scores; correlate needs scores", in.source),
                            "input");
        warn_gaps(in, res, ": their entries are missing (null in JSON, NA in CSV)");
        if (take != nullptr) res.matrix = std::move(*take);
        else res.matrix = m.r;
        break;
    }
    return res;
}

// The analysis, its messages naming options in the words of the front end
// that runs it (the run's "front_end", else the input's).
Result run(const Input& in, Analysis analysis, const RunOptions& o, bool keep_heatmap, std::vector<double>* take)
{
    const Naming& naming = o.naming ? *o.naming : in.options.naming;
    Result res = in_words(naming, [&] {
        // A fault of the data as a whole names the argument they came in by.
        try {
            return run_named(in, analysis, o, keep_heatmap, take);
        } catch (Error& e) {
            if (e.argument.empty()) e.argument = in.argument;
            throw;
        }
    });
    res.naming = naming;
    for (Warning& w : res.warnings) w.message = named(w.message, naming);
    for (std::string& note : res.notes) note = named(note, naming);
    return res;
}

}  // namespace

Result run(const Input& in, Analysis analysis, const RunOptions& o, bool keep_heatmap)
{
    return run(in, analysis, o, keep_heatmap, nullptr);
}

Result run(Input&& in, Analysis analysis, const RunOptions& o, bool keep_heatmap)
{
    return run(in, analysis, o, keep_heatmap, &in.m.r);
}

}  // namespace vorlan::analysis
