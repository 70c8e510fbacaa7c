#' Reliability of item scales: the whole item analysis from scores or a matrix
#'
#' Analyses scales of items, from the item scores or from their correlation
#' or covariance matrix: for every scale its raw and standardised alpha and
#' its omega, for every item its statistics within its scale, and the
#' multiple-group model of all scales together (loadings, communalities,
#' composite correlations, residual correlations). Every figure and every
#' check is the analysis core's, the same as the `vorlan` command's and the
#' Python package's.
#'
#' @section Keys:
#' `keys` says which items make up each scale, in any of the forms psych
#' users write:
#' * a named list of item names, a leading `-` marking a reverse-keyed item,
#'   as `psych::bfi.keys`: `list(A = c("-A1", "A2"), C = c("C1", "-C4"))`;
#' * a keys matrix, one row per item and one column per scale, holding 1,
#'   -1 (reverse-keyed) and 0, as `psych::make.keys()` makes it; rows are
#'   matched to the items by their names, or by position when they have none;
#' * a list of item numbers, negative for a reverse-keyed item (`list(1:5,
#'   c(-6, 7:10))`), or of numbers with `reverse =` naming the
#'   reverse-keyed items by number or name;
#' * psych's keys vector of one scale, a numeric vector of only 1, -1
#'   (reverse-keyed) and 0 (not in the scale), one entry per item or named
#'   by the items: `c(-1, 1, 1, 0, 1)`;
#' * a vector giving each item's scale (`NA` for an item in none); the
#'   scales are then a factor's levels, the distinct numbers in increasing
#'   order, or the distinct strings in their order of first appearance.
#'   `reverse =` marks reverse-keyed items here too.
#' * one string, the groups in the command's syntax: `"spatial=1-4,verbal=5-9"`;
#' * `NULL`: one scale of all the items.
#'
#' The list forms may mix names and numbers in a list (`list(a = list("A1",
#' 7))`). Whether the items exist, are listed twice, or share a scale is
#' the analysis core's to say, with its errors. An item in no scale takes
#' no part in the model. A reverse-keyed item is
#' reflected (its scores, or its row and column of the matrix, negated)
#' before anything is computed, so every result describes it as keyed.
#'
#' @section Formulas:
#' For a scale of \eqn{k} items with covariance matrix \eqn{C} (item
#' variances \eqn{\sigma_i^2}, total variance \eqn{\sigma_X^2 = \sum_{ij}
#' C_{ij}}) and correlation matrix \eqn{R}:
#' * raw alpha, from the covariances (scores or a covariance matrix):
#'   \deqn{\alpha_{raw} = \frac{k}{k-1}\left(1 - \frac{\sum_i \sigma_i^2}{\sigma_X^2}\right)}{alpha_raw = k/(k-1) (1 - sum(var_i) / var_total)}
#' * standardised alpha, from the mean off-diagonal correlation
#'   \eqn{\bar r} (the Spearman-Brown form):
#'   \deqn{\alpha = \frac{k \bar r}{1 + (k - 1) \bar r}}{alpha = k rbar / (1 + (k - 1) rbar)}
#'   A covariance matrix is turned into correlations first, so `alpha` is
#'   always that of the correlations (psych's `std.alpha`).
#' * omega, from the loadings \eqn{\lambda_i} of the items on their scale's
#'   composite in the multiple-group model:
#'   \deqn{\omega = \frac{(\sum_i \lambda_i)^2}{(\sum_i \lambda_i)^2 + \sum_i (1 - \lambda_i^2)}}{omega = (sum l)^2 / ((sum l)^2 + sum(1 - l^2))}
#'
#' @section The multiple-group method:
#' Each scale's items are summed with unit weights into a composite; the
#' loading of an item on a composite is its correlation with it, and the
#' composite correlations are the correlations of these sums. With `niter`
#' communality iterations, each scale whose alpha is positive has its
#' items' unit diagonal replaced by their communalities (the squared
#' loading on their own composite), re-estimated `niter` times, before the
#' composites are standardised: loadings, omegas and the model's composite
#' correlations are then those of the common parts of the items
#' (`composites`), while `composites_observed` keeps the correlations of
#' the plain unit-weighted sums (no iteration). With `niter = 0` the
#' diagonal stays as given and omega is computed from the loadings on the
#' plain sums. The residual correlations are each item correlation minus
#' the one the model implies: the two items' loadings on their own
#' composites times the correlation of those composites.
#'
#' @references Guttman, L. (1952). Multiple group methods for common-factor
#'   analysis: their basis, computation, and interpretation.
#'   *Psychometrika* 17, 209-222.
#'
#'   Gorsuch, R. L. (1983). *Factor Analysis*, 2nd ed., chapter 4
#'   (diagonal and multiple-group analysis). Erlbaum.
#'
#'   Cronbach, L. J. (1951). Coefficient alpha and the internal structure
#'   of tests. *Psychometrika* 16, 297-334.
#'
#'   McDonald, R. P. (1999). *Test Theory: A Unified Treatment*. Erlbaum.
#'
#' @param x item scores, as a data frame (tibble and data.table too) or a
#'   matrix, one row per respondent, `NA` for a missing score; a square
#'   correlation or covariance matrix of the items; or the path of a CSV
#'   file. Data frames and matrices are handed to the core as they are,
#'   column by column with each column's kind (numbers, whole numbers,
#'   logicals, text, factors with their levels, dates and date-times), and
#'   read by the rules of a file: identifier, text, date, constant and
#'   unanswered columns in no scale are left out with a note (`fit$notes`,
#'   `fit$input$left_out`), and whether the table holds scores or a matrix
#'   is the core's to decide unless `input` says.
#' @param keys the scales; see the section Keys.
#' @param missing `NULL`, or numbers that stand for a missing score
#'   (`c(-9, 99)`), besides `NA`. Without it, a value that looks like such
#'   a code gives a warning.
#' @param n for a correlation or covariance matrix, the number of
#'   respondents behind it (1 or more), for the confidence intervals;
#'   `NULL` if unknown. Item scores count their own respondents: `n` given
#'   with them is not used, with a warning.
#' @param niter the number of communality iterations of the model, a whole
#'   number 0 or more, up to the core's cap (the rule on iterations).
#' @param threads `NULL` to compute the correlations of scores on every
#'   core, or the number of threads to use, 0 to 1024 (0 as `NULL`; more
#'   than the machine's cores are taken as every core); the results are the
#'   same to the last bit whatever the number.
#' @param recode `NULL`, or the scores of text answers and factor levels:
#'   a named numeric vector (`c(never = 1, sometimes = 2, often = 3)`), or
#'   text in the command's syntax (`"never=1,sometimes=2,often=3"`).
#' @param reverse `NULL`, or items (numbers or names) that are
#'   reverse-keyed wherever `keys` lists them.
#' @param input `NULL` (the core decides), `"scores"` or `"cor"`: whether
#'   `x` holds item scores or a correlation or covariance matrix.
#' @param items,exclude `NULL`, or the columns to read as items, or to leave
#'   out: names, or numbers counted from 1.
#' @param na `NULL`, or the texts that mean a missing answer in a file or in
#'   text columns (by default `NA`, `N/A`, `.`, ... as the core lists them).
#' @param skip_rows `NULL`, or the lines of a CSV file to pass over before
#'   its header.
#' @param scores `TRUE` for each respondent's scale scores (item scores
#'   only), in the fit's `scores` and from [scores()].
#' @param correlation `NULL` or `"pearson"` for the Pearson correlations of
#'   item scores; `"polychoric"` (ordinal items of 2 to 10 categories) or
#'   `"tetrachoric"` (items of two) for ordinal alpha and omega: every
#'   figure then comes from that matrix, and there is no `raw_alpha` nor any
#'   figure of the raw scores.
#' @param correct with `correlation`: `NULL` or a number from 0 to 1 added to
#'   each empty cell of a pair's table (as psych's `correct`; default 0).
#' @param smooth with `correlation`: `TRUE` replaces a matrix that is not
#'   positive definite by the nearest one (the eigenvalue fix).
#' @param long `NULL`, or the long form: the names of the columns of the
#'   person, the item and the score (`c("person", "item", "score")`) of data
#'   with one row per answer, in any order; an absent row is a missing
#'   answer, and a person and item given twice an error naming both rows.
#' @param bootstrap `NULL` (none), or the number of resamples of the
#'   respondents (item scores only) for each scale's bootstrap intervals of
#'   alpha, raw alpha, omega_total, omega, G6, lambda 2 and the average
#'   correlation (BCa, with the percentile interval beside it), in the fit's
#'   `intervals` and printed beside each coefficient.
#' @param seed with `bootstrap`: the resamples' seed, a whole number
#'   (default 1). The same seed gives the same intervals to the last bit at
#'   any number of threads and on every platform; another seed, other
#'   resamples.
#' @param level with `bootstrap`: the intervals' level, strictly between 0
#'   and 1 (default 0.95).
#' @return An object of class `vorlan_reliability`, a list with
#'   \item{scales}{one row per scale: its `name`, number of `items`,
#'     `alpha`, `raw_alpha` and `omega`, then the item analysis: `g6`,
#'     `average_r`, `median_r`, `signal_noise`, `lambda2`, `var_r`,
#'     `omega_total` and `coefficient_h` (of the one-factor model),
#'     `alpha_se`, the respondents `n` and the scale score's `mean` and `sd`
#'     (item scores), Feldt's 95% interval `alpha_lower`, `alpha_upper` (of
#'     raw alpha where there is one, else of alpha; as in `intervals`), and
#'     the one-factor model's fit `chisq`, `df`, `cfi`, `rmsea`, `srmr`. `NA`
#'     where a figure does not apply.}
#'   \item{items}{one row per item in a scale: its `item` name, `scale`,
#'     whether it is `reversed`, for scores its count of answers `n`,
#'     `missing` answers, `mean`, `sd`, least (`min`) and largest (`max`)
#'     score, then its correlation with its scale's total (`raw_r`, and
#'     `std_r` of the standardised items, `r_cor` corrected for the item's
#'     overlap), with the total of the others (`r_drop`); the scale's
#'     figures without it (`alpha_if_deleted`, `std_alpha_if_deleted`,
#'     `g6_if_deleted`, `average_r_if_deleted`, `signal_noise_if_deleted`,
#'     `alpha_se_if_deleted`, `var_r_if_deleted`, `median_r_if_deleted`,
#'     `lambda2_if_deleted`, `omega_total_if_deleted`); its loading and
#'     unique variance in the one-factor model (`loading_1f`, `unique_1f`)
#'     and its `communality` in the multiple-group model.}
#'   \item{alpha, raw_alpha, omega}{per scale, as named vectors.}
#'   \item{intervals}{a data frame, one row per scale and coefficient that
#'     has an interval: `scale`, `coefficient` (`"alpha"`, `"raw_alpha"`,
#'     `"omega_total"`, `"omega"`, `"g6"`, `"lambda2"` or `"average_r"`),
#'     `lower`, `upper`, `method` (`"feldt"`; with `bootstrap`, `"bca"`, or
#'     `"percentile"` where BCa has none), `level`, and the bootstrap's
#'     percentile interval `percentile_lower`, `percentile_upper` (`NA` for
#'     Feldt's). Without `bootstrap`, Feldt's interval of the alpha it is of,
#'     where the number of respondents is known; no rows when there is none.}
#'   \item{bootstrap}{with `bootstrap`, the resampling: `resamples`, `seed`
#'     and `level` (the defaults filled in); `NULL` otherwise.}
#'   \item{response_freq}{for item scores, a list with one element per
#'     scale, as psych's `alpha()$response.freq`: a matrix of the scale's
#'     items x its scores and `miss`, the share of each score among the
#'     item's answers (as given, before any reverse keying) and the share of
#'     the scale's respondents without an answer. As psych counts, only
#'     the items whose scores span at most 10 have a row, and a scale has
#'     `NULL` when none does or they hold more than ten distinct scores.
#'     `NULL` for a matrix.}
#'   \item{loadings}{items x scales: each item's correlation with each
#'     composite.}
#'   \item{communalities}{per item, the diagonal the model ends with.}
#'   \item{composites}{scales x scales: the model's composite correlations
#'     after the iterations, each composite's variance taken from its items'
#'     communalities in place of their unit diagonal; 1 on the diagonal.
#'     With `niter = 0`, the same as `composites_observed`.}
#'   \item{composites_observed}{scales x scales: the correlations of the
#'     unit-weighted sums.}
#'   \item{residuals}{items x items: the residual correlations.}
#'   \item{matrix}{items x items: the item correlations as the model was
#'     given them, scale by scale, reverse-keyed items reflected (for item
#'     scores, their standardised pairwise covariances); what [plot()] draws,
#'     and what `psych::cor.plot()` and the like take.}
#'   \item{ungrouped}{the names of the items in no scale, which take no part
#'     in the model (empty when every item is in a scale).}
#'   \item{order}{the items in chained order (see [chain_order()]), named,
#'     with their positions among all the items read.}
#'   \item{niter}{the number of communality iterations asked for.}
#'   \item{warnings}{what looked wrong, also signalled as R warnings of
#'     class `vorlan_warning`.}
#'   \item{notes}{what the core left out or took for something else: columns
#'     left out, items in no scale, figures a scale cannot have.}
#'   \item{input}{what was read: its kind, items, respondents and the
#'     columns left out (`left_out`).}
#'   \item{scores}{with `scores = TRUE`, respondents x scales: each
#'     respondent's mean score over the scale's items they answered (a
#'     reverse-keyed score `x` as `lo + hi - x` over the scale's range of
#'     answers), `NA` for none; row names those of `x`. As psych's
#'     `scoreItems(keys, x, impute = "none")$scores`.}
#' @seealso [print.vorlan_reliability()] and the other methods;
#'   `vignette("vorlan")`.
#' @examples
#' fit <- reliability(harman24, harman24_groups, n = 145)
#' fit
#' summary(fit)
#' head(as.data.frame(fit, "items"))
#' plot(fit)
#'
#' # From scores: the three ability tests of satact, with bootstrap intervals.
#' fit <- reliability(satact, list(ability = c("ACT", "SATV", "SATQ")), bootstrap = 200, seed = 7)
#' fit
#' fit$intervals[, 1:5]
#'
#' # Response frequencies, as psych's.
#' reliability(satact, list(background = c("gender", "education")))$response_freq
#'
#' # Ordinal items: the polychoric correlations of gender and education.
#' reliability(satact, list(background = c("gender", "education")), items = c("gender", "education"),
#'             correlation = "polychoric")
#' @export
reliability <- function(x, keys = NULL, missing = NULL, n = NULL, niter = 10, threads = NULL,
                        recode = NULL, reverse = NULL, input = NULL, items = NULL, exclude = NULL,
                        na = NULL, skip_rows = NULL, scores = FALSE, correlation = NULL, correct = NULL,
                        smooth = NULL, long = NULL, bootstrap = NULL, seed = NULL, level = NULL) {
  if (!isTRUE(scores) && !isFALSE(scores)) abort("scores must be TRUE or FALSE, not ", describe(scores))
  opts <- intake_options(input, missing, na, items, exclude, skip_rows, recode, n, threads,
                         correlation, correct, smooth, long)
  # A file too large to keep has its scale scores formed as it is read: its
  # keys go with it, when they are names (or the command's text).
  if (is.character(x) && length(x) == 1L && is.null(dim(x)) && is.null(reverse)) {
    if (is.character(keys) && length(keys) == 1L && is.null(dim(keys))) opts$groups <- keys
    else if (is.list(keys) && !is.data.frame(keys) && length(keys) && !is.null(names(keys)) &&
             all(nzchar(names(keys))) && all(vapply(keys, is.character, NA)))
      opts$groups <- lapply(keys, I)
  }
  fit <- fit_model(core_input(x, opts), keys, reverse, niter, threads, c(groups = "keys"), cols = column_names(x),
                   scores = scores, resampling = list(bootstrap = bootstrap, seed = seed, level = level))
  if (!is.null(fit$scores) && !is.null(dim(x)) && !is.null(rownames(x)) && nrow(fit$scores) == nrow(x))
    rownames(fit$scores) <- rownames(x)
  fit
}

