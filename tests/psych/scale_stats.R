# The statistics of the scale scores (each group's mean and sd, each item's
# raw_r) of vorlan's JSON report against psych::alpha() to a tight tolerance:
# vorlan forms them from exact sums, so merged summaries of parts give them
# as one pass does.
#
#   Rscript scale_stats.R FILE GROUPS TOL REPORT.json
#
# FILE holds item scores (NA missing); GROUPS is the command's --groups text;
# TOL is the largest difference allowed, relative to max(1, |psych's value|).
# psych is given each group's respondents (those with an answer in it).
suppressMessages({ library(psych); library(jsonlite) })
args <- commandArgs(trailingOnly = TRUE)
stopifnot(length(args) == 4)
x <- read.csv(args[1], check.names = FALSE)
tol <- as.numeric(args[3])
report <- fromJSON(args[4], simplifyVector = FALSE)
bad <- 0L; worst <- 0
check <- function(where, ours, theirs) {
  ours <- if (is.null(ours)) NA_real_ else as.numeric(ours)
  d <- abs(ours - theirs) / max(1, abs(theirs))
  worst <<- max(worst, d, na.rm = TRUE)
  if (is.na(d) || d > tol) {
    cat(sprintf("%-30s psych %.17g  vorlan %.17g\n", where, theirs, ours))
    bad <<- bad + 1L
  }
}
for (g in report$groups) {
  items <- unlist(g$items)
  y <- x[rowSums(!is.na(x[, items, drop = FALSE])) > 0, items, drop = FALSE]
  invisible(capture.output(a <- suppressWarnings(suppressMessages(
    alpha(y, keys = unlist(g$reversed), warnings = FALSE)))))
  check(paste(g$name, "mean"), g$mean, a$total$mean)
  check(paste(g$name, "sd"), g$sd, a$total$sd)
  for (j in seq_along(g$item_analysis))
    check(paste(g$name, g$item_analysis[[j]]$item, "raw_r"), g$item_analysis[[j]]$raw_r, a$item.stats$raw.r[j])
}
cat(sprintf("scale scores of %s: largest difference from psych %.2g (%d above %g)\n", basename(args[1]), worst,
            bad, tol))
quit(status = if (bad > 0) 1 else 0)
