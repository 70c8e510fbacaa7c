# Compares vorlan's item analysis with psych::alpha(), statistic by statistic,
# and each group's one-factor model with lavaan's cfa() and fitMeasures()
# (on complete data and on matrices; with missing scores vorlan fits the
# pairwise covariances, which lavaan does not).
#
#   Rscript compare.R FILE GROUPS TOL [REPORT.json | --option ...]
#
# FILE holds item scores (NA missing) or a correlation or covariance matrix with
# row names; GROUPS is the --groups text of the command with names
# ('agree=-A1,A2,A3'); TOL is the largest difference allowed, relative to
# max(1, |psych's value|). REPORT.json is vorlan's JSON report of the same file
# and groups (from any front end); without it, the command named by the
# environment variable VORLAN is run, with the options given (--n 300 for a
# matrix). Every difference above TOL is printed, and the exit status is 1 if
# there is one.
#
# psych scores a reverse-keyed item as min + max - x, with the smallest and the
# largest score of the whole scale, and reports the item's mean after that; its
# response frequencies are of the answers as given. vorlan describes a
# reverse-keyed item the same way (mean, min and max as keyed, frequencies
# as given), so the means are compared as they stand.
#
# Three differences are allowed for here (the first and the last with a line
# saying so where they apply):
# - psych counts every row as a respondent of every scale (n, and through it
#   alpha_se and the Feldt interval); vorlan counts the respondents who answered
#   at least one item of the group. psych is given the group's respondents only.
# - R's qf() takes qchisq(p, df1) / df1 for F's quantile once df2 exceeds 4e5,
#   so psych's Feldt interval is approximate from about n = 4e5 / (k - 1) on
#   (at n = 170,800 and k = 5 its ends lie at F probabilities 0.040 and 0.960,
#   not 0.025 and 0.975); there the interval is checked against F's quantiles
#   found from pf() instead.
# - Deleting an item from a group of two leaves one item, whose alpha is not
#   defined: vorlan gives none, psych a number; those two are not compared.
suppressMessages({ library(psych); library(jsonlite); library(lavaan) })

args <- commandArgs(trailingOnly = TRUE)
stopifnot(length(args) >= 3)
csv <- args[1]; groups <- args[2]; tol <- as.numeric(args[3]); rest <- args[-(1:3)]
report <- if (length(rest) == 1 && grepl("[.]json$", rest)) fromJSON(rest, simplifyVector = FALSE) else {
  vorlan <- Sys.getenv("VORLAN", "vorlan")
  out <- system2(vorlan, c("report", shQuote(csv), "--groups", shQuote(groups), "--format", "json",
                           shQuote(rest)), stdout = TRUE, stderr = FALSE)
  if (!is.null(attr(out, "status"))) stop("vorlan failed on ", csv)
  fromJSON(paste(out, collapse = "\n"), simplifyVector = FALSE)
}
kind <- report$input$kind
x <- if (kind == "scores") read.csv(csv, check.names = FALSE) else
  as.matrix(read.csv(csv, check.names = FALSE, row.names = 1))

bad <- 0L; checked <- 0L; worst <- 0
check <- function(where, stat, ours, theirs) {
  ours <- if (is.null(ours)) NA_real_ else as.numeric(ours)
  theirs <- as.numeric(theirs)
  d <- abs(ours - theirs) / pmax(1, abs(theirs))
  checked <<- checked + length(d)
  worst <<- max(worst, d, na.rm = TRUE)
  off <- is.na(d) | d > tol
  for (i in which(off)) {
    cat(sprintf("%-40s %-22s psych %.12g  vorlan %.12g\n", where, stat, theirs[i], ours[i]))
    bad <<- bad + 1L
  }
}

# Feldt's 95 % interval, 1 - (1 - alpha) F^-1(0.975) to 1 - (1 - alpha) F^-1(0.025),
# F with n - 1 and (n - 1)(k - 1) degrees of freedom, its quantiles to full
# precision for any n.
feldt <- function(alpha, n, k) {
  d1 <- n - 1; d2 <- (n - 1) * (k - 1)
  q <- vapply(c(0.975, 0.025), function(p) {
    if (d2 <= 4e5) return(qf(p, d1, d2))
    uniroot(function(x) pf(x, d1, d2) - p, c(0.5, 2), tol = 1e-15)$root
  }, 0)
  1 - (1 - alpha) * q
}

# Guttman's lambda 2 of a covariance or correlation matrix, from its formula.
lambda2_of <- function(C) {
  k <- ncol(C); off <- C; diag(off) <- 0
  (sum(C) - sum(diag(C)) + sqrt(k / (k - 1) * sum(off^2))) / sum(C)
}