#' Each respondent's scale scores
#'
#' @param fit a fit of [reliability()] made with `scores = TRUE`.
#' @return A numeric matrix, respondents x scales: each respondent's mean
#'   score over the scale's items they answered, a reverse-keyed score `x`
#'   counted as `lo + hi - x` with `lo` and `hi` the smallest and largest
#'   answer to any of the scale's items; `NA` for a respondent who answered
#'   none. Row names are those of the data. The same as psych's
#'   `scoreItems(keys, x, impute = "none")$scores`.
#' @examples
#' fit <- reliability(satact, list(ability = c("ACT", "SATV", "SATQ")), scores = TRUE)
#' head(scores(fit))
#' @export
scores <- function(fit) {
  if (!inherits(fit, "vorlan_reliability")) abort("fit must be a fit of reliability(), not ", describe(fit))
  if (is.null(fit$scores))
    abort("fit has no scale scores: fit the item scores with reliability(..., scores = TRUE)")
  fit$scores
}

# The names of the columns of X as given (a data frame's, a matrix's), which
# numbered keys count: psych's keys number the data's columns, not the items
# the core keeps of them. NULL for a path or unnamed columns.
column_names <- function(x) {
  if (!is.data.frame(x) && !is.matrix(x)) return(NULL)
  cols <- colnames(x)
  if (is.null(cols) || anyNA(cols) || !all(nzchar(cols))) NULL else cols
}

