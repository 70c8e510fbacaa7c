# What an R user does with a fitted object: print it, summarise it, turn
# it into data frames, plot it, take its residuals and its coefficients.

# The columns of the scale table that print shows, in this order, where the
# core gave them.
scale_columns <- c("items", "raw_alpha", "alpha", "omega_total", "omega", "g6", "lambda2", "average_r")
# Those shown only when they have an interval (with the bootstrap).
interval_only_columns <- c("omega_total", "g6", "lambda2")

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
#' alpha, omega and the mean inter-item correlation) and the warnings, each
#' coefficient that has an interval with it in brackets beside it,
#' `0.615 [0.562, 0.662]`: Feldt's 95% interval, where the number of
#' respondents is known, beside the alpha it is of (raw alpha for item
#' scores or covariances, alpha for a correlation matrix), or with
#' `reliability(..., bootstrap = B)` the bootstrap's beside each of alpha,
#' raw alpha, omega_total, omega, G6, lambda 2 and the average correlation;
#' a line under the table says which. `summary()` adds the item statistics
#' of every scale, its response frequencies where it has them, and the
#' composite correlations;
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
  tab <- with_intervals(x, digits)
  rownames(tab) <- x$scales$name
  print(round_table(tab, digits))
  interval_note(x)
  print_warnings(x$warnings)
  print_notes(x$notes)
  invisible(x)
}

# The scale table that print shows: each coefficient that has an interval
# as text, "0.615 [0.562, 0.662]", the interval beside its own figure.
with_intervals <- function(x, digits) {
  tab <- x$scales
  iv <- x$intervals
  fixed <- function(v) ifelse(is.na(v), "NA", formatC(v, digits, format = "f"))
  shown <- setdiff(scale_columns, interval_only_columns)
  for (k in intersect(scale_columns, names(tab))) {
    rows <- if (is.data.frame(iv)) iv[iv$coefficient == k, , drop = FALSE]
    if (!NROW(rows)) next
    shown <- union(shown, k)
    text <- fixed(tab[[k]])
    at <- match(rows$scale, tab$name)
    text[at] <- paste0(text[at], " [", fixed(rows$lower), ", ", fixed(rows$upper), "]")
    tab[[k]] <- text
  }
  shown_columns(tab, intersect(scale_columns, shown))
}

# What the brackets hold.
interval_note <- function(x) {
  iv <- x$intervals
  if (!is.data.frame(iv) || !nrow(iv)) return(invisible())
  b <- x$bootstrap
  if (any(iv$method != "feldt") && is.list(b)) {
    text <- paste0("[ ]: bootstrap ", format(100 * b$level), "% intervals (BCa; percentile where a warning says ",
                   "so) from ", format(b$resamples, big.mark = ","), " resamples of the respondents, seed ",
                   format(b$seed, scientific = FALSE))
    cat(strwrap(text, exdent = 5), sep = "\n")
  } else {
    cat("[ ]: Feldt's 95% interval\n")
  }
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
    freq <- x$fit$response_freq[[g]]
    if (!is.null(freq)) {
      cat("\nResponse frequencies of ", g, " (the share of each score among the answers; miss: no answer):\n",
          sep = "")
      print(round(freq, digits))
    }
  }
  # (Scales that share items have no model.)
  if (!is.null(x$fit$composites)) {
    cat("\nComposite correlations (model, from the communalities in the items' diagonal):\n")
    print(round(x$fit$composites, digits))
  }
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
#' graphics, in the colours of the `vorlan` command's SVG heat map: red for
#' positive and blue for negative correlations, white at 0, in 21 steps of
#' 0.1 (a value takes the colour of the nearest step; grey where there is
#' no correlation), each scale's block outlined and named, with the colour
#' key from -1 to 1 on the right.
#'
#' @param x an object of class `vorlan_reliability`.
#' @param what `"correlations"` or `"residuals"`.
#' @param col `NULL` for the command's 21 colours, from dark blue (-1)
#'   through white (0) to dark red (1); or colours of your own, from -1 to 1
#'   in equal steps.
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
plot.vorlan_reliability <- function(x, what = c("correlations", "residuals"), col = NULL,
                                    labels = NULL, main = NULL, ...) {
  what <- match.arg(what)
  if (is.null(col)) col <- heat_colours
  m <- if (what == "residuals") residuals(x) else x$matrix
  if (is.null(m)) abort("the fit has no ", if (what == "residuals") "residual" else "item", " correlations to plot")
  inames <- rownames(m)
  n <- length(inames)
  k <- length(col)
  if (is.null(labels)) labels <- n <= 60L
  if (is.null(main)) main <- if (what == "residuals") "Residual correlations" else "Item correlations"
  op <- graphics::par(mar = c(1, if (labels) 8 else 2, 4, 5))
  on.exit(graphics::par(op))
  # Rows run down the page, as in a printed matrix; each cell is drawn in
  # the colour of its step, and a cell without a value in grey.
  z <- t(m[rev(seq_len(n)), , drop = FALSE])
  graphics::image(seq_len(n), seq_len(n), heat_steps(z, k), breaks = seq(0.5, k + 0.5), col = col,
                  axes = FALSE, xlab = "", ylab = "", main = main, ...)
  gaps <- any(is.na(z))
  if (gaps) graphics::image(seq_len(n), seq_len(n), ifelse(is.na(z), 1, NA), col = heat_gap, add = TRUE)
  size <- as.vector(table(factor(x$items$scale, levels = x$scales$name)))
  last <- cumsum(size)
  first <- last - size + 1
  graphics::rect(first - 0.5, n - last + 0.5, last + 0.5, n - first + 1.5, lwd = 2)
  graphics::axis(3, at = (first + last) / 2, labels = x$scales$name, tick = FALSE, line = -0.5)
  if (labels) graphics::axis(2, at = rev(seq_len(n)), labels = inames, las = 1, tick = FALSE,
                             cex.axis = 0.7)
  colour_key(col, gaps)
  invisible(x)
}

