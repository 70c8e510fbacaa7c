// Eigen as the core uses it: in plain scalar code, so that the order of
// every sum in a factorisation is the same on every processor and for any
// -march. Eigen's SSE, AVX, NEON and AVX-512 kernels each add in another
// order, and its FMA kernels fuse what the exactness flags keep apart.
#pragma once

#ifndef EIGEN_DONT_VECTORIZE
#define EIGEN_DONT_VECTORIZE
#endif

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/LU>
