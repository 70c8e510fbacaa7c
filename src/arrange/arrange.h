// Matrix arrangement: a chained order of the variables, rearrangement of a
// symmetric matrix by an order vector, and reflection of listed variables.
#pragma once

#include <cstdint>

#include "frame/matrix_view.h"

namespace vorlan::arrange {

// Which loop does the work: `fast` walks memory in cache-friendly order,
// `plain` is the loop as the algorithm is stated. Both give the same bits.
enum class Path { fast, plain };

// Chained order of the n = r.order() variables into ord[0..n-1] (1-based
// indices). *ifirst == 0 asks for the variable with the largest row sum of
// squares, which is written back; any other value is the first variable.
// r is only read. With n < 1 nothing is read or written.
void ordr(MatrixView r, std::int32_t* ord, std::int32_t* ifirst, Path path = Path::fast);

// Rearranges the leading nord x nord block of r to the variables ord(1..nord)
// from the upper triangle and diagonal; everything else keeps its value.
// Takes one scratch vector of r.order() doubles for the diagonal.
void rrdr(MatrixView r, IndexVector ord, Index nord, Path path = Path::fast);

// The same result without any heap memory: the path taken when the scratch
// vector cannot be had.
void rrdr_in_place(MatrixView r, IndexVector ord, Index nord);

// Reflects the variables list(1..nlist) in turn: the sign bit of each
// off-diagonal entry of column v is flipped and row v is overwritten with
// the flipped column.
void rflt(MatrixView r, IndexVector list, Index nlist);

}  // namespace vorlan::arrange