# Runs the core's report on INPUT with the groups of KEYS and builds the
# fitted object from what it returns.
fit_model <- function(input, keys, reverse, niter, threads, args, what = "keys", data = "x", cols = NULL,
                      scores = FALSE, resampling = list()) {
  info <- input_info(input)
  groups <- keys_to_groups(keys, as.character(info$items), length(info$items), what, data, cols)
  text <- is.character(groups)
  # Every group given as structure is named here, as the core would name
  # it, so that the names need not be read back from the result's JSON;
  # groups given as text are named by the core.
  if (!text) for (g in seq_along(groups)) if (!nzchar(groups[[g]]$name)) groups[[g]]$name <- paste0("G", g)
  opts <- list(groups = if (text) groups else groups_json(groups), reverse = reverse_json(reverse, cols),
               niter = niter, threads = threads)
  if (scores && identical(info$kind, "scores")) opts$scores <- TRUE
  # The bootstrap's options go to the core as given: it checks them.
  opts[names(resampling)] <- resampling
  arrays <- c("intervals", "intervals_percentile", "interval_methods", "alpha", "raw_alpha", "omega", "size", "loadings", "communality", "model_items",
              "model_groups", "reversed", "ungrouped", "composites", "composites_observed",
              "residuals", "matrix", "order", "alpha_ci", "fit", scale_arrays, item_arrays, score_arrays,
              if (isTRUE(opts$scores)) "scores")
  # The JSON is read for the names of groups given as text, and for item
  # scores for what only it holds (the response frequencies, the
  # bootstrap's seed); its large matrices are not.
  out <- core_run(input, "report", opts, unname(arrays), args, json = text || identical(info$kind, "scores"))
  gnames <- if (text) vapply(out$json$groups, function(g) g$name, "") else vapply(groups, function(g) g$name, "")
  fit <- as_fit(out, info, gnames, niter)
  core_warn(out$warnings)
  fit
}

