// A heat map of a square matrix as plain SVG: a diverging colour scale
// centred on zero, a legend, row and column labels and, for a few
// variables, the values in the cells. Large matrices are drawn without
// labels, in blocks of equal colour runs, so that the file stays small.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace vorlan::analysis {

struct HeatMap {
    std::string title;
    std::string subtitle;
    std::vector<std::string> labels;  // one per variable, in the order drawn
    const double* r = nullptr;        // column-major, entry (i, j) at r[j * ld + i]
    std::size_t ld = 0;
    // Runs of variables [begin, end) to outline, such as the groups.
    std::vector<std::pair<std::size_t, std::size_t>> outlines;
    // The outlined runs' names (such as the groups'), written beside them,
    // right of the matrix; none, or one per outline.
    std::vector<std::string> outline_names;
    double value(std::size_t i, std::size_t j) const { return r[j * ld + i]; }
};

// The largest number of cells drawn along a side; beyond it each cell is
// the mean of a block of variables.
constexpr std::size_t heatmap_max_cells = 400;

// The SVG document.
std::string heatmap_svg(const HeatMap& map);
void write_heatmap(std::FILE* out, const HeatMap& map);

}  // namespace vorlan::analysis
