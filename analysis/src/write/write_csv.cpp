// The result as CSV: for the model, one long table whose value column holds
// numbers only (section,group,item,statistic,value), which pandas and R read
// without converting, its warnings last; for a matrix, the matrix with its
// names.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "util/pool.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include "run/core.h"
#include "util/errors.h"
#include "stats/polychoric.h"
#include "write/sink.h"
#include "write/text.h"

namespace vorlan::analysis {

namespace {

using Out = Sink;

// One row; the text fields are already CSV fields (quoted where needed).
void row(Out& out, std::string_view section, std::string_view group, std::string_view item,
         std::string_view statistic, double value)
{
    out.put("{},{},{},{},{}\n", section, group, item, statistic, csv_number(value));
}

std::vector<std::string> fields(const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& s : names) out.push_back(csv_field(s));
    return out;
}

// A figure that cannot be had (raw figures of correlations, the interval
// without n, alpha of one item) has no row.
void present(Out& out, std::string_view section, std::string_view group, std::string_view item,
             std::string_view statistic, double value)
{
    if (std::isfinite(value)) row(out, section, group, item, statistic, value);
}

// Group G's item analysis: its figures, then each item's (descriptives
// for scores only), then the response frequencies, the statistic naming
// the score. NAMES and GROUP are CSV fields.
void item_analysis_csv(Out& out, const Result& r, std::size_t g, const std::vector<std::string>& names,
                       const std::string& group)
{
    const Group& grp = r.groups[g];
    const GroupStats& st = r.group_stats[g];
    const GroupStatistics& a = st.analysis;
    const bool described = r.descriptives.size() == r.n();
    present(out, "group", group, "", "g6", a.g6);
    present(out, "group", group, "", "average_r", a.average_r);
    present(out, "group", group, "", "median_r", a.median_r);
    present(out, "group", group, "", "signal_noise", a.signal_noise);
    present(out, "group", group, "", "alpha_se", a.alpha_se);
    present(out, "group", group, "", "alpha_ci_lower", a.ci_lower);
    present(out, "group", group, "", "alpha_ci_upper", a.ci_upper);
    if (a.n > 0) present(out, "group", group, "", "n", static_cast<double>(a.n));
    if (st.has_score) {
        present(out, "group", group, "", "mean", st.score.mean);
        present(out, "group", group, "", "sd", st.score.sd);
    }
    present(out, "group", group, "", "lambda2", a.lambda2);
    present(out, "group", group, "", "var_r", a.var_r);
    present(out, "group", group, "", "omega_total", a.omega_total);
    present(out, "group", group, "", "coefficient_h", a.coefficient_h);
    for (const auto& [key, field] : fit_figures) present(out, "group", group, "", std::string("fit_") + key, a.fit.*field);
    for (std::size_t k = 0; k < grp.items.size() && k < a.items.size(); ++k) {
        const std::string& item = names[grp.items[k]];
        if (described) {
            const ItemDescriptives& d = r.descriptives[grp.items[k]];
            present(out, "item_analysis", group, item, "n", static_cast<double>(d.n));
            present(out, "item_analysis", group, item, "missing", static_cast<double>(d.missing));
            present(out, "item_analysis", group, item, "mean", d.mean);
            present(out, "item_analysis", group, item, "sd", d.sd);
            present(out, "item_analysis", group, item, "min", d.min);
            present(out, "item_analysis", group, item, "max", d.max);
        }
        const ItemStatistics& it = a.items[k];
        present(out, "item_analysis", group, item, "raw_r", it.raw_r);
        present(out, "item_analysis", group, item, "std_r", it.std_r);
        present(out, "item_analysis", group, item, "r_drop", it.r_drop);
        present(out, "item_analysis", group, item, "alpha_if_deleted", it.alpha_if_deleted);
        present(out, "item_analysis", group, item, "std_alpha_if_deleted", it.std_alpha_if_deleted);
        for (const NamedItemFigure& f : item_figures) present(out, "item_analysis", group, item, f.name, it.*f.field);
    }
    if (described)
        for (std::size_t k = 0; k < grp.items.size(); ++k)
            for (const auto& [value, n] : r.descriptives[grp.items[k]].frequencies)
                present(out, "frequency", group, names[grp.items[k]], csv_number(value), static_cast<double>(n));
    for (std::size_t k = 0; k < grp.items.size() && k < st.response_share.size(); ++k) {
        const std::vector<double>& share = st.response_share[k];
        for (std::size_t v = 0; v < share.size(); ++v)
            present(out, "response_freq", group, names[grp.items[k]], csv_number(st.response_values[v]), share[v]);
        if (!share.empty()) present(out, "response_freq", group, names[grp.items[k]], "missing", st.response_missing[k]);
    }
}

void model_csv(Out& out, const Result& r, bool full)
{
    const Model& md = r.model;
    const std::vector<std::string> names = fields(r.source.names);
    std::vector<std::string> groups;
    for (const Group& g : r.groups) groups.push_back(csv_field(g.name));
    const std::size_t ni = md.ni(), nf = md.nf();
    out.append("section,group,item,statistic,value\n");
    // Figures from polychoric or tetrachoric correlations say so first.
    if (r.source.correlation != CorrelationKind::pearson)
        row(out, "correlation", "", "", correlation_name(r.source.correlation), 1);
    for (std::size_t g = 0; g < nf; ++g) {
        row(out, "group", groups[g], "", "size", static_cast<double>(r.groups[g].items.size()));
        row(out, "group", groups[g], "", "alpha", md.alpha[g]);
        row(out, "group", groups[g], "", "raw_alpha", r.group_stats[g].raw_alpha);
        row(out, "group", groups[g], "", "omega", md.omega[g]);
        item_analysis_csv(out, r, g, names, groups[g]);
    }
    for (std::size_t u = 0; u < ni; ++u) {
        const std::string& item = names[md.item[u]];
        const std::string& own = groups[md.group_of[u]];
        row(out, "item", own, item, "reversed", md.reversed[u] ? 1 : 0);
        if (!md.fitted) continue;
        row(out, "item", own, item, "communality", md.communality[u]);
        for (std::size_t g = 0; g < nf; ++g) row(out, "loading", groups[g], item, "loading", md.loading(u, g));
    }
    for (std::size_t i : md.ungrouped) row(out, "item", "", names[i], "ungrouped", 1);
    // Groups that share items have no model: its figures have no rows.
    for (std::size_t i : r.shared) row(out, "item", "", names[i], "shared", 1);
    // A pair of groups or items: the statistic names the second one.
    for (std::size_t g = 0; md.fitted && g < nf; ++g)
        for (std::size_t h = 0; h < nf; ++h)
            row(out, "composites_observed", groups[g], "", groups[h], md.composite_observed(g, h));
    for (std::size_t g = 0; md.fitted && g < nf; ++g)
        for (std::size_t h = 0; h < nf; ++h) row(out, "composites", groups[g], "", groups[h], md.composite(g, h));
    if (full && md.has_residuals)
        for (std::size_t v = 1; v < ni; ++v)
            for (std::size_t u = 0; u < v; ++u)
                row(out, "residual", groups[md.group_of[u]], names[md.item[u]], names[md.item[v]], md.residual(u, v));
    if (full)
        for (std::size_t p = 0; p < r.order.size(); ++p)
            row(out, "order", "", names[r.order[p]], "position", static_cast<double>(p + 1));
    // The warnings, one row each: the groups and items it concerns (each
    // list joined by "; "), the message as its statistic, and its number.
    const auto joined = [](const std::vector<std::string>& list) {
        std::string s;
        for (const std::string& e : list) s += (s.empty() ? "" : "; ") + e;
        return s.empty() ? s : csv_field(s);
    };
    for (std::size_t k = 0; k < r.warnings.size(); ++k) {
        const Warning& w = r.warnings[k];
        row(out, "warnings", joined(w.groups), joined(w.items), csv_field(w.message), static_cast<double>(k + 1));
    }
}

// A matrix with a header of names and a leading column of row names, the
// items in the order WHICH. The rows are formatted a group at a time: the
// matrix is held by columns, and a group's entries in one column lie side
// by side. A large matrix's groups are formatted on THREADS threads (0:
// every core), a batch at a time into strings of their own, each thread
// taking the next group not yet taken; this thread writes the rows out in
// order as they are done, and formats groups itself while the next one is
// not. The text is the same for any number of threads.
void matrix_csv(Out& out, const std::vector<std::string>& names, const std::vector<std::size_t>& which,
                const std::vector<double>& m, int threads)
{
    const std::size_t n = which.size();
    std::string line = "\"\"";
    for (std::size_t j = 0; j < n; ++j) {
        line += ',';
        line += csv_field(names[which[j]]);
    }
    out.put("{}\n", line);
    constexpr std::size_t group = 8;  // rows, a cache line of each column
    // Rows [FIRST, LAST) (at most a group) into TEXT[0], TEXT[1], ...
    const auto format_rows = [&](std::size_t first, std::size_t last, std::string* text) {
        for (std::size_t i = first; i < last; ++i) {
            text[i - first] = csv_field(names[which[i]]);
            text[i - first].reserve(text[i - first].size() + 24 * n + 1);
        }
        for (std::size_t j = 0; j < n; ++j) {
            const double* column = m.data() + j * n;
            for (std::size_t i = first; i < last; ++i) {
                const double x = column[i];
                // As csv_number() writes it, without a string for each.
                char number[40] = {','};
                char* end = number + 1;
                if (std::isfinite(x)) {
                    end = fmt::format_to(end, FMT_COMPILE("{}"), x);
                } else {
                    const std::string word = csv_number(x);
                    end = std::copy(word.begin(), word.end(), end);
                }
                text[i - first].append(number, end);
            }
        }
        for (std::size_t i = first; i < last; ++i) text[i - first] += '\n';
    };
    std::size_t workers = threads > 0 ? static_cast<std::size_t>(threads) : std::thread::hardware_concurrency();
    // Below about a hundred thousand entries threads cost more than they save.
    if (n * n < (std::size_t{1} << 17)) workers = 1;
    workers = std::max<std::size_t>(1, std::min(workers, (n + group - 1) / group));
    if (workers == 1) {
        std::string text[group];
        for (std::size_t i = 0; i < n; i += group) {
            const std::size_t last = std::min(n, i + group);
            format_rows(i, last, text);
            for (std::size_t k = 0; k < last - i; ++k) out.append(text[k]);
        }
        return;
    }
    // A batch of groups held at once: some twenty megabytes of text however large n.
    const std::size_t batch = std::max<std::size_t>(workers, (std::size_t{1} << 20) / (n * group));
    std::vector<std::string> texts(batch * group);
    std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[batch]);
    std::atomic<std::size_t> next{0};
    std::size_t first = 0, groups = 0;  // the batch: its first row, its groups
    std::mutex failing;
    std::exception_ptr failed;  // the first failure (out of memory) on any thread
    std::atomic<bool> stop{false};
    const auto fail = [&] {
        std::lock_guard lock(failing);
        if (!failed) failed = std::current_exception();
        stop.store(true);
    };
    const auto rows_of = [&](std::size_t g) { return std::min(group, n - (first + g * group)); };
    // Formats the next group not yet taken; false when there is none.
    const auto take = [&] {
        const std::size_t g = next.fetch_add(1);
        if (g >= groups) return false;
        try {
            const std::size_t from = first + g * group;
            format_rows(from, from + rows_of(g), texts.data() + g * group);
        } catch (...) {
            fail();
        }
        done[g].store(true, std::memory_order_release);
        return true;
    };
    Pool pool(static_cast<unsigned>(workers - 1));
    for (; first < n; first += groups * group) {
        groups = std::min(batch, (n - first + group - 1) / group);
        for (std::size_t g = 0; g < groups; ++g) done[g].store(false, std::memory_order_relaxed);
        next.store(0);
        pool.push(pool.helpers(), false, false, [&](std::size_t) {
            while (take()) {
            }
        });
        try {
            for (std::size_t g = 0; g < groups && !stop.load(); ++g) {
                while (!done[g].load(std::memory_order_acquire))
                    if (!take()) std::this_thread::yield();
                for (std::size_t k = 0; k < rows_of(g) && !stop.load(); ++k) out.append(texts[g * group + k]);
            }
        } catch (...) {
            fail();
        }
        next.store(groups);  // nothing more to take
        pool.wait();
        if (failed) std::rethrow_exception(failed);
    }
}

}  // namespace

