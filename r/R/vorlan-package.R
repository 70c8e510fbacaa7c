#' vorlan: reliability and item analysis of scales by the multiple-group method
#'
#' [reliability()] analyses scales of items from their scores or from their
#' correlation or covariance matrix: raw and standardised alpha, omega, the
#' statistics of every item within its scale, and the multiple-group model
#' of all scales together (loadings, communalities, composite and residual
#' correlations). Keys are taken in the forms psych uses. [mimm()] is the
#' model of a matrix alone; [chain_order()], [rearrange()],
#' [reflect_items()] and [proportionality()] arrange matrices and compare
#' profiles. `vignette("vorlan")` walks through an analysis.
#'
#' Every number and every check comes from the compiled analysis core, the
#' same as the `vorlan` command's and the Python package's, to the last bit
#' (each function's help says what its figures are, and `vignette("vorlan")`
#' shows them on the bundled data). A bad
#' argument stops with an error of class `vorlan_error` whose message names
#' the argument and the entry at fault, items counted from 1 or named; a
#' result that looks wrong comes with a warning of class `vorlan_warning`.
#' A square matrix is taken as a correlation matrix when its diagonal is 1
#' and as a covariance matrix otherwise; covariances are turned into
#' correlations before anything else, and give the raw alphas.
#'
#' @keywords internal
#' @useDynLib vorlan, .registration = TRUE, .fixes = "C_"
#' @importFrom stats residuals coef
"_PACKAGE"