# The item analysis per group, under the names of the fit's scale table.
scale_arrays <- c(g6 = "g6", average_r = "average_r", median_r = "median_r", signal_noise = "signal_noise",
                  lambda2 = "lambda2", var_r = "var_r", omega_total = "omega_total", coefficient_h = "coefficient_h",
                  alpha_se = "alpha_se", n = "group_n", mean = "group_mean", sd = "group_sd")
# The item analysis per grouped item, and per input item for scores, under
# the names of the columns of the fit's item table.
item_arrays <- c(raw_r = "raw_r", std_r = "std_r", r_drop = "r_drop", alpha_if_deleted = "alpha_if_deleted",
                 std_alpha_if_deleted = "std_alpha_if_deleted",
                 r_cor = "r_cor", g6_if_deleted = "g6_if_deleted",
                 average_r_if_deleted = "average_r_if_deleted",
                 signal_noise_if_deleted = "signal_noise_if_deleted",
                 alpha_se_if_deleted = "alpha_se_if_deleted", var_r_if_deleted = "var_r_if_deleted",
                 median_r_if_deleted = "median_r_if_deleted", lambda2_if_deleted = "lambda2_if_deleted",
                 omega_total_if_deleted = "omega_total_if_deleted", loading_1f = "loading_1f",
                 unique_1f = "unique_1f")
