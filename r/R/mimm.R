#' Multiple-group model of a correlation matrix
#'
#' The model of [reliability()] from a correlation or covariance matrix
#' alone, with the arguments this function has always taken: for every
#' group its alpha and omega, the loadings of every item on every
#' composite, the composite correlations and the residual correlations.
#' `mimm(r, groups, niter)` is `reliability(r, groups, niter = niter)`; see
#' there for the forms of `groups` (psych's scoring keys), the formulas and
#' the method.
#'
#' @param r a square, symmetric numeric matrix of item correlations or
#'   covariances, with finite entries, whose dimnames name the items; or
#'   anything else [reliability()] reads: item scores, or a CSV file's path.
#' @param groups the groups of items, in any form `keys` of
#'   [reliability()] takes.
#' @param niter the number of communality iterations, a whole number 0 or
#'   more.
#' @param n for a correlation or covariance matrix, the number of
#'   respondents behind it (1 or more), for the confidence intervals;
#'   `NULL` if unknown.
#' @param ... how `r` is read, as in [reliability()]: `input`, `missing`,
#'   `na`, `items`, `exclude`, `skip_rows`, `recode`, `threads`,
#'   `correlation`, `correct`, `smooth`, `long`.
#' @return An object of class `vorlan_reliability`; see [reliability()].
#' @examples
#' fit <- mimm(harman24, harman24_groups)
#' fit$omega
#' round(fit$loadings[1:6, ], 2)
#' # The same groups given item by item, two tests left out of the model.
#' g <- rep(names(harman24_groups), lengths(harman24_groups))
#' g[c(3, 11)] <- NA
#' mimm(harman24, g)$alpha
#' @export
mimm <- function(r, groups, niter = 10, n = NULL, ...) {
  opts <- do.call(intake_options, list(n = n, ...))
  fit_model(core_input(r, opts, "r"), groups, NULL, niter, opts$threads, character(), "groups", "r")
}
