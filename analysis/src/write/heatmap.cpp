/*
 * Builds a square matrix's picture as SVG text in one growing buffer. The colour limit, the block
 * size and the pixel layout are settled first, since the later coordinates are computed from them.
 * Cells are sorted into 21 colour bins, with one path per bin and one more for NaN, and the legend
 * paints the same bins. Elements are written from back to front, because SVG draws later ones over
 * earlier ones: cells, then values, labels, outlines and their names, and the legend last.
 */
#include "write/heatmap.h"

#include <algorithm>
#include <cmath>

#include <iterator>

#include <fmt/format.h>

#include "write/text.h"

namespace vorlan::analysis {

namespace {

// 21 colours from -1 to 1 in steps of 0.1, white at 0: blue for negative,
// red for positive values.
constexpr int steps = 10;
// Odd, so that zero has a bin of its own, number 10. The value is also used as the index of the
// NaN path, one past the last colour.
constexpr int bins = 2 * steps + 1;
const char* const nan_colour = "#bdbdbd";

// Channels run from 0 to 255 and stay fractional while mixing, so that rounding happens once, when
// the hex text is written.
struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

std::string colour(int bin)
{
    const double c = static_cast<double>(bin - steps) / steps;  // -1 .. 1
    const Rgb white{247, 247, 247};
    const Rgb mid = c < 0 ? Rgb{146, 197, 222} : Rgb{244, 165, 130};
    const Rgb end = c < 0 ? Rgb{33, 102, 172} : Rgb{178, 24, 43};
    const double a = std::fabs(c);
    // Two straight ramps meet at |c| = 0.5: white to the middle tone, then on to the end tone. Bin
    // 12 has c = 0.2, so it lies 0.4 of the way from white to (244, 165, 130) and comes out as
    // #f6d6c8.
    const Rgb v = a <= 0.5 ? mix(white, mid, a / 0.5) : mix(mid, end, (a - 0.5) / 0.5);
    return fmt::format("#{:02x}{:02x}{:02x}", static_cast<int>(std::lround(v.r)),
                       static_cast<int>(std::lround(v.g)), static_cast<int>(std::lround(v.b)));
}

// The bin of V on a scale of -limit..limit; -1 for NaN.
int bin_of(double v, double limit)
{
    if (std::isnan(v)) return -1;
    // Infinities and values beyond the limit land in the end bins. With limit 1, 0.26 becomes 2.6,
    // rounds to 3 and gives bin 13. LIMIT must be above zero, which scale_limit ensures by
    // returning at least 1.
    const double t = std::clamp(v / limit, -1.0, 1.0);
    return static_cast<int>(std::lround(t * steps)) + steps;
}

// 1 for correlations; otherwise the largest absolute value, rounded up to
// two significant digits, so that the legend reads well.
double scale_limit(const HeatMap& m, std::size_t n)
{
    double big = 0;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) {
            const double v = std::fabs(m.value(i, j));
            // An infinite entry must not set the scale, or the finite ones would all fall in the
            // middle bin.
            if (std::isfinite(v)) big = std::max(big, v);
        }
    if (big <= 1) return 1;
    // The unit is the place of the second significant digit: for 1234 it is 100, and 12.34 units
    // round up to 13, a limit of 1300.
    const double unit = std::pow(10.0, std::floor(std::log10(big)) - 1);
    return std::ceil(big / unit) * unit;
}

std::string value_text(double v, double limit)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    // The limit picks the style for the whole picture: two decimals on a scale of 1, three
    // significant digits on a larger one.
    std::string s = limit <= 1 ? fmt::format("{:.2f}", v) : fmt::format("{:.3g}", v);
    // .32 and -.15 as correlations are usually printed.
    if (limit <= 1) {
        if (s.rfind("0.", 0) == 0) s.erase(0, 1);
        else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    }
    // A small negative such as -0.001 is formatted as -0.00 and then shortened to -.00; the sign
    // is dropped here.
    if (s == "-.00") s = ".00";
    return s;
}

