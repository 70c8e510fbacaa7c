// The subcommands' results as an aligned text report, one JSON object, or
// CSV. Every writer takes the finished results; nothing here computes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis.h"
#include "groups.h"
#include "input.h"

namespace vorlan::analysis {

enum class Format { text, json, csv };

// What was read, for the heading of every report.
struct Source {
    std::string file;
    const Matrix* matrix = nullptr;
};

// `report` (with ORDER and residuals) and `model` (ORDER empty, no residuals).
// TOP is the number of largest residuals listed in text.
void write_model(std::FILE* out, Format f, const Source& src, const std::vector<Group>& groups,
                 const Model& md, const std::vector<std::size_t>& order, std::size_t top,
                 const std::string& command);

// `order`: the chained order from FIRST (npos: chosen), the REFLECTED
// items, and the matrix MAT rearranged to that order.
void write_order(std::FILE* out, Format f, const Source& src, const std::vector<std::size_t>& order,
                 bool first_given, const std::vector<std::size_t>& reflected, const std::vector<double>& mat);

// `prop`: the coefficients P of order n (input order).
void write_prop(std::FILE* out, Format f, const Source& src, const std::vector<double>& p, bool whole,
                std::int32_t ipow);

// `correlate`: the correlation matrix of the item scores.
void write_correlations(std::FILE* out, Format f, const Source& src);

}  // namespace vorlan::analysis
