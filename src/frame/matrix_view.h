// Column-major views of the caller's arrays, indexed from 1 as the
// algorithms are written: r(i, j) is row i, column j.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>

// Every single-precision rounding in the library relies on float arithmetic
// being done in float, not in a wider register format, and on IEEE single
// and double formats.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "vorlan needs FLT_EVAL_METHOD == 0 (no excess precision, e.g. no x87 arithmetic)"
#endif
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "vorlan needs IEEE single and double arithmetic");

namespace vorlan {

using Index = std::ptrdiff_t;

// Round a double to the nearest float, ties to even.
inline float single(double x) { return static_cast<float>(x); }

// A square matrix of order m, column-major, leading dimension max(m, 0).
class MatrixView {
public:
    MatrixView(double* data, Index order) : data_(data), n_(order > 0 ? order : 0) {}

    Index order() const { return n_; }
    double& operator()(Index i, Index j) const { return data_[(j - 1) * n_ + (i - 1)]; }
    // Contiguous storage of column j: col(j)[i - 1] is r(i, j).
    double* col(Index j) const { return data_ + (j - 1) * n_; }

private:
    double* data_;
    Index n_;
};

// nf groups of items: first(g) at offset g - 1, last(g) at offset nf + g - 1.
class GroupTable {
public:
    GroupTable(const std::int32_t* ind, std::int32_t nf) : ind_(ind), nf_(nf > 0 ? nf : 0) {}

    Index count() const { return nf_; }
    Index first(Index g) const { return ind_[g - 1]; }
    Index last(Index g) const { return ind_[nf_ + g - 1]; }
    Index size(Index g) const { return last(g) - first(g) + 1; }

private:
    const std::int32_t* ind_;
    Index nf_;
};

// A 1-based read-only vector of int32 indices (an order or a list).
class IndexVector {
public:
    explicit IndexVector(const std::int32_t* v) : v_(v) {}
    Index operator()(Index p) const { return v_[p - 1]; }

private:
    const std::int32_t* v_;
};

}  // namespace vorlan
