// The result as one JSON object (docs/report.schema.json), written by
// nlohmann-json: every double in the shortest form that reads back to the
// same bits, a value that is not finite as null, and a name that is not
// valid UTF-8 with U+FFFD in place of its bad bytes. The one large matrix of
// a result (the residuals, or the matrix of order, prop and correlate) comes
// last and is written a row at a time, so that 3,000 items need no tree of
// nine million numbers.
#include <cmath>

#include <nlohmann/json.hpp>

#include "run/core.h"
#include "write/sink.h"

namespace vorlan::analysis {

namespace {

using json = nlohmann::ordered_json;

// The positions in which index into all, and their order and any repeats are kept. Each must be
// below all.size(), since operator[] does no range check.
json names_of(const std::vector<std::string>& all, const std::vector<std::size_t>& which)
{
    // Starting from an array makes an empty list come out as []; a default json that receives no
    // push_back would come out as null.
    json a = json::array();
    for (std::size_t i : which) a.push_back(all[i]);
    return a;
}

// Square matrix of order n as an array of rows.
template <class F>
json rows(std::size_t n, F at)
{
    json a = json::array();
    for (std::size_t i = 0; i < n; ++i) {
        json row = json::array();
        for (std::size_t j = 0; j < n; ++j) row.push_back(at(i, j));
        a.push_back(std::move(row));
    }
    return a;
}

json source_json(const Source& s)
{
    // Starts as null and turns into an object at the first key. ordered_json keeps keys in the
    // order they were inserted, so moving a statement here moves the key in the output.
    json j;
    j["name"] = s.name;
    j["kind"] = s.kind == InputKind::scores ? "scores" : s.covariance ? "covariances" : "correlations";
    j["items"] = s.names.size();
    // A bare char would be stored as an integer, so a comma would come out as 44; the
    // one-character string gives ",".
    if (s.from_csv) j["delimiter"] = std::string(1, s.delimiter);
    if (s.respondents > 0) j["respondents"] = s.respondents;
    if (s.kind == InputKind::scores) {
        j["smallest_pairwise_count"] = s.min_pairwise;
        // For scores, a missing key therefore means Pearson.
        if (s.correlation != CorrelationKind::pearson) j["correlation"] = correlation_name(s.correlation);
    }
    if (!s.labels.empty()) j["labels"] = s.labels;
    if (!s.left_out.empty()) {
        json left = json::array();
        for (const LeftOut& l : s.left_out)
            left.push_back({{"name", l.name}, {"column", l.column}, {"reason", l.reason}, {"why", l.why}});
        j["left_out"] = std::move(left);
    }
    return j;
}

// A figure, or null where there is none.
json figure(double x) { return std::isfinite(x) ? json(x) : json(nullptr); }

// Group G's item analysis, into its object O.
void item_analysis_json(const Result& r, std::size_t g, json& o)
{
    // groups and group_stats run in parallel, so one g indexes both. The caller has already put
    // keys into o, and this function adds its own after them.
    const Group& grp = r.groups[g];
    const GroupStats& st = r.group_stats[g];
    const GroupStatistics& a = st.analysis;
    o["g6"] = figure(a.g6);
    o["average_r"] = figure(a.average_r);
    o["median_r"] = figure(a.median_r);
    o["signal_noise"] = figure(a.signal_noise);
    o["alpha_se"] = figure(a.alpha_se);
    // Both bounds or neither: if one is not finite the whole value is null, so a reader never gets
    // a pair such as [0.71, null].
    o["alpha_ci"] = std::isfinite(a.ci_lower) && std::isfinite(a.ci_upper) ? json::array({a.ci_lower, a.ci_upper})
                                                                           : json(nullptr);
    // Each coefficient's interval under its name: the bootstrap's (BCa, or
    // percentile where BCa has none, with the percentile interval beside
    // it), or Feldt's of the alpha that alpha_ci is of.
    json intervals = json::object();
    for (std::size_t c = 0; c < coefficients; ++c) {
        const Interval& it = st.intervals[c];
        // A coefficient without an interval is left out of the object, not listed as null.
        if (it.method == Interval::none) continue;
        json i;
        i["lower"] = figure(it.lower);
        i["upper"] = figure(it.upper);
        i["method"] = method_name(it.method);
        i["level"] = it.level;
        // Feldt's interval involves no resampling, so these four keys are omitted for it.
        if (it.method != Interval::feldt) {
            i["percentile"] = {{"lower", figure(it.percentile_lower)}, {"upper", figure(it.percentile_upper)}};
            i["resamples"] = it.resamples;
            i["bias"] = figure(it.bias);
            i["acceleration"] = figure(it.acceleration);
        }
        intervals[coefficient_name(c)] = std::move(i);
    }
    o["intervals"] = std::move(intervals);
    o["n"] = a.n > 0 ? json(a.n) : json(nullptr);
    o["mean"] = st.has_score ? figure(st.score.mean) : json(nullptr);
    o["sd"] = st.has_score ? figure(st.score.sd) : json(nullptr);
    o["lambda2"] = figure(a.lambda2);
    o["var_r"] = figure(a.var_r);
    o["omega_total"] = figure(a.omega_total);
    o["coefficient_h"] = figure(a.coefficient_h);
    // A finite df stands for having a fit at all. Inside the object a single figure can still be
    // null.
    if (std::isfinite(a.fit.df)) {
        json fit;
        // fit_figures pairs a key with a pointer to member, so an entry added to that table
        // reaches the output with no change here. item_figures works the same way below.
        for (const auto& [key, field] : fit_figures) fit[key] = figure(a.fit.*field);
        o["fit"] = std::move(fit);
    } else {
        o["fit"] = nullptr;
    }
    json items = json::array();
    // Stops at the shorter of the two lists, so a group without item figures gets an empty array
    // and no index runs past a.items.
    for (std::size_t k = 0; k < grp.items.size() && k < a.items.size(); ++k) {
        const ItemStatistics& it = a.items[k];
        json i;
        i["item"] = r.source.names[grp.items[k]];
        i["reversed"] = static_cast<bool>(grp.reversed[k]);
        // The descriptives count as present when there is one per source item; they are indexed by
        // the source's item number, not by k. The else branch writes the same keys as null to keep
        // the shape of each item the same, so a key added here belongs in that list too.
        if (r.descriptives.size() == r.n()) {
            const ItemDescriptives& d = r.descriptives[grp.items[k]];
            i["n"] = d.n;
            i["missing"] = d.missing;
            i["mean"] = figure(d.mean);
            i["sd"] = figure(d.sd);
            i["min"] = figure(d.min);
            i["max"] = figure(d.max);
            if (d.frequencies.empty()) {
                i["frequencies"] = nullptr;
            } else {
                json f = json::array();
                for (const auto& [value, n] : d.frequencies) f.push_back({{"value", value}, {"count", n}});
                i["frequencies"] = std::move(f);
            }
        } else {
            for (const char* key : {"n", "missing", "mean", "sd", "min", "max", "frequencies"}) i[key] = nullptr;
        }
        i["raw_r"] = figure(it.raw_r);
        i["std_r"] = figure(it.std_r);
        i["r_drop"] = figure(it.r_drop);
        i["alpha_if_deleted"] = figure(it.alpha_if_deleted);
        i["std_alpha_if_deleted"] = figure(it.std_alpha_if_deleted);
        for (const NamedItemFigure& f : item_figures) i[f.name] = figure(it.*f.field);
        // response_share goes by the item's place k in the group. It may be short or hold an empty
        // entry, and either case gives null.
        if (k < st.response_share.size() && !st.response_share[k].empty()) {
            i["response_freq"] = {{"values", st.response_values},
                                  {"proportions", st.response_share[k]},
                                  {"missing", st.response_missing[k]}};
        } else {
            i["response_freq"] = nullptr;
        }
        items.push_back(std::move(i));
    }
    o["item_analysis"] = std::move(items);
}

void model_json(const Result& r, json& j, bool full)
{
    const Model& md = r.model;
    const auto& names = r.source.names;
    // ni counts the model's item places and nf its groups. Place u maps to a source item through
    // md.item[u], and the same item can hold several places when groups share it.
    const std::size_t ni = md.ni(), nf = md.nf();
    j["niter"] = md.niter;
    j["bootstrap"] = r.bootstrap.resamples > 0 ? json{{"resamples", r.bootstrap.resamples},
                                                      {"seed", r.bootstrap.seed},
                                                      {"level", r.bootstrap.level},
                                                      {"generator", "philox4x32-10"}}
                                               : json(nullptr);
    json groups = json::array();
    for (std::size_t g = 0; g < nf; ++g) {
        const Group& grp = r.groups[g];
        // reversed is parallel to grp.items, so the flag is read at k while the source's item
        // number is collected, as names_of needs.
        std::vector<std::size_t> rev;
        for (std::size_t k = 0; k < grp.items.size(); ++k)
            if (grp.reversed[k]) rev.push_back(grp.items[k]);
        json o;
        o["name"] = grp.name;
        o["size"] = grp.items.size();
        o["items"] = names_of(names, grp.items);
        o["reversed"] = names_of(names, rev);
        o["alpha"] = md.alpha[g];
        o["raw_alpha"] = r.group_stats[g].raw_alpha;
        o["omega"] = md.omega[g];
        item_analysis_json(r, g, o);
        groups.push_back(std::move(o));
    }
    j["groups"] = std::move(groups);
    j["ungrouped"] = names_of(names, md.ungrouped);
    // An item reversed in several groups is listed once.
    std::vector<bool> flipped(r.n(), false);
    // First pass: an item is flipped if any of its places is reversed. If item 5 sits at places 2
    // and 9 and is reversed at 9 alone, flipped[5] is still true before the second pass starts.
    for (std::size_t u = 0; u < ni; ++u) flipped[md.item[u]] = flipped[md.item[u]] || md.reversed[u];
    std::vector<std::size_t> reflected;
    // Second pass: the item is listed at its first place and its flag cleared at once. Item 5 is
    // added at place 2, and place 9 finds the flag false.
    for (std::size_t u = 0; u < ni; ++u)
        if (flipped[md.item[u]]) reflected.push_back(md.item[u]), flipped[md.item[u]] = false;
    j["reflected"] = names_of(names, reflected);
    j["shared"] = names_of(names, r.shared);
    // Without a fitted model the keys stay, as null, and the loadings and composites are not read.
    if (!md.fitted) {
        for (const char* key : {"loadings", "composites_observed", "composites"}) j[key] = nullptr;
    } else {
        json loadings = json::array();
        for (std::size_t u = 0; u < ni; ++u) {
            json row = json::array();
            for (std::size_t g = 0; g < nf; ++g) row.push_back(md.loading(u, g));
            loadings.push_back({{"item", names[md.item[u]]},
                                {"group", r.groups[md.group_of[u]].name},
                                {"reversed", static_cast<bool>(md.reversed[u])},
                                {"communality", md.communality[u]},
                                {"loadings", std::move(row)}});
        }
        j["loadings"] = std::move(loadings);
        j["composites_observed"] =
            rows(nf, [&](std::size_t g, std::size_t h) { return md.composite_observed(g, h); });
        j["composites"] = rows(nf, [&](std::size_t g, std::size_t h) { return md.composite(g, h); });
    }
    if (r.has_person_scores) {
        const std::size_t ng = r.groups.size();
        // person_scores is stored by rows, person i and group g at i * ng + g, so 12 scores in 3
        // groups are 4 persons. The test for ng == 0 avoids a division by zero.
        const std::size_t rows = ng == 0 ? 0 : r.person_scores.size() / ng;
        json values = json::array();
        for (std::size_t i = 0; i < rows; ++i) {
            json row = json::array();
            for (std::size_t g = 0; g < ng; ++g) row.push_back(figure(r.person_scores[i * ng + g]));
            values.push_back(std::move(row));
        }
        // The ids are used only when there is one for each row; otherwise both ids and id_name are
        // null.
        json ids = r.person_ids.size() == rows && rows > 0 ? json(r.person_ids) : json(nullptr);
        // id_name has to stand before ids: a braced list is evaluated from left to right, and
        // std::move(ids) leaves ids null, so the test after it would find no ids.
        j["scores"] = {{"kind", r.person_totals ? "total" : "mean"},
                       {"id_name", ids.is_null() ? json(nullptr) : json(r.id_name)},
                       {"ids", std::move(ids)},
                       {"values", std::move(values)}};
    }
    j["order"] = full && !r.order.empty() ? names_of(names, r.order) : json(nullptr);
    // The null stands in exactly when write_json will not append the matrix. Both conditions must
    // stay opposites, or the key would appear twice or not at all.
    if (!(full && md.has_residuals)) j["residuals"] = nullptr;
}

// An indent of -1 puts everything on one line, and false leaves UTF-8 unescaped. The library's
// default error handler would throw on bad bytes instead of replacing them.
std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The rows of a square matrix of order n, as the array of arrays that
// closes the object.
template <class F>
void matrix_rows(Sink& out, std::size_t n, F at)
{
    out.append("[");
    json row = json::array();
    for (std::size_t i = 0; i < n; ++i) {
        // clear empties the row but leaves it an array, so one buffer serves each row and memory
        // stays at one row of the matrix.
        row.clear();
        for (std::size_t j = 0; j < n; ++j) row.push_back(at(i, j));
        if (i) out.append(",");
        out.append(dumped(row));
    }
    out.append("]");
}

}  // namespace

void write_json(const Result& r, Sink& out)
{
    json j;
    const std::size_t n = r.n();
    j["analysis"] = analysis_name(r.analysis);
    j["version"] = VORLAN_ANALYSIS_VERSION;
    j["input"] = source_json(r.source);
    j["items"] = r.source.names;
    switch (r.analysis) {
    case Analysis::report: model_json(r, j, true); break;
    case Analysis::model: model_json(r, j, false); break;
    case Analysis::order:
        j["first"] = r.source.names[r.order[0]];
        // True when the program picked the starting item itself, false when it was given.
        j["first_chosen"] = !r.first_given;
        j["reflected"] = names_of(r.source.names, r.reflected);
        j["order"] = names_of(r.source.names, r.order);
        break;
    case Analysis::prop:
        j["profiles"] = r.whole ? "whole" : "leave_pair_out";
        // ipow holds the power in hundredths, so 150 gives 1.5. Dividing by 100.0 and not 100
        // keeps the fraction.
        j["power"] = r.ipow / 100.0;
        break;
    case Analysis::correlate: break;
    }
    json warnings = json::array();
    for (const Warning& w : r.warnings)
        warnings.push_back({{"kind", w.kind}, {"message", w.message}, {"items", w.items}, {"groups", w.groups}});
    j["warnings"] = std::move(warnings);
    j["notes"] = r.notes;

    // The object without its large matrix, then that matrix as its last member.
    std::string head = dumped(j);
    const Model& md = r.model;
    if (r.analysis == Analysis::report && md.has_residuals) {
        // The last character of head is the object's closing brace. Turning it into a comma lets
        // one more member follow, and the text appended at the end has to close the object again.
        head.back() = ',';
        out.append(head);
        // The matrix covers the model's ni places, not all n items, so the names of its rows and
        // columns go with it. The two braces at the end close residuals and the whole object.
        out.append("\"residuals\":{\"items\":" + dumped(names_of(r.source.names, md.item)) + ",\"matrix\":");
        matrix_rows(out, md.ni(), [&](std::size_t u, std::size_t v) { return md.residual(u, v); });
        out.append("}}\n");
    } else if (r.analysis == Analysis::order || r.analysis == Analysis::prop || r.analysis == Analysis::correlate) {
        head.back() = ',';
        out.append(head);
        out.append("\"matrix\":");
        // The matrix is stored by columns: row i, column k is at k * n + i. With n = 3, row 0,
        // column 2 is element 6.
        matrix_rows(out, n, [&](std::size_t i, std::size_t k) { return r.matrix[k * n + i]; });
        out.append("}\n");
    } else {
        out.append(head);
        out.append("\n");
    }
}

std::string render_json(const Result& r)
{
    Sink out;
    write_json(r, out);
    return out.str();
}

}  // namespace vorlan::analysis
