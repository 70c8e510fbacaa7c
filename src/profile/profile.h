// Profile similarity: coefficients of proportionality between the rows of
// a correlation matrix.
#pragma once

#include "frame/matrix_view.h"

namespace vorlan::profile {

// How the inner products are formed. All give the same bits.
//   automatic  the plain loop for small orders, otherwise the widest vector
//              kernel of this target that the CPU and the operating system
//              support;
//   plain      the loops as the algorithm is stated, with a scratch vector
//              of row sums of squares;
//   unbuffered the plain arithmetic with no heap memory at all: each row's
//              sum of squares is recomputed where it is needed. Taken when
//              a scratch allocation fails;
//   sse2, avx, avx512  the packed, blocked kernel on that instruction set,
//              x86-64 only (avx needs AVX only, not AVX2);
//   neon       the packed kernel on Advanced SIMD, aarch64 only;
//   portable   the packed path with one sum at a time in the avx512
//              kernel's tiles and panels, on every target: never chosen
//              by `automatic`.
enum class Kernel { automatic, plain, unbuffered, sse2, avx, avx512, portable, neon };

// Whether this build has the kernel and this CPU and operating system can
// run it. Always true for automatic, plain, unbuffered and portable.
bool supported(Kernel kernel);

// The kernel that `automatic` picks for order n on this machine.
Kernel choose(Index n);

// prop_: r of order n is replaced by the coefficients of proportionality
// raised to the power ipow / 100 (ipow = 0: power 1). mode 0 leaves each
// pair's own entries out of its profiles; any other mode uses whole
// profiles. A kernel that is not supported() is replaced by `automatic`.
void prop(MatrixView r, Index mode, Index ipow, Kernel kernel = Kernel::automatic);

// The power of step 1 and its application, exposed for the tests.
float power_of(Index ipow);
double raise(double x, float p);

}  // namespace vorlan::profile
