#include "items/analyse.h"
#include "util/quote.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace vorlan::analysis {

namespace {

// The K x K block of the order-N matrix A for ITEMS, with the reversed
// items' rows and columns negated.
std::vector<double> block(const double* a, std::size_t n, const Group& g)
{
    const std::size_t k = g.items.size();
    std::vector<double> out(k * k);
    for (std::size_t v = 0; v < k; ++v)
        for (std::size_t u = 0; u < k; ++u) {
            const double x = a[g.items[v] * n + g.items[u]];
            out[v * k + u] = g.reversed[u] != g.reversed[v] ? -x : x;
        }
    return out;
}

// The rows of X (ROWS of K values each) in increasing order of the scores
// of ITEMS, compared score by score, a missing score after every number:
// the statistics of a group's scale scores, which a pass over the rows
// forms, then depend on its items' scores alone, not on the order the rows
// came in, the parts they came in or the other columns.
std::vector<std::size_t> sorted_rows(const double* x, std::size_t rows, std::size_t k,
                                     const std::vector<std::size_t>& items)
{
    std::vector<std::size_t> order(rows);
    for (std::size_t r = 0; r < rows; ++r) order[r] = r;
    const auto before = [&](std::size_t a, std::size_t b) {
        const double* u = x + a * k;
        const double* v = x + b * k;
        for (const std::size_t i : items) {
            const bool gu = u[i] != u[i], gv = v[i] != v[i];
            if (gu != gv) return gv;
            if (gu) continue;
            if (u[i] != v[i]) return u[i] < v[i];
        }
        return false;
    };
    std::stable_sort(order.begin(), order.end(), before);
    return order;
}

}  // namespace

ItemAnalysis analyse_items(const ItemAnalysisInput& in, const std::vector<Group>& groups, const Model& model)
{
    const std::vector<std::string>& names = *in.names;
    const std::size_t n = names.size();
    ItemAnalysis out;

    // The scale scores need a pass over the respondents: a pass for each
    // group, in the order of its own items' scores.
    std::vector<GroupScores> kept;
    const bool have_scores = (in.scores.x && in.scores.rows > 0) || in.formed != nullptr;
    if (in.scores.x && in.formed == nullptr)
        for (const Group& g : groups) {
            kept.emplace_back(std::vector<std::vector<std::size_t>>{g.items}, std::vector<std::vector<bool>>{g.reversed});
            const auto cols = static_cast<std::size_t>(in.scores.cols);
            for (const std::size_t i : sorted_rows(in.scores.x, static_cast<std::size_t>(in.scores.rows), cols, g.items))
                kept.back().add(in.scores.x + i * cols);
        }
    const auto score = [&](std::size_t g) { return in.formed != nullptr ? in.formed->score(g) : kept[g].score(0); };
    const auto item_r = [&](std::size_t g, std::size_t u) {
        return in.formed != nullptr ? in.formed->item_r(g, u) : kept[g].item_r(0, u);
    };

    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        const std::vector<double> r = block(in.r, n, g);
        std::vector<double> cov;
        if (in.cov) cov = block(in.cov, n, g);
        GroupMatrices m{g.items.size(), r.data(), in.cov ? cov.data() : nullptr, in.respondents};
        m.threads = in.threads;
        if (have_scores) {
            out.score.push_back(score(gi));
            m.n = out.score.back().n;  // those who answered an item of the group
        }
        GroupStatistics s = analyse_group(m);
        if (have_scores)
            for (std::size_t u = 0; u < g.items.size(); ++u) s.items[u].raw_r = item_r(gi, u);

        std::vector<std::string> item_names;
        std::vector<double> r_drop;
        for (std::size_t u = 0; u < g.items.size(); ++u) {
            item_names.push_back(names[g.items[u]]);
            r_drop.push_back(s.items[u].r_drop);
        }
        const double alpha = gi < model.alpha.size() ? model.alpha[gi] : s.std_alpha;
        warn_alpha(out.warnings, g.name, g.items.size() < 2 ? NAN : alpha, s.raw_alpha);
        warn_item_rest(out.warnings, g.name, item_names, g.reversed, r_drop);
        if (s.singular) warn_singular(out.warnings, g.name, item_names);
        std::vector<std::string> heywood;
        std::vector<double> unique;
        for (std::size_t u = 0; u < g.items.size() && s.one_factor_heywood; ++u)
            if (!(s.items[u].unique_1f > 0)) heywood.push_back(item_names[u]), unique.push_back(s.items[u].unique_1f);
        warn_one_factor(out.warnings, g.name, heywood, unique, s.one_factor_failed, s.one_factor_too_large,
                        one_factor_up_to);
        // Reflection changes no eigenvalue: the block as the group uses it.
        warn_not_psd(out.warnings, r.data(), g.items.size(), g.name);
        out.groups.push_back(std::move(s));
    }

    // Without iterations the communalities are the input's diagonal, and
    // so they stay for a group of one item or with alpha not above 0 (the
    // model does not iterate those): nothing to judge there.
    if (model.fitted && model.niter > 0) {
        std::vector<std::string> model_names;
        std::vector<double> communality;
        for (std::size_t u = 0; u < model.ni(); ++u) {
            const std::size_t g = model.group_of[u];
            if (!(model.alpha[g] > 0) || model.first[g + 1] - model.first[g] < 2) continue;
            model_names.push_back(names[model.item[u]]);
            communality.push_back(model.communality[u]);
        }
        warn_heywood(out.warnings, model_names, communality);
    }
    warn_near_duplicates(out.warnings, in.r, names);
    if (in.answers) {
        warn_few_answers(out.warnings, names, *in.answers, in.pair_answers);
    } else if (in.respondents > 0 && in.respondents < few_answers_limit) {
        // A matrix with its n: every item has as many answers.
        out.warnings.push_back({"few_answers",
                                fmt::format("only {} (fewer than {}): every figure is uncertain",
                                            counted(in.respondents, "respondent", "respondents"), few_answers_limit),
                                {},
                                {}});
    }
    return out;
}

}  // namespace vorlan::analysis
