#' Coefficients of proportionality between correlation profiles
#'
#' For each pair of variables, the cosine of the angle between their two
#' rows of `r` (their profiles), raised to `power`. With
#' `leave_pair_out = TRUE` the pair's own entries (the two diagonal entries
#' and the entry between them) are left out of both profiles, so that the
#' coefficient reflects only how the two relate to the other variables.
#'
#' The products and norms are formed in single precision, as the library
#' defines them. The powers 1, 2, -1 and 0.5 give the coefficient, its
#' square, its reciprocal and its square root exactly; other powers follow
#' the C library's `pow()`. A negative coefficient raised to a power that is
#' not a whole number is `NaN`, and so is a coefficient with no entries left
#' (two variables only, with `leave_pair_out = TRUE`).
#'
#' @param r a square, symmetric numeric matrix with finite entries.
#' @param leave_pair_out `TRUE` or `FALSE`: leave each pair's own entries out
#'   of its profiles, or use whole rows.
#' @param power the power, a non-zero multiple of 0.01 (the library takes it
#'   in hundredths).
#' @return A matrix of the order and dimnames of `r` with the powered
#'   coefficients off the diagonal and 1 on it.
#' @examples
#' p <- proportionality(harman24)
#' round(p[1:4, 1:4], 3)
#' round(proportionality(harman24, leave_pair_out = FALSE, power = 2)[1:4, 1:4], 3)
#' @export
proportionality <- function(r, leave_pair_out = TRUE, power = 1) {
  m <- check_matrix(r, symmetric = TRUE)
  mode <- if (check_flag(leave_pair_out, "leave_pair_out")) 0L else 1L
  ipow <- check_power(power)
  x <- .C(C_prop_, m$r, double(1), m$n, mode, ipow)[[1L]]
  x <- matrix(x, m$n, m$n)
  dimnames(x) <- dimnames(r)
  x
}

# The power in hundredths. A power off the 0.01 grid is an error rather
# than a silent rounding; the tolerance only absorbs the representation
# error of decimals such as 0.29, whose product with 100 is not whole.
check_power <- function(power) {
  if (!is.numeric(power) || length(power) != 1L || is.na(power) || !is.finite(power)) {
    abort("power must be one finite number")
  }
  # The range first: a power near the largest double overflows once scaled.
  if (abs(power) > .Machine$integer.max / 100) {
    abort("power = ", format(power), " is too large: at most ", .Machine$integer.max / 100,
          " in absolute value")
  }
  h <- power * 100
  ipow <- round(h)
  if (abs(h - ipow) > 1e-9 * max(1, abs(ipow))) {
    abort("power = ", format(power, digits = 15), " is not a multiple of 0.01")
  }
  if (ipow == 0) abort("power must not be 0")
  as.integer(ipow)
}
