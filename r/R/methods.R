# What an R user does with a fitted object: print it, summarise it, turn
# it into data frames, plot it, take its residuals and its coefficients.

# The columns of the scale table that print shows, in this order, where the
# core gave them.
scale_columns <- c("items", "raw_alpha", "alpha", "95% CI", "omega", "average_r")

shown_columns <- function(tab, wanted) {
  tab[, intersect(wanted, names(tab)), drop = FALSE]
}

describe_input <- function(x) {
  info <- x$input
  n <- info$respondents
  what <- switch(as.character(info$kind), scores = "item scores", covariances = "a covariance matrix",
                 "a correlation matrix")
  paste0(what, if (is.numeric(n) && length(n) == 1L && n > 0) paste0(", ", format(n, big.mark = ","),
                                                                         " respondents"))
}

print_warnings <- function(w) {
  if (!length(w)) return(invisible())
  cat("\nWarnings:\n")
  for (e in w) cat(strwrap(e$message, indent = 2, exdent = 4), sep = "\n")
}

print_notes <- function(notes) {
  if (!length(notes)) return(invisible())
  cat("\nNotes:\n")
  for (e in notes) cat(strwrap(e, indent = 2, exdent = 4), sep = "\n")
}

#' Print, summarise and tabulate a reliability analysis
#'
#' `print()` shows one line per scale (its items, raw and standardised
#' alpha, Feldt's 95% interval of alpha where the number of respondents is
#' known, omega, and the mean inter-item correlation) and the warnings; `summary()` adds the item statistics of every scale;
#' `as.data.frame()` gives the tables as tidy data frames; `residuals()`
#' the residual correlations and `coef()` the loadings.
#'
#' @param x,object an object of class `vorlan_reliability`, made by
#'   [reliability()] or [mimm()].
#' @param digits the number of decimals shown.
#' @param what `"scales"` for one row per scale, `"items"` for one row per
#'   item, `"loadings"` for one row per item and scale.
#' @param row.names,optional not used; the rows are numbered. (For
#'   `as.data.frame(fit, "items")`, the table's name is taken as `what`.)
#' @param ... further arguments, ignored.
#' @return `print()` returns `x` invisibly; `summary()` an object of class
#'   `summary.vorlan_reliability` (the two tables); `as.data.frame()` a data
#'   frame; `residuals()` the items x items matrix of residual correlations;
#'   `coef()` the items x scales matrix of loadings.
#' @examples
#' fit <- reliability(harman24, harman24_groups, n = 145)
#' print(fit, digits = 2)
#' summary(fit)
#' as.data.frame(fit)
#' head(as.data.frame(fit, "items"))
#' round(coef(fit)[1:6, ], 2)
#' # The largest residual and its two tests.
#' res <- residuals(fit)
#' k <- which.max(abs(res))
#' rownames(res)[c(row(res)[k], col(res)[k])]
#' @name vorlan_reliability-methods
#' @export
print.vorlan_reliability <- function(x, digits = 3L, ...) {
  nf <- nrow(x$scales)
  ni <- length(unique(x$items$item))
  niter <- if (is.null(x$niter)) NA else x$niter
  cat("Reliability of ", nf, " scale", if (nf != 1L) "s", " (", ni, " item", if (ni != 1L) "s",
      "; ", describe_input(x), "; ", niter, " communality iteration", if (!identical(niter, 1)) "s",
      ")\n\n", sep = "")
  tab <- x$scales
  # Feldt's interval of raw alpha where there is one, else of alpha.
  if (!is.null(tab$alpha_lower)) {
    tab[["95% CI"]] <- ifelse(is.na(tab$alpha_lower), "NA",
                              paste0("[", formatC(tab$alpha_lower, digits, format = "f"), ", ",
                                     formatC(tab$alpha_upper, digits, format = "f"), "]"))
  }
  tab <- shown_columns(tab, scale_columns)
  rownames(tab) <- x$scales$name
  print(round_table(tab, digits))
  print_warnings(x$warnings)
  print_notes(x$notes)
  invisible(x)
}

round_table <- function(tab, digits) {
  for (k in names(tab)) if (is.double(tab[[k]])) tab[[k]] <- round(tab[[k]], digits)
  tab
}

#' @rdname vorlan_reliability-methods
#' @export
summary.vorlan_reliability <- function(object, ...) {
  structure(list(fit = object, scales = as.data.frame(object, what = "scales"),
                 items = as.data.frame(object, what = "items")),
            class = "summary.vorlan_reliability")
}

#' @rdname vorlan_reliability-methods
#' @export
print.summary.vorlan_reliability <- function(x, digits = 3L, ...) {
  print(x$fit, digits = digits)
  items <- x$items
  for (g in unique(items$scale)) {
    cat("\nItems of ", g, ":\n", sep = "")
    tab <- items[items$scale == g, setdiff(names(items), "scale"), drop = FALSE]
    rownames(tab) <- tab$item
    tab$item <- NULL
    print(round_table(tab, digits))
  }
  cat("\nComposite correlations (model, from the communalities in the items' diagonal):\n")
  print(round(x$fit$composites, digits))
  if (!is.null(x$fit$composites_observed)) {
    cat("\nCorrelations of the unit-weighted sums:\n")
    print(round(x$fit$composites_observed, digits))
  }
  invisible(x)
}

