// The measurement model: composites of item groups and their residuals.
#pragma once

#include "frame/matrix_view.h"

namespace vorlan::model {

// Which loop forms the sums: `fast` walks memory down columns, `plain` is
// the row-by-row loop as the algorithm is stated. Both give the same bits.
enum class Path { fast, plain };

// r has order ni + ind.count(); composite g lives at row and column ni + g.
void mimm(MatrixView r, GroupTable ind, Index ni, Index niter, double* alpha, double* omega,
          Path path = Path::fast);

// Residual item correlations of the matrix that mimm left. `plain` is also
// the path taken when the scratch vector cannot be had.
void resid(MatrixView r, GroupTable ind, Index ni, Path path = Path::fast);

}  // namespace vorlan::model