// The cells: one path per colour (the last one NaN), each run of equal
// colour along a row of BLOCK x BLOCK blocks one rectangle, in units of
// one variable.
std::vector<std::string> cell_paths(const HeatMap& m, std::size_t block, double limit)
{
    const std::size_t n = m.labels.size();
    std::vector<std::string> paths(bins + 1);  // the last one is NaN
    for (std::size_t bi = 0; bi < n; bi += block) {
        const std::size_t h = std::min(block, n - bi);
        // -2 means that no run is open yet, which keeps it apart from -1, the bin of NaN.
        int run_bin = -2;
        std::size_t run_start = 0;
        const auto flush = [&](std::size_t end) {
            if (run_bin == -2) return;
            std::string& p = paths[run_bin < 0 ? bins : run_bin];
            // Coordinates count variables, not blocks or pixels; the caller's transform scales
            // them. A run over columns 2 to 4 of row 4 is written as M2 4h3v1h-3z.
            fmt::format_to(std::back_inserter(p), "M{} {}h{}v{}h-{}z", run_start, bi, end - run_start, h,
                           end - run_start);
        };
        for (std::size_t bj = 0; bj < n; bj += block) {
            const std::size_t w = std::min(block, n - bj);
            double sum = 0;
            std::size_t finite = 0;
            bool nan = false;
            for (std::size_t j = bj; j < bj + w; ++j)
                for (std::size_t i = bi; i < bi + h; ++i) {
                    const double v = m.value(i, j);
                    if (std::isnan(v)) nan = true;
                    else {
                        // Clamping before averaging keeps one huge or infinite entry from swamping
                        // its block. NaN entries are left out of the mean, so a block turns
                        // NaN-coloured only when it has no other entry.
                        sum += std::clamp(v, -limit, limit);
                        ++finite;
                    }
                }
            const int b = finite ? bin_of(sum / static_cast<double>(finite), limit) : (nan ? -1 : bins / 2);
            if (b != run_bin) {
                flush(bj);
                run_bin = b;
                run_start = bj;
            }
        }
        // The last run of a row has no change of colour to end it, so it is closed at the matrix's
        // edge.
        flush(n);
    }
    return paths;
}

// The legend: the colours from -LIMIT at the bottom to +LIMIT at the top,
// and NaN's colour below when NAN.
void legend(fmt::memory_buffer& buffer, double legend_x, double top, double legend_h, double limit, bool nan)
{
    auto out = std::back_inserter(buffer);
    const double sw = legend_h / bins;
    fmt::format_to(out, "<g font-size=\"11\">\n");
    // Bin 0 goes to the bottom, so the row is counted down from bins - 1. The extra 0.05 of height
    // makes neighbouring rectangles overlap slightly, so that no gap shows between them.
    for (int b = 0; b < bins; ++b)
        fmt::format_to(out, "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"16\" height=\"{:.2f}\" fill=\"{}\"/>\n", legend_x,
                   top + (bins - 1 - b) * sw, sw + 0.05, colour(b));
    fmt::format_to(out, "<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"16\" height=\"{:.2f}\" fill=\"none\" stroke=\"#666666\" "
                    "stroke-width=\"0.5\"/>\n",
               legend_x, top, legend_h);
    for (int t = -2; t <= 2; ++t) {
        const double v = limit * t / 2.0;
        // The five ticks sit at the centres of bins 0, 5, 10, 15 and 20. This needs an even number
        // of steps, as t * steps / 2 is integer division.
        const double y = top + (bins - 1 - (t * steps / 2 + steps) + 0.5) * sw;
        fmt::format_to(out, "<text x=\"{:.1f}\" y=\"{:.1f}\">{}</text>\n", legend_x + 20, y + 4, fmt::format("{:g}", v));
    }
    if (nan)
        fmt::format_to(out,
                   "<rect x=\"{0:.1f}\" y=\"{1:.1f}\" width=\"16\" height=\"10\" fill=\"{2}\"/>"
                   "<text x=\"{3:.1f}\" y=\"{4:.1f}\">NaN</text>\n",
                   legend_x, top + legend_h + 8, nan_colour, legend_x + 20, top + legend_h + 17);
    fmt::format_to(out, "</g>\n");
}

}  // namespace

