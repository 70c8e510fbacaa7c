#' Coefficients of proportionality between correlation profiles
#'
#' For each pair of variables, the cosine of the angle between their two
#' rows of `r` (their profiles), raised to `power`. With
#' `leave_pair_out = TRUE` the pair's own entries (the two diagonal entries
#' and the entry between them) are left out of both profiles, so that the
#' coefficient reflects only how the two relate to the other variables.
#'
#' Given a matrix of loadings (items x factors, more rows than columns),
#' the coefficients are Tucker's congruences between its columns,
#' \eqn{\phi_{jk} = \sum_i l_{ij} l_{ik} / \sqrt{\sum_i l_{ij}^2 \sum_i
#' l_{ik}^2}}{phi_jk = sum(l_j l_k) / sqrt(sum(l_j^2) sum(l_k^2))}, as
#' `psych::factor.congruence(x, x)` computes them, here to the routine's
#' single precision (about 1e-7), raised to `power`.
#'
#' The products and norms are formed in single precision, as the library
#' defines them. The powers 1, 2, -1 and 0.5 give the coefficient, its
#' square, its reciprocal and its square root exactly; other powers follow
#' the C library's `pow()`. A negative coefficient raised to a power that is
#' not a whole number is `NaN`, and so is a coefficient with no entries left
#' (two variables only, with `leave_pair_out = TRUE`).
#'
#' @param r a square, symmetric numeric matrix with finite entries, or a
#'   matrix of loadings with more rows (items) than columns (factors).
#' @param leave_pair_out `TRUE` or `FALSE`: leave each pair's own entries out
#'   of its profiles, or use whole rows. Not used for loadings.
#' @param power the power, a non-zero multiple of 0.01 (the library takes it
#'   in hundredths).
#' @return A matrix of the order and dimnames of `r` (for loadings: factors
#'   x factors) with the powered coefficients off the diagonal and 1 on it.
#' @examples
#' p <- proportionality(harman24)
#' round(p[1:4, 1:4], 3)
#' round(proportionality(harman24, leave_pair_out = FALSE, power = 2)[1:4, 1:4], 3)
#' # Congruence of the loadings of two scales' composites.
#' fit <- mimm(harman24, harman24_groups)
#' round(proportionality(coef(fit)), 3)
#' @export
proportionality <- function(r, leave_pair_out = TRUE, power = 1) {
  if (is.matrix(r) && is.numeric(r) && nrow(r) > ncol(r)) return(congruence(r, power))
  input <- matrix_input(r)
  if (!is.logical(leave_pair_out) || length(leave_pair_out) != 1L || is.na(leave_pair_out)) {
    abort("leave_pair_out must be TRUE or FALSE")
  }
  prop_matrix(input, !leave_pair_out, power, if (has_names(r)) as.character(input_info(input)$items))
}

prop_matrix <- function(input, whole, power, names) {
  out <- core_run(input, "prop", list(whole = whole, power = power), "matrix")
  core_warn(out$warnings)
  x <- out$arrays$matrix
  if (!is.null(names)) dimnames(x) <- list(names, names)
  x
}

# Tucker's congruences between the columns of the loadings L (n x m): the
# routine's cosines between the first m rows of [I, L'; L, I] with each
# pair's own entries left out, which leaves exactly L's columns as the
# profiles. Loadings beyond 1 in size are scaled into the range of a
# correlation matrix; a cosine does not change with the scale.
congruence <- function(l, power) {
  m <- ncol(l)
  n <- nrow(l)
  big <- max(abs(l[is.finite(l)]), 0)
  if (big > 1) l <- l / big
  a <- diag(m + n)
  a[m + seq_len(n), seq_len(m)] <- l
  a[seq_len(m), m + seq_len(n)] <- t(l)
  x <- prop_matrix(core_input(a, arg = "r"), FALSE, power, NULL)[seq_len(m), seq_len(m), drop = FALSE]
  dimnames(x) <- list(colnames(l), colnames(l))
  x
}
