#' vorlan: item analysis from a correlation matrix
#'
#' The functions [mimm()] (composites of item groups with alpha, omega,
#' loadings and residuals), [chain_order()], [rearrange()], [reflect_items()] and
#' [proportionality()] call the routines of the compiled `vorlan` library,
#' so their numbers are the library's to the last bit. Each checks all its
#' arguments first and stops with an error of class `vorlan_error` that
#' names the argument and the entry at fault; the library itself checks
#' nothing. Indices are 1-based and the dimnames of `r` are kept on every
#' result.
#'
#' Where `r` must be symmetric, its mirrored entries may still differ by
#' rounding (up to 16 units in the last place of the larger, as
#' `cov2cor()` leaves them); the matrix is passed on as given, and each
#' routine reads the triangle it reads. A larger difference is an error.
#'
#' @keywords internal
#' @useDynLib vorlan, .registration = TRUE, .fixes = "C_"
#' @importFrom stats residuals
"_PACKAGE"