# The group's figures that psych's alpha() and the formulas give beside the
# older ones: lambda 2 and var.r of the group; each item's r.cor and the
# alpha.drop columns (raw and standardised alpha are checked above), and
# lambda 2 without the item. C: the group's covariances (or correlations)
# as keyed.
new_figures <- function(where, g, a, C) {
  t <- a$total; is <- a$item.stats; drop <- a$alpha.drop
  k <- ncol(C)
  check(where, "lambda2", g$lambda2, lambda2_of(C))
  if (k > 2) check(where, "var_r", g$var_r, a$var.r)
  for (j in seq_along(g$item_analysis)) {
    it <- g$item_analysis[[j]]
    w <- paste(where, it$item)
    if (k > 2) check(w, "r_cor", it$r_cor, is$r.cor[j])
    if (k > 2) {
      for (s in list(c("g6_if_deleted", "G6(smc)"), c("average_r_if_deleted", "average_r"),
                     c("signal_noise_if_deleted", "S/N"), c("alpha_se_if_deleted", "alpha se"),
                     c("median_r_if_deleted", "med.r")))
        check(w, s[1], it[[s[1]]], drop[[s[2]]][j])
      if (k > 3) check(w, "var_r_if_deleted", it$var_r_if_deleted, drop$var.r[j])
      check(w, "lambda2_if_deleted", it$lambda2_if_deleted, lambda2_of(C[-j, -j]))
    }
  }
}

# The one-factor model against lavaan's cfa() with its factor's variance 1
# (maximum likelihood), and fitMeasures(); DATA the group's scores as
# keyed (complete), or SAMPLE.COV with N. omega_total, coefficient_h and the
# fit to TOL; the loadings and unique variances to 10 TOL, as nlminb stops
# lavaan's estimates a little short of the minimum (its chi-square is a
# little larger than vorlan's).
one_factor <- function(where, g, data = NULL, sample.cov = NULL, n = NULL) {
  k <- length(g$item_analysis)
  if (k < 3) return(invisible())
  names <- paste0("v", seq_len(k))
  model <- paste("f =~", paste(names, collapse = " + "))
  fit <- if (!is.null(data)) {
    colnames(data) <- names
    cfa(model, data = data, std.lv = TRUE)
  } else {
    dimnames(sample.cov) <- list(names, names)
    cfa(model, sample.cov = sample.cov, sample.nobs = n, std.lv = TRUE)
  }
  pe <- parameterEstimates(fit)
  l <- pe$est[pe$op == "=~"]
  u <- pe$est[pe$op == "~~" & pe$lhs == pe$rhs & pe$lhs != "f"]
  s <- standardizedSolution(fit)$est.std[pe$op == "=~"]
  check(where, "omega_total", g$omega_total, sum(l)^2 / (sum(l)^2 + sum(u)))
  check(where, "coefficient_h", g$coefficient_h, 1 / (1 + 1 / sum(s^2 / (1 - s^2))))
  fm <- fitMeasures(fit, c("chisq", "df", "cfi", "rmsea", "srmr"))
  for (m in names(fm)) check(where, paste0("fit ", m), g$fit[[m]], fm[[m]])
  if (is.null(sample.cov) || kind == "covariances") {
    check(where, "loading_1f (to 10 tol)", vapply(g$item_analysis, function(i) i$loading_1f, 0) / 10, l / 10)
    check(where, "unique_1f (to 10 tol)", vapply(g$item_analysis, function(i) i$unique_1f, 0) / 10, u / 10)
  }
}

# A matrix: psych's alpha() of the group's block, with the respondents given.
# psych's Feldt interval for a matrix does not use n.obs, so the interval is
# checked against Feldt's formula itself, on raw alpha for covariances and on
# standardised alpha for correlations.
compare_matrix <- function(g, items, reversed) {
  where <- paste(basename(csv), g$name)
  n <- report$input$respondents
  invisible(capture.output(a <- suppressWarnings(suppressMessages(
    alpha(x[items, items], keys = reversed, n.obs = n, warnings = FALSE)))))
  t <- a$total; is <- a$item.stats; drop <- a$alpha.drop
  stats <- list(c("alpha", "std.alpha"), c("g6", "G6(smc)"), c("average_r", "average_r"),
                c("median_r", "median_r"), c("signal_noise", "S/N"), c("alpha_se", "ase"))
  if (kind == "covariances") stats <- c(stats, list(c("raw_alpha", "raw_alpha")))
  for (s in stats) check(where, s[1], g[[s[1]]], t[[s[2]]])
  k <- length(items)
  al <- if (kind == "covariances") t$raw_alpha else t$std.alpha
  check(where, "alpha_ci (Feldt)", unlist(g$alpha_ci), feldt(al, n, k))
  for (j in seq_along(g$item_analysis)) {
    it <- g$item_analysis[[j]]
    w <- paste(where, it$item)
    check(w, "std_r", it$std_r, is$r[j])
    check(w, "r_drop", it$r_drop, is$r.drop[j])
    if (k > 2) {
      check(w, "std_alpha_if_deleted", it$std_alpha_if_deleted, drop$std.alpha[j])
      if (kind == "covariances")
        check(w, "alpha_if_deleted", it$alpha_if_deleted, drop$raw_alpha[j])
    }
  }
  sign <- ifelse(items %in% reversed, -1, 1)
  C <- x[items, items] * outer(sign, sign)
  new_figures(where, g, a, C)
  one_factor(where, g, sample.cov = C, n = n)
}