# The command's heat map colours from -1 to 1 (its SVG's, white at 0), and
# the grey of a cell without a value.
heat_colours <- c("#2166ac", "#3879b6", "#4e8cc0", "#659fca", "#7bb2d4", "#92c5de", "#a6cfe3", "#bad9e8",
                  "#cfe3ed", "#e3edf2", "#f7f7f7", "#f6e7e0", "#f6d6c8", "#f5c6b1", "#f5b599", "#f4a582",
                  "#e78971", "#da6d5f", "#cc504e", "#bf343c", "#b2182b")
heat_gap <- "#bdbdbd"

# The colour (1 to K) of each value of V on K equal steps from -1 to 1,
# values beyond taken as -1 or 1: for an odd K, the nearest step, halves
# away from 0, as the command's heat map rounds; for an even K, the step
# whose band holds the value. NA stays NA.
heat_steps <- function(v, k) {
  t <- pmax(pmin(v, 1), -1)
  if (k %% 2 == 1) {
    s <- (k - 1) %/% 2
    x <- t * s
    whole <- trunc(x)
    whole + sign(x) * (abs(x - whole) >= 0.5) + s + 1
  } else {
    pmin(floor((t + 1) / 2 * k) + 1, k)
  }
}

# The colour key in the right margin: COL in equal bands from -1 (bottom) to
# 1 (top), each band's value at its middle, labelled -1, -0.5, 0, 0.5, 1;
# with GAPS, the grey of no value below it.
colour_key <- function(col, gaps = FALSE) {
  usr <- graphics::par("usr")
  width <- diff(usr[1:2])
  left <- usr[2] + 0.03 * width
  right <- left + 0.04 * width
  k <- length(col)
  band <- diff(usr[3:4]) / k
  edges <- usr[3] + band * (0:k)
  graphics::rect(left, edges[-(k + 1L)], right, edges[-1L], col = col, border = NA, xpd = NA)
  graphics::rect(left, usr[3], right, usr[4], border = "#666666", xpd = NA)
  ticks <- c(-1, -0.5, 0, 0.5, 1)
  graphics::text(right, usr[3] + band / 2 + (ticks + 1) / 2 * (k - 1) * band, as.character(ticks), pos = 4, xpd = NA,
                 cex = 0.8)
  if (gaps) {
    graphics::rect(left, usr[3] - 2.5 * band, right, usr[3] - 1.5 * band, col = heat_gap, border = NA, xpd = NA)
    graphics::text(right, usr[3] - 2 * band, "none", pos = 4, xpd = NA, cex = 0.8)
  }
}
