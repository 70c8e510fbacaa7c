#' Pairwise correlations of item scores
#'
#' The Pearson correlations of the items (or, with `correlation =
#' "polychoric"` or `"tetrachoric"`, those), each pair over the respondents
#' who answered both, as the analysis core computes them for the chained
#' order and the heat map (the matrix of [reliability()]'s model differs a
#' little where answers are missing: see the core's rules on scores).
#'
#' @param x item scores, as [reliability()] reads them: a data frame or a
#'   matrix (one row per respondent), or the path of a CSV file.
#' @param ... how `x` is read, as in [reliability()]: `input`, `missing`,
#'   `na`, `items`, `exclude`, `skip_rows`, `recode`, `threads`,
#'   `correlation`, `correct`, `smooth`, `long`.
#' @return The items x items correlation matrix, with the items' names.
#' @examples
#' round(correlate(satact[4:6]), 3)
#' @export
correlate <- function(x, ...) {
  opts <- do.call(intake_options, list(...))
  input <- core_input(x, opts)
  out <- core_run(input, "correlate", list(threads = opts$threads), "matrix", c(r = "x", scores = "x"))
  core_warn(out$warnings)
  names <- as.character(input_info(input)$items)
  x <- out$arrays$matrix
  dimnames(x) <- list(names, names)
  x
}