std::string heatmap_svg(const HeatMap& m)
{
    fmt::memory_buffer buffer;
    auto out = std::back_inserter(buffer);
    const std::size_t n = m.labels.size();
    const bool labels = n <= 150, values = n <= 30;
    const double limit = scale_limit(m, n);
    // Rounded up, so that the cells along a side stay within the maximum: 1000 variables give
    // blocks of 3 and 334 cells, the last one a single variable wide.
    const std::size_t block = n <= heatmap_max_cells ? 1 : (n + heatmap_max_cells - 1) / heatmap_max_cells;

    // Pixels per variable, and room for the labels.
    const double cell = labels ? std::clamp(std::floor(720.0 / std::max<std::size_t>(n, 1)), 8.0, 40.0)
                               : 720.0 / static_cast<double>(n);
    // Sixty labelled variables get cells of 12 pixels and a font of 9.
    const double font = std::clamp(cell * 0.75, 6.0, 12.0);
    std::vector<std::string> shown;
    std::size_t longest = 0;
    if (labels)
        for (const std::string& l : m.labels) {
            shown.push_back(xml_text(short_label(valid_utf8(l), 28)));
            // Room is reckoned from the bytes of the name as given, not from the text that
            // xml_text returns. Names with multi-byte characters therefore get more room than they
            // need.
            longest = std::max(longest, std::min<std::size_t>(l.size(), 28));
        }
    const double label_room = labels ? 10 + longest * font * 0.6 : 10;
    // The same room is kept on both sides, as the column labels are the row labels turned upright.
    // The 56 pixels above it hold the title and subtitle.
    const double left = 10 + label_room, top = 56 + label_room;
    const double side = cell * static_cast<double>(n);
    // The outlines' names in a column between the matrix and the legend.
    std::vector<std::string> names;
    std::size_t longest_name = 0;
    for (const std::string& name : m.outline_names) {
        names.push_back(xml_text(short_label(valid_utf8(name), 28)));
        longest_name = std::max(longest_name, std::min<std::size_t>(name.size(), 28));
    }
    const double names_room = names.empty() ? 0 : 14 + longest_name * 11 * 0.62;
    const double legend_x = left + side + 24 + names_room, legend_h = std::clamp(side, 160.0, 320.0);
    const std::string subtitle =
        block == 1 ? m.subtitle
                   : fmt::format("{}; each cell is the mean of a block of {} x {} variables", m.subtitle, block, block);
    // Wide enough for the title and subtitle (about 0.6 em a character).
    const double text_width = std::max(m.title.size() * 16 * 0.62, subtitle.size() * 12 * 0.58) + 20;
    // The 24 pixels under the legend hold the NaN entry, which matters when the matrix is shorter
    // than the legend.
    const double width = std::max(legend_x + 90, text_width), height = top + std::max(side, legend_h + 24) + 16;

    fmt::format_to(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0:.0f}\" height=\"{1:.0f}\" "
               "viewBox=\"0 0 {0:.0f} {1:.0f}\" font-family=\"sans-serif\">\n"
               "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
               "<text x=\"10\" y=\"24\" font-size=\"16\" font-weight=\"bold\">{2}</text>\n"
               "<text x=\"10\" y=\"44\" font-size=\"12\" fill=\"#444444\">{3}</text>\n",
               std::ceil(width), std::ceil(height), xml_text(m.title), xml_text(subtitle));

    const std::vector<std::string> paths = cell_paths(m, block, limit);
    fmt::format_to(out, "<g transform=\"translate({} {}) scale({:.6g})\" shape-rendering=\"crispEdges\">\n", left, top,
               cell);
    for (int b = 0; b <= bins; ++b)
        if (!paths[b].empty())
            fmt::format_to(out, "<path fill=\"{}\" d=\"{}\"/>\n", b == bins ? nan_colour : colour(b), paths[b]);
    fmt::format_to(out, "</g>\n");

    if (values) {
        fmt::format_to(out, "<g font-size=\"{:.1f}\" text-anchor=\"middle\">\n", std::min(cell * 0.32, 12.0));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                const double v = m.value(i, j);
                // White text on the strongest colours, beyond 0.65 of the limit, where black would
                // be hard to read.
                const bool dark = std::isfinite(v) && std::fabs(v) > 0.65 * limit;
                fmt::format_to(out, "<text x=\"{:.1f}\" y=\"{:.1f}\"{}>{}</text>\n", left + (j + 0.5) * cell,
                           top + (i + 0.5) * cell + cell * 0.11, dark ? " fill=\"#ffffff\"" : "",
                           value_text(v, limit));
            }
        fmt::format_to(out, "</g>\n");
    }
    if (labels) {
        fmt::format_to(out, "<g font-size=\"{:.1f}\">\n", font);
        for (std::size_t i = 0; i < n; ++i) {
            // Shifts the baseline by about a third of the font size, so that the text looks
            // centred on its row or column.
            const double c = (i + 0.5) * cell + font * 0.35;
            fmt::format_to(out, "<text x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"end\">{}</text>\n", left - 4, top + c,
                       shown[i]);
            fmt::format_to(out, "<text transform=\"translate({:.1f} {:.1f}) rotate(-90)\">{}</text>\n", left + c,
                       top - 4, shown[i]);
        }
        fmt::format_to(out, "</g>\n");
    }
    // A run's end is exclusive, so [2, 5) is a square three cells wide on the diagonal.
    for (const auto& [b, e] : m.outlines)
        fmt::format_to(out,
                   "<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{:.1f}\" fill=\"none\" "
                   "stroke=\"#000000\" stroke-width=\"{:.1f}\"/>\n",
                   left + b * cell, top + b * cell, (e - b) * cell, (e - b) * cell, n > 150 ? 1.0 : 2.0);
    // Each name beside its run: a bracket along the run's rows, the name at its middle.
    if (!names.empty()) {
        fmt::format_to(out, "<g font-size=\"11\">\n");
        // Stops at the shorter list, so an outline without a name goes unlabelled.
        for (std::size_t k = 0; k < m.outlines.size() && k < names.size(); ++k) {
            const auto [b, e] = m.outlines[k];
            const double x = left + side + 6, y0 = top + b * cell, y1 = top + e * cell;
            fmt::format_to(out,
                           "<path d=\"M{0:.1f} {1:.1f}h3V{2:.1f}h-3\" fill=\"none\" stroke=\"#000000\"/>"
                           "<text x=\"{3:.1f}\" y=\"{4:.1f}\">{5}</text>\n",
                           x, y0 + 0.5, y1 - 0.5, x + 8, (y0 + y1) / 2 + 4, names[k]);
        }
        fmt::format_to(out, "</g>\n");
    }

    // The legend explains NaN's colour only when some cell was drawn in it.
    legend(buffer, legend_x, top, legend_h, limit, !paths[bins].empty());
    fmt::format_to(out, "</svg>\n");
    return fmt::to_string(buffer);
}

void write_heatmap(std::FILE* out, const HeatMap& map)
{
    // The document is built whole in memory before it is written; OUT is left open for the caller.
    const std::string svg = heatmap_svg(map);
    std::fwrite(svg.data(), 1, svg.size(), out);
}

}  // namespace vorlan::analysis