void write_csv(const Result& r, Sink& out)
{
    std::vector<std::size_t> identity(r.n());
    for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = i;
    switch (r.analysis) {
    case Analysis::report: model_csv(out, r, true); break;
    case Analysis::model: model_csv(out, r, false); break;
    case Analysis::order: matrix_csv(out, r.source.names, r.order, r.matrix, r.threads); break;
    case Analysis::prop:
    case Analysis::correlate: matrix_csv(out, r.source.names, identity, r.matrix, r.threads); break;
    }
}

void write_scores_csv(const Result& r, Sink& out)
{
    if (!r.has_person_scores)
        throw UsageError(option_name("scores") + ": the result has no scale scores (ask for them with the scores option)", "scores");
    const std::size_t ng = r.groups.size();
    const std::size_t rows = ng == 0 ? 0 : r.person_scores.size() / ng;
    const bool named = r.person_ids.size() == rows && rows > 0;
    out.append(named && !r.id_name.empty() ? csv_field(r.id_name) : std::string());
    for (const Group& g : r.groups) out.put(",{}", csv_field(g.name));
    out.append("\n");
    for (std::size_t i = 0; i < rows; ++i) {
        if (named) out.append(csv_field(r.person_ids[i]));
        else out.put("{}", i + 1);
        for (std::size_t g = 0; g < ng; ++g) {
            const double x = r.person_scores[i * ng + g];
            if (std::isnan(x)) out.append(",");
            else out.put(",{}", x);
        }
        out.append("\n");
    }
}

std::string render_csv(const Result& r)
{
    Sink out;
    write_csv(r, out);
    return out.str();
}

}  // namespace vorlan::analysis
