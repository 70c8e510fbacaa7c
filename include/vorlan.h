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
 * Host integers must be 32-bit: int32_t in C, integer(c_int32_t) (the
 * default integer of gfortran) in Fortran, an R `integer` vector (1L,
 * as.integer(), not a double like 1), a numpy array of dtype int32 (numpy's
 * default integer is 64-bit), ctypes.c_int32. A 64-bit integer array is read
 * as twice as many 32-bit halves and gives wrong indices, out of bounds.
 *
 * A matrix of order M is a contiguous array of M*M doubles in column-major
 * order with leading dimension max(M, 0): element (i, j), 1 <= i, j <= M,
 * lies at offset (j-1)*M + (i-1), that is r[(j-1)*M + (i-1)] in C. The
 * upper triangle is i < j, the lower triangle i > j. Indices that cross the
 * interface are 1-based.
 *
 * No routine checks its arguments or reports an error; the caller
 * guarantees the preconditions stated below. NaN and infinities propagate
 * by IEEE rules; the square root of a negative number gives NaN silently.
 * Nothing is printed, no file is touched, no state is kept between calls,
 * and calls on distinct arrays may run concurrently on different threads.
 * Several working values are rounded to single precision at fixed points;
 * the results are reproducible to the last bit.
 *
 * The measurement model in brief
 * ------------------------------
 * For a group g of k items, with C(u) item u's covariance with the group's
 * unit-weighted composite (the sum of row u over the group's items) and V
 * the composite's variance (the sum of the group's whole block):
 *   alpha  m = (V - sum of the group's diagonal) / (k (k - 1)) is the mean
 *          off-diagonal covariance, and alpha = k m / (1 + (k - 1) m),
 *          the Spearman-Brown form; 1 for a single item.
 *   one communality iteration  (for groups with alpha > 0): each item's
 *          diagonal becomes h(u) = C(u)^2 / V, its covariance moves by the
 *          change of its diagonal, C(u) += h(u) - old diagonal, and V
 *          becomes the sum of the new C(u).
 *   omega  with the standardised loadings x(u) = C(u) / sqrt(V), the
 *          correlations of the items with their composite,
 *          omega = (sum x)^2 / ((sum x)^2 + sum (1 - x^2)).
 * An iterated communality can exceed 1 (an item that dominates a small
 * group); then loadings, composite correlations, residuals and omega can
 * lie outside [-1, 1]. That is the arithmetic's answer, not an error: three
 * items correlated .9, .9 and .1 (the first with the others) give, after
 * ten passes, the first a communality of 3.32 and a loading of 1.87, and
 * the group an omega of 1.13.
 */
#ifndef VORLAN_H
#define VORLAN_H

#include <stdint.h>

/* The version of this header and of the library it comes with, and one
 * number that grows with every release, for #if tests. */
#define VORLAN_VERSION_MAJOR 0
#define VORLAN_VERSION_MINOR 1
#define VORLAN_VERSION_PATCH 0
#define VORLAN_VERSION \
    (VORLAN_VERSION_MAJOR * 10000 + VORLAN_VERSION_MINOR * 100 + VORLAN_VERSION_PATCH)

/* On Windows the export table comes from the module definition file. */
#if defined(VORLAN_BUILDING) && !defined(_WIN32)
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
 *        Both triangles of that item block are read (a composite sums
 *        whole item rows), so it must be symmetric: fill both.
 *        Rows and columns NI+1..N (one per group) are ignored on entry.
 *        On exit, the item off-diagonal entries are unchanged; an item's
 *        diagonal holds its last communality if its group was iterated;
 *        R(u, NI+g) = R(NI+g, u) is item u's covariance with composite g
 *        divided by the composite's standard deviation; the composite
 *        block holds the composite correlations (diagonal close to 1).
 * IND    INTEGER array (NF, 2), in. IND(g, 1) and IND(g, 2) are the first
 *        and last item of group g. 1 <= IND(g,1) and IND(g,2) <= NI.
 *        Groups may overlap, be unordered, or be empty (last < first).
 *        Column-major like a matrix: all NF firsts, then all NF lasts, not
 *        pairs. Items 1-4 and 5-9 are {1, 5, 4, 9} in C, not {1, 4, 5, 9}.
 * NI     INTEGER, in. Number of items, NI >= 1.
 * NF     INTEGER, in. Number of groups, NF >= 0; with NF = 0 nothing is
 *        written.
 * NITER  INTEGER, in. Number of communality iterations; 0 or less means
 *        none. With NITER = 0 every OMEGA is set to 1, a placeholder rather
 *        than an omega; a negative NITER iterates nothing and computes
 *        OMEGA from the diagonal as given.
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
 *        ascending order: IND(1,2) >= 1, IND(g,2) > IND(g-1,2), and the
 *        last group must reach the last item, IND(NF,2) >= NI. Each item
 *        belongs to the group whose run it is in; with MIMM_'s own bound
 *        IND(g,2) <= NI this means IND(NF,2) = NI. If the last group ended
 *        before NI, the remaining items would go to a group NF + 1 that
 *        does not exist, and IND and R would be read past their ends.
 * NI     INTEGER, in. Number of items, NI >= 1.
 * NF     INTEGER, in. Number of groups, NF >= 1.
 *
 * Takes a scratch vector of NI integers from the heap; if the heap refuses,
 * the same result is computed without it.
 */
VORLAN_API void resid_(double* r, const int32_t* ind, const int32_t* ni, const int32_t* nf);

/*
 * ORDR_  chained order of the variables.
 *
 * Starts from IFIRST, or from the variable with the largest sum of squared
 * entries along its row, and then repeatedly appends the not yet placed
 * variable whose absolute entry in the row of the last placed variable is
 * largest. The running maxima are single precision and each candidate is
 * compared in double with the widened maximum, strictly: among equal
 * absolute values the last wins when rounding to single lowers the value
 * (0.7) and the first wins otherwise (0.1); the earliest row wins a tie of
 * row sums. When nothing beats 0 (every row sum, or every remaining entry,
 * is 0 or NaN) the lowest-numbered unplaced variable is taken, so for
 * N >= 1 ORD is always a permutation of 1..N.
 *
 * R      DOUBLE array of order N, in. Read along rows; need not be
 *        symmetric.
 * ORD    INTEGER array (N), out. The variables in the chained order.
 * N      INTEGER, in. Order of R; any N >= 1. With N < 1 nothing is read
 *        or written, IFIRST included.
 * IFIRST INTEGER, in/out. 0 asks for the variable with the largest row sum
 *        of squares, which is written back; 1 <= IFIRST <= N names the
 *        first variable and is left unchanged. On exit IFIRST = ORD(1).
 *        It must be writable: the address of a variable, never of a
 *        constant (a Fortran literal constant, a const object in C).
 *
 * Takes no heap memory.
 */
VORLAN_API void ordr_(const double* r, int32_t* ord, const int32_t* n, int32_t* ifirst);

/*
 * RRDR_  rearranges a symmetric matrix by an order vector.
 *
 * The leading NORD x NORD block becomes the matrix of the variables
 * ORD(1..NORD) in that order: entry (i, j) is the input entry of variables
 * ORD(i) and ORD(j), taken from the upper triangle, or the diagonal when
 * they are the same variable. Repeats are allowed.
 *
 * R      DOUBLE array of order N, in/out. On entry only the upper triangle
 *        and the diagonal are read. On exit the leading NORD x NORD block
 *        is symmetric and rearranged; every entry outside it keeps its
 *        input value.
 * ORD    INTEGER array (NORD), in. 1 <= ORD(p) <= N.
 * NORD   INTEGER, in. NORD <= N; with NORD <= 0 nothing changes.
 * N      INTEGER, in. Order of R, N >= 0.
 *
 * Takes a scratch vector of N doubles from the heap; if the heap refuses,
 * the same result is computed without it.
 */
VORLAN_API void rrdr_(double* r, const int32_t* ord, const int32_t* nord, const int32_t* n);

/*
 * RFLT_  reflects (reverses the sign of) listed variables.
 *
 * For each listed variable v in turn, the sign bit of every entry of
 * column v off the diagonal is flipped and row v is overwritten with the
 * flipped column; R(v, v) is not touched. The flip is a sign-bit
 * inversion: 0 becomes -0 and a NaN keeps its payload. Listing a variable
 * twice restores a symmetric matrix.
 *
 * R      DOUBLE array of order N, in/out.
 * LIST   INTEGER array (NLIST), in. 1 <= LIST(m) <= N; repeats allowed.
 * NLIST  INTEGER, in. With NLIST <= 0 nothing changes.
 * N      INTEGER, in. Order of R; with N <= 0 nothing changes.
 *
 * Takes no heap memory.
 */
VORLAN_API void rflt_(double* r, const int32_t* list, const int32_t* nlist, const int32_t* n);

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
 * SPARE  any pointer, never read or written; may be null. It only holds
 *        the second place of the calling sequence, so that hosts written
 *        for that sequence call PROP_ unchanged; pass NULL, or from
 *        Fortran and R any variable.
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
