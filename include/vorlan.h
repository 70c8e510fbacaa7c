/*
 * vorlan: analysis of test items from their correlation matrix.
 *
 * Calling convention
 * ------------------
 * Every argument is passed by address, so that Fortran, C, R (.Fortran or
 * .C), Python (ctypes) and spreadsheet macros call the routines alike:
 *   INTEGER   a 32-bit signed integer (int32_t),
 *   DOUBLE    an IEEE double.
 * No routine returns a value; results come back through the arguments.
 *
 * A matrix of order M is a contiguous array of M*M doubles in column-major
 * order with leading dimension max(M, 0): element (i, j), 1 <= i, j <= M,
 * lies at offset (j-1)*M + (i-1). The upper triangle is i < j, the lower
 * triangle i > j. Indices that cross the interface are 1-based.
 *
 * No routine checks its arguments or reports an error; the caller
 * guarantees the preconditions stated below. NaN and infinities propagate
 * by IEEE rules; the square root of a negative number gives NaN silently.
 * Nothing is printed, no file is touched, no state is kept between calls,
 * and calls on distinct arrays may run concurrently on different threads.
 * Several working values are rounded to single precision at fixed points;
 * the results are reproducible to the last bit.
 */
#ifndef VORLAN_H
#define VORLAN_H

#include <stdint.h>

#if defined(VORLAN_BUILDING)
#define VORLAN_API __attribute__((visibility("default")))
#else
#define VORLAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * MIMM_  multiple-indicator measurement model.
 *
 * Sums each group of items with unit weights into a composite, computes a
 * per-group alpha, optionally iterates item communalities, standardises the
 * composites and computes a per-group omega.
 *
 * R      DOUBLE array of order N = NI + NF, in/out.
 *        On entry, rows and columns 1..NI hold the item correlations (or
 *        covariances) with 1 or a starting communality on the diagonal.
 *        Rows and columns NI+1..N (one per group) are ignored on entry.
 *        On exit, the item off-diagonal entries are unchanged; an item's
 *        diagonal holds its last communality if its group was iterated;
 *        R(u, NI+g) = R(NI+g, u) is item u's covariance with composite g
 *        divided by the composite's standard deviation; the composite
 *        block holds the composite correlations (diagonal close to 1).
 * IND    INTEGER array (NF, 2), in. IND(g, 1) and IND(g, 2) are the first
 *        and last item of group g. 1 <= IND(g,1) and IND(g,2) <= NI.
 *        Groups may overlap, be unordered, or be empty (last < first).
 * NI     INTEGER, in. Number of items, NI >= 1.
 * NF     INTEGER, in. Number of groups, NF >= 0; with NF = 0 nothing is
 *        written.
 * NITER  INTEGER, in. Number of communality iterations; 0 or less means
 *        none. With NITER = 0 every OMEGA is set to 1.
 * ALPHA  DOUBLE array (NF), out. Alpha of each group (1 for one item).
 * OMEGA  DOUBLE array (NF), out. Omega of each group.
 */
VORLAN_API void mimm_(double* r, const int32_t* ind, const int32_t* ni, const int32_t* nf,
                      const int32_t* niter, double* alpha, double* omega);

/*
 * RESID_  residual item correlations of the measurement model.
 *
 * Replaces the item block of the matrix left by MIMM_ with each item
 * correlation minus the product of the two items' loadings on their own
 * composites and the correlation between those composites.
 *
 * R      DOUBLE array of order N = NI + NF, in/out. On entry, as MIMM_
 *        left it for the same IND, NI, NF; only the upper triangle of the
 *        item block, the item-composite entries and the composite block
 *        are read. On exit the item block holds the residuals, symmetric,
 *        with a zero diagonal; everything else is unchanged.
 * IND    INTEGER array (NF, 2), in. As for MIMM_; only IND(g, 2) is read.
 *        The groups must split 1..NI into consecutive non-empty runs in
 *        ascending order: IND(1,2) >= 1, IND(g,2) > IND(g-1,2) and
 *        IND(NF,2) >= NI.
 * NI     INTEGER, in. Number of items, NI >= 1.
 * NF     INTEGER, in. Number of groups.
 *
 * Takes a scratch vector of NI integers from the heap; if the heap refuses,
 * the same result is computed without it.
 */
VORLAN_API void resid_(double* r, const int32_t* ind, const int32_t* ni, const int32_t* nf);

/*
 * PROP_  coefficients of proportionality between the rows of a matrix.
 *
 * For each pair of variables k < l, the cosine of the angle between rows k
 * and l (their profiles of correlations), raised to the power IPOW / 100:
 *   S      = sum over t = 1..N, ascending, of single(F(k,t) * F(l,t)),
 *            added in double, where F(i,t) = single(R(max(i,t), min(i,t)))
 *            comes from the lower triangle or the diagonal and single(.)
 *            rounds to the nearest float;
 *   Nk, Nl = single(sum of squares of the whole row k or l, in double);
 *   MODE 0 removes the pair's own entries R(k,k), R(l,l) and R(l,k) from
 *            S, Nk and Nl (in single precision), so that the coefficient
 *            reflects only how the two relate to the other variables;
 *   x      = S / single(sqrt(single(Nk * Nl))), v = x ** p.
 * The powers 1, 2, -1 and 0.5 give x, x*x, 1/x and sqrt(x) exactly; other
 * powers follow the C library's pow. A negative x raised to a power that
 * is not a whole number is NaN (x = -infinity included); zero norms give
 * infinities or NaN. Nothing is reported.
 *
 * R      DOUBLE array of order N, in/out. On entry a symmetric matrix (the
 *        inner products read only the lower triangle and the diagonal, the
 *        sums of squares read whole rows). On exit R(k, l) = R(l, k) holds
 *        the powered coefficient of k and l, and the diagonal is 1.
 * SPARE  any pointer, never read; may be null.
 * N      INTEGER, in. Order of R, N >= 0; N = 0 does nothing.
 * MODE   INTEGER, in. 0: leave each pair's own entries out of the
 *        profiles; 1 (or any other value): whole profiles.
 * IPOW   INTEGER, in. The power in hundredths, p = single(single(IPOW) /
 *        100); IPOW = 0 means p = 1. IPOW = 200 squares, 50 takes square
 *        roots, -100 reciprocals.
 *
 * Takes scratch memory from the heap: N doubles for small N, otherwise a
 * single-precision copy of R (N*N floats, half the size of R). If the heap
 * refuses, the same result is computed without it, more slowly. Uses AVX or
 * AVX-512 where the CPU and the operating system support them, with the
 * same results to the last bit.
 */
VORLAN_API void prop_(double* r, const void* spare, const int32_t* n, const int32_t* mode,
                      const int32_t* ipow);

#ifdef __cplusplus
}
#endif

#endif /* VORLAN_H */