for (g in report$groups) {
  items <- unlist(g$items); reversed <- unlist(g$reversed)
  if (kind != "scores") { compare_matrix(g, items, reversed); next }
  where <- paste(basename(csv), g$name)
  answered <- rowSums(!is.na(x[, items, drop = FALSE])) > 0
  if (!all(answered))
    cat(sprintf("%-40s %d rows answer no item of the group: left out for psych\n",
                where, sum(!answered)))
  y <- x[answered, items, drop = FALSE]
  # psych prints a line when an item has too many values for its frequency table.
  invisible(capture.output(a <- suppressWarnings(suppressMessages(
    alpha(y, keys = reversed, warnings = FALSE)))))
  t <- a$total
  for (s in list(c("raw_alpha", "raw_alpha"), c("alpha", "std.alpha"), c("g6", "G6(smc)"),
                 c("average_r", "average_r"), c("median_r", "median_r"),
                 c("signal_noise", "S/N"), c("alpha_se", "ase"), c("mean", "mean"), c("sd", "sd")))
    check(where, s[1], g[[s[1]]], t[[s[2]]])
  k <- length(items)
  if ((nrow(y) - 1) * (k - 1) <= 4e5) {
    check(where, "alpha_ci", unlist(g$alpha_ci), c(a$feldt$lower.ci[[1]], a$feldt$upper.ci[[1]]))
  } else {
    check(where, "alpha_ci (Feldt)", unlist(g$alpha_ci), feldt(t$raw_alpha, nrow(y), k))
  }
  check(where, "n", g$n, nrow(y))
  if (length(items) == 2)
    cat(sprintf("%-40s two items: alpha if deleted not compared\n", where))

  is <- a$item.stats; drop <- a$alpha.drop
  for (j in seq_along(g$item_analysis)) {
    it <- g$item_analysis[[j]]
    w <- paste(where, it$item)
    check(w, "n", it$n, is$n[j])
    check(w, "sd", it$sd, is$sd[j])
    check(w, "raw_r", it$raw_r, is$raw.r[j])
    check(w, "std_r", it$std_r, is$std.r[j])
    check(w, "r_drop", it$r_drop, is$r.drop[j])
    if (length(items) > 2) {
      check(w, "alpha_if_deleted", it$alpha_if_deleted, drop$raw_alpha[j])
      check(w, "std_alpha_if_deleted", it$std_alpha_if_deleted, drop$std.alpha[j])
    }
    # Both describe a reverse-keyed item as keyed.
    check(w, "mean (as keyed)", it$mean, is$mean[j])
    # psych's table has a row for each item with at most ten values: the share
    # of each value among the answers, and the share of rows with no answer.
    freq <- a$response.freq
    if (length(it$frequencies) > 0 && is.matrix(freq) && it$item %in% rownames(freq)) {
      f <- freq[it$item, ]
      ours <- setNames(vapply(it$frequencies, function(v) v$count / it$n, 0),
                       vapply(it$frequencies, function(v) format(v$value), ""))
      values <- setdiff(names(f)[f > 0], "miss")
      check(w, "freq values", length(union(values, names(ours))), length(ours))
      for (key in names(ours)) check(w, paste0("freq[", key, "]"), ours[[key]], f[[key]])
      check(w, "freq[miss]", (it$missing - sum(!answered)) / nrow(y), f[["miss"]])
      # The proportions as the report gives them.
      rf <- it$response_freq
      if (!is.null(rf)) {
        for (v in seq_along(rf$values))
          check(w, paste0("response_freq[", rf$values[[v]], "]"), rf$proportions[[v]], f[[format(rf$values[[v]])]])
        check(w, "response_freq[missing]", rf$missing, f[["miss"]])
      }
    }
  }
  keyed <- y
  lo <- min(y, na.rm = TRUE); hi <- max(y, na.rm = TRUE)
  for (v in reversed) keyed[[v]] <- lo + hi - keyed[[v]]
  new_figures(where, g, a, cov(keyed, use = "pairwise"))
  # The one-factor model on complete data only: with missing scores vorlan
  # fits the pairwise covariances, lavaan the complete rows.
  if (!anyNA(keyed)) one_factor(where, g, data = keyed)
}
cat(sprintf("%s: %d values compared with psych %s and lavaan %s, largest relative difference %.3g, %d above %g\n",
            basename(csv), checked, packageVersion("psych"), packageVersion("lavaan"), worst, bad, tol))
quit(status = if (bad > 0) 1 else 0)
