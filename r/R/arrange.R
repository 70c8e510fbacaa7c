#' Chained order of the variables
#'
#' Starts from `first`, or from the variable with the largest sum of squared
#' entries along its row, and then appends, one at a time, the variable not
#' yet placed whose absolute entry in the row of the one placed last is
#' largest. Rearranging `r` by this order ([rearrange()]) puts strongly
#' related variables next to each other.
#'
#' The running maximum is held in single precision, so among equal absolute
#' values the last is taken when rounding to single lowers the value (0.7)
#' and the first otherwise (0.1). When no remaining entry is above 0 the
#' lowest-numbered unplaced variable is taken, so the result is always a
#' permutation. The result depends only on absolute values.
#'
#' @param r a square numeric matrix with finite entries, read along its
#'   rows; it need not be symmetric.
#' @param first `NULL`, or the first variable as an index or a name.
#' @return An integer vector of variable indices in the chained order, named
#'   by the variables when `r` has names.
#' @examples
#' ord <- chain_order(harman24)
#' head(ord)
#' chain_order(harman24, first = "Addition")[1:5]
#' @export
chain_order <- function(r, first = NULL) {
  m <- check_matrix(r, symmetric = FALSE)
  ifirst <- 0L
  if (!is.null(first)) {
    if (length(first) != 1L) abort("first must be one index or one name, or NULL")
    ifirst <- resolve(first, "first", m$n, m$names)
  }
  out <- .C(C_ordr_, m$r, ord = integer(m$n), m$n, as.integer(ifirst))
  ord <- out$ord
  if (!is.null(m$names)) names(ord) <- m$names[ord]
  ord
}

#' Rearrange a symmetric matrix by an order of its variables
#'
#' @param r a square, symmetric numeric matrix with finite entries.
#' @param order the variables, as indices or names, in the order wanted.
#'   It may leave variables out and may list a variable more than once (its
#'   row and column then appear again, and where two copies meet stands its
#'   diagonal entry), but may not be longer than `r` has rows.
#' @return The matrix of the variables `order`, in that order, with
#'   dimnames to match.
#' @examples
#' ord <- chain_order(harman24)
#' round(rearrange(harman24, ord)[1:5, 1:5], 2)
#' rearrange(harman24, c("Addition", "Code", "CountingDots"))
#' @export
rearrange <- function(r, order) {
  m <- check_matrix(r, symmetric = TRUE)
  if (!length(order)) abort("order is empty: give at least one variable")
  idx <- resolve(order, "order", m$n, m$names)
  k <- length(idx)
  if (k > m$n) {
    abort("order lists ", k, " variables but r has only ", m$n,
          " rows: the rearranged matrix cannot be larger than r")
  }
  out <- .C(C_rrdr_, m$r, idx, k, m$n)[[1L]]
  x <- matrix(out, m$n, m$n)[seq_len(k), seq_len(k), drop = FALSE]
  if (!is.null(m$names)) dimnames(x) <- list(m$names[idx], m$names[idx])
  x
}

#' Reflect variables of a symmetric matrix
#'
#' Reverses the sign of every off-diagonal entry in the rows and columns of
#' the listed variables, which turns a correlation matrix into that of the
#' same variables with the listed ones negated. The diagonal is kept; an
#' entry between two listed variables keeps its sign, and a variable listed
#' twice ends as it started. The sign is flipped bit-wise, so a zero becomes
#' a negative zero.
#'
#' @param r a square, symmetric numeric matrix with finite entries.
#' @param variables the variables to reflect, as indices or names; may be
#'   empty.
#' @return The reflected matrix, with the dimnames of `r`.
#' @examples
#' x <- reflect_items(harman24, c("Cubes", "Flags"))
#' round(x[1:4, 1:4], 3)
#' @export
reflect_items <- function(r, variables) {
  m <- check_matrix(r, symmetric = TRUE)
  idx <- if (length(variables)) resolve(variables, "variables", m$n, m$names) else integer(0)
  x <- m$r
  if (length(idx)) x <- matrix(.C(C_rflt_, x, idx, length(idx), m$n)[[1L]], m$n, m$n)
  dimnames(x) <- dimnames(r)
  x
}