fit_columns <- c("chisq", "df", "cfi", "rmsea", "srmr")
score_arrays <- c(n = "item_n", missing = "item_missing", mean = "item_mean", sd = "item_sd",
                  min = "item_min", max = "item_max")

# The coefficients of the core's interval arrays, in their order (two
# columns each in `intervals`, one in `interval_methods`), and the names of
# the methods by their codes 1, 2, 3 (0: no interval).
interval_coefficients <- c("alpha", "raw_alpha", "omega_total", "omega", "g6", "lambda2", "average_r")
interval_methods <- c("feldt", "bca", "percentile")

# One row per scale and coefficient that has an interval, from the core's
# arrays A: Feldt's (always 95%) or the bootstrap's at LEVEL.
interval_table <- function(a, gnames, level) {
  codes <- if (is.null(a$interval_methods)) matrix(0, length(gnames), 0L) else a$interval_methods
  rows <- which(!is.na(codes) & codes > 0, arr.ind = TRUE)
  rows <- rows[order(rows[, 1L], rows[, 2L]), , drop = FALSE]
  g <- rows[, 1L]
  k <- rows[, 2L]
  method <- interval_methods[codes[rows]]
  boot <- method != "feldt"
  ends <- function(m, side) if (is.null(m)) rep(NA_real_, length(g)) else m[cbind(g, 2L * k - side)]
  out <- data.frame(scale = gnames[g], coefficient = interval_coefficients[k],
                    lower = ends(a$intervals, 1L), upper = ends(a$intervals, 0L), method = method,
                    level = ifelse(boot, if (is.null(level)) NA_real_ else level, 0.95),
                    percentile_lower = ifelse(boot, ends(a$intervals_percentile, 1L), NA_real_),
                    percentile_upper = ifelse(boot, ends(a$intervals_percentile, 0L), NA_real_),
                    stringsAsFactors = FALSE)
  for (e in c("lower", "upper", "percentile_lower", "percentile_upper")) out[[e]][is.nan(out[[e]])] <- NA
  out
}