#' @rdname vorlan_reliability-methods
#' @export
as.data.frame.vorlan_reliability <- function(x, row.names = NULL, optional = FALSE,
                                             what = c("scales", "items", "loadings"), ...) {
  # as.data.frame(fit, "items") puts the table's name where row.names go.
  if (missing(what) && is.character(row.names) && length(row.names) == 1L) what <- row.names
  what <- match.arg(what)
  if (what == "scales") {
    tab <- x$scales
    names(tab)[names(tab) == "name"] <- "scale"
  } else if (what == "items") {
    tab <- x$items
  } else {
    l <- x$loadings
    tab <- data.frame(item = rep(rownames(l), ncol(l)), scale = rep(colnames(l), each = nrow(l)),
                      loading = as.vector(l), stringsAsFactors = FALSE)
  }
  rownames(tab) <- NULL
  tab
}

#' @rdname vorlan_reliability-methods
#' @export
residuals.vorlan_reliability <- function(object, ...) {
  if (is.null(object$residuals)) abort("the model has no residual correlations")
  object$residuals
}

#' @rdname vorlan_reliability-methods
#' @export
coef.vorlan_reliability <- function(object, ...) object$loadings

#' Heat map of the item correlations, scale by scale
#'
#' Draws the correlations of the items as the model analysed them (each
#' scale's items together, reverse-keyed items reflected) with base
#' graphics: blue for positive, red for negative correlations, each scale's
#' block outlined and named, with a colour key from -1 to 1 on the right.
#'
#' @param x an object of class `vorlan_reliability`.
#' @param what `"correlations"` or `"residuals"`.
#' @param col the colours, from -1 to 1.
#' @param labels `TRUE` to write the item names beside the rows; by default
#'   only when there are at most 60 items.
#' @param main the title.
#' @param ... further arguments passed to [graphics::image()].
#' @return `x`, invisibly.
#' @examples
#' fit <- reliability(harman24, harman24_groups, n = 145)
#' plot(fit)
#' plot(fit, "residuals")
#' @export
plot.vorlan_reliability <- function(x, what = c("correlations", "residuals"),
                                    col = hcl.colors(41, "Blue-Red 3", rev = TRUE),
                                    labels = NULL, main = NULL, ...) {
  what <- match.arg(what)
  m <- if (what == "residuals") residuals(x) else x$matrix
  if (is.null(m)) abort("the fit has no ", if (what == "residuals") "residual" else "item", " correlations to plot")
  inames <- rownames(m)
  n <- length(inames)
  if (is.null(labels)) labels <- n <= 60L
  if (is.null(main)) main <- if (what == "residuals") "Residual correlations" else "Item correlations"
  op <- graphics::par(mar = c(1, if (labels) 8 else 2, 4, 4))
  on.exit(graphics::par(op))
  # Rows run down the page, as in a printed matrix.
  graphics::image(seq_len(n), seq_len(n), t(m[rev(seq_len(n)), , drop = FALSE]), zlim = c(-1, 1),
                  col = col, axes = FALSE, xlab = "", ylab = "", main = main, ...)
  size <- as.vector(table(factor(x$items$scale, levels = x$scales$name)))
  last <- cumsum(size)
  first <- last - size + 1
  graphics::rect(first - 0.5, n - last + 0.5, last + 0.5, n - first + 1.5, lwd = 2)
  graphics::axis(3, at = (first + last) / 2, labels = x$scales$name, tick = FALSE, line = -0.5)
  if (labels) graphics::axis(2, at = rev(seq_len(n)), labels = inames, las = 1, tick = FALSE,
                             cex.axis = 0.7)
  colour_key(col, n)
  invisible(x)
}

# The colour key: a bar of COL from -1 (bottom) to 1 (top) beside an N x N
# map, in the right margin, labelled -1, 0 and 1.
colour_key <- function(col, n) {
  usr <- graphics::par("usr")
  width <- diff(usr[1:2])
  left <- usr[2] + 0.03 * width
  right <- left + 0.04 * width
  k <- length(col)
  edges <- seq(usr[3], usr[4], length.out = k + 1L)
  graphics::rect(left, edges[-(k + 1L)], right, edges[-1L], col = col, border = NA, xpd = NA)
  graphics::rect(left, usr[3], right, usr[4], xpd = NA)
  at <- usr[3] + (c(-1, 0, 1) + 1) / 2 * diff(usr[3:4])
  graphics::text(right, at, c("-1", "0", "1"), pos = 4, xpd = NA, cex = 0.8)
}
