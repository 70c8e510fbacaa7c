# The item-analysis figures that expected.py computes for the conformance
# cases, against psych::alpha() on the same data, to rounding: the two
# sources of the expectations agree.
#
#   /usr/bin/python3 tests/cases/expected.py --psych > figures.json
#   Rscript tests/cases/psych_check.R figures.json [TOL]
#
# Each group is given to psych as the rows that answer at least one of its
# items (psych counts every row as a respondent of every scale), with its
# reverse-keyed items as keys. Exit status 77 when psych or jsonlite is not
# installed, 1 when a figure differs by more than TOL (default 1e-9,
# relative to max(1, |psych's value|)).
args <- commandArgs(trailingOnly = TRUE)
if (!requireNamespace("psych", quietly = TRUE) || !requireNamespace("jsonlite", quietly = TRUE)) {
  cat("psych or jsonlite is not installed: nothing compared\n")
  quit(status = 77)
}
suppressMessages(library(psych))
groups <- jsonlite::fromJSON(args[1], simplifyVector = FALSE)
tol <- if (length(args) > 1) as.numeric(args[2]) else 1e-9

num <- function(v) vapply(v, function(x) if (is.null(x)) NA_real_ else as.numeric(x), 0)
bad <- 0L; checked <- 0L; worst <- 0
check <- function(where, stat, ours, theirs) {
  ours <- num(as.list(ours)); theirs <- as.numeric(theirs)
  d <- abs(ours - theirs) / pmax(1, abs(theirs))
  checked <<- checked + length(d)
  worst <<- max(worst, d, na.rm = TRUE)
  for (i in which(is.na(d) | d > tol)) {
    cat(sprintf("%-44s %-22s psych %.15g  expected.py %.15g\n", where, stat, theirs[i], ours[i]))
    bad <<- bad + 1L
  }
}

for (g in groups) {
  where <- paste(g$case, g$group)
  x <- as.data.frame(lapply(g$data, num), check.names = FALSE)
  y <- x[rowSums(!is.na(x)) > 0, , drop = FALSE]
  keys <- unlist(g$reversed)
  invisible(capture.output(a <- suppressWarnings(suppressMessages(
    alpha(y, keys = if (is.null(keys)) NULL else keys, warnings = FALSE)))))
  t <- a$total
  f <- g$figures
  check(where, "raw_alpha", f$raw_alpha, t$raw_alpha)
  check(where, "alpha (standardised)", g$std_alpha, t$std.alpha)
  check(where, "g6", f$g6, t$`G6(smc)`)
  check(where, "average_r", f$average_r, t$average_r)
  check(where, "median_r", f$median_r, t$median_r)
  check(where, "signal_noise", f$signal_noise, t$`S/N`)
  check(where, "alpha_se", f$alpha_se, t$ase)
  check(where, "group_n", f$group_n, nrow(y))
  check(where, "group_mean", f$group_mean, t$mean)
  check(where, "group_sd", f$group_sd, t$sd)
  is <- a$item.stats; drop <- a$alpha.drop
  check(where, "raw_r", g$items$raw_r, is$raw.r)
  check(where, "std_r", g$items$std_r, is$std.r)
  check(where, "r_drop", g$items$r_drop, is$r.drop)
  if (ncol(y) > 2) {
    check(where, "alpha_if_deleted", g$items$alpha_if_deleted, drop$raw_alpha)
    check(where, "std_alpha_if_deleted", g$items$std_alpha_if_deleted, drop$std.alpha)
  }
}
cat(sprintf("%d figures of %d groups compared with psych %s: largest relative difference %.3g, %d above %g\n",
            checked, length(groups), packageVersion("psych"), worst, bad, tol))
quit(status = if (bad > 0) 1 else 0)