# Each scale's response frequencies from the result's JSON: its counted
# items x (their scores, then miss), the share of each score among the
# item's answers and the share of the scale's respondents without one;
# NULL for a scale without them.
response_table <- function(group) {
  counted <- Filter(function(i) is.list(i$response_freq), group$item_analysis)
  if (!length(counted)) return(NULL)
  m <- do.call(rbind, lapply(counted, function(i) c(i$response_freq$proportions, i$response_freq$missing)))
  dimnames(m) <- list(vapply(counted, function(i) i$item, ""),
                      c(as.character(counted[[1L]]$response_freq$values), "miss"))
  m
}

groups_json <- function(groups) {
  lapply(groups, function(g) {
    list(name = g$name, items = g$items, reversed = I(as.logical(g$reversed)))
  })
}

# The fitted object: the core's arrays under R's names, the grouped items
# named, in group order as the core gives them.
as_fit <- function(out, info, gnames, niter) {
  a <- out$arrays
  all_items <- as.character(info$items)
  inames <- all_items[as.integer(a$model_items)]
  named <- function(v, n) if (is.null(v)) NULL else stats::setNames(as.vector(v), n)
  # The item analysis has no figure where it does not apply (raw alpha of
  # correlations, say): the core's NaN there is R's NA.
  na <- function(v) {
    v <- as.vector(v)
    v[is.nan(v)] <- NA
    v
  }
  dims <- function(m, rn, cn = rn) {
    if (is.null(m)) return(NULL)
    dimnames(m) <- list(rn, cn)
    m
  }
  scales <- data.frame(name = gnames, items = as.vector(a$size), alpha = na(a$alpha),
                       raw_alpha = na(a$raw_alpha), omega = na(a$omega), stringsAsFactors = FALSE)
  for (k in names(scale_arrays)) if (!is.null(a[[scale_arrays[[k]]]])) scales[[k]] <- na(a[[scale_arrays[[k]]]])
  if (!is.null(a$alpha_ci)) {
    scales$alpha_lower <- na(a$alpha_ci[, 1])
    scales$alpha_upper <- na(a$alpha_ci[, 2])
  }
  # The one-factor model's fit, one column each, named as the JSON's fit.
  if (!is.null(a$fit))
    for (j in seq_along(fit_columns)) scales[[fit_columns[j]]] <- na(a$fit[, j])
  items <- data.frame(item = inames, scale = gnames[as.integer(a$model_groups)],
                      reversed = as.logical(a$reversed), stringsAsFactors = FALSE)
  at <- as.integer(a$model_items)
  for (k in names(score_arrays)) if (!is.null(a[[score_arrays[[k]]]])) items[[k]] <- na(a[[score_arrays[[k]]]])[at]
  for (k in names(item_arrays)) if (!is.null(a[[item_arrays[[k]]]])) items[[k]] <- na(a[[item_arrays[[k]]]])
  items$communality <- as.vector(a$communality)
  boot <- out$json$bootstrap
  resampled <- is.list(boot)
  structure(list(
    scales = scales, items = items,
    alpha = named(na(a$alpha), gnames), raw_alpha = named(na(a$raw_alpha), gnames),
    omega = named(na(a$omega), gnames),
    intervals = interval_table(a, gnames, if (resampled) boot$level),
    bootstrap = if (resampled) boot[c("resamples", "seed", "level")],
    response_freq = if (identical(info$kind, "scores") && !is.null(out$json$groups)) {
      stats::setNames(lapply(out$json$groups, response_table), gnames)
    },
    loadings = dims(a$loadings, inames, gnames),
    communalities = named(a$communality, inames),
    composites = dims(a$composites, gnames),
    composites_observed = dims(a$composites_observed, gnames),
    residuals = dims(a$residuals, inames),
    matrix = dims(a$matrix, inames),
    ungrouped = all_items[as.integer(a$ungrouped)],
    order = if (is.null(a$order)) NULL else stats::setNames(as.integer(a$order), all_items[a$order]),
    niter = niter, warnings = out$warnings, notes = out$notes,
    input = info[intersect(c("source", "kind", "items", "respondents", "smallest_pairwise_count", "correlation",
                             "left_out"),
                           names(info))],
    scores = if (is.null(a$scores)) NULL else {
      m <- a$scores
      m[is.nan(m)] <- NA
      dimnames(m) <- list(NULL, gnames)
      m
    }),
    class = "vorlan_reliability")
}
