# The command's polychoric and tetrachoric correlations against psych's
# polychoric(correct = 0) and tetrachoric(correct = 0) and lavaan's
# lavCor(ordered = ..., missing = "pairwise"), on psych's bfi and psychTools'
# ability; the ordinal alphas against psych's alpha() of psych's polychoric
# matrix; and the time of each against psych's polychoric() in this run.
#
#   VORLAN=build/vorlan Rscript tests/psych/ordinal.R DIR
#
# DIR is a scratch folder. Every difference above 5e-5 is printed, and the
# exit status is 1 if there is one or if the command is not 20 times as
# fast as polychoric() on either timed input.
suppressMessages({
  library(psych)
  library(psychTools)
  library(lavaan)
  library(jsonlite)
})
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
vorlan <- Sys.getenv("VORLAN", "build/vorlan")
tol <- 5e-5
bad <- 0

run_vorlan <- function(file, kind, extra = character()) {
  out <- system2(vorlan, c("correlate", file, "--correlation", kind, "--format", "json", extra),
                 stdout = TRUE, stderr = FALSE)
  m <- fromJSON(paste(out, collapse = "\n"))$matrix
  m
}

against <- function(what, ours, theirs) {
  d <- max(abs(ours - unname(as.matrix(theirs))))
  cat(sprintf("%-52s largest difference %.2e\n", what, d))
  if (!(d <= tol)) bad <<- bad + 1
}

timed <- function(f) {
  t <- system.time(f())[["elapsed"]]
  t
}

bfi_file <- file.path(dir, "bfi_items.csv")
b <- bfi[, 1:25]
write.csv(b, bfi_file, row.names = FALSE, na = "")
ability_file <- file.path(dir, "ability.csv")
a <- as.data.frame(ability)
write.csv(a, ability_file, row.names = FALSE, na = "")

ours_bfi <- run_vorlan(bfi_file, "polychoric")
psych_bfi <- polychoric(b, correct = 0)$rho
against("bfi polychoric vs psych polychoric(correct = 0)", ours_bfi, psych_bfi)
against("bfi polychoric vs lavaan lavCor(ordered)", ours_bfi,
        suppressWarnings(lavCor(b, ordered = names(b), missing = "pairwise")))
ours_ability <- run_vorlan(ability_file, "tetrachoric")
against("ability tetrachoric vs psych tetrachoric(correct = 0)", ours_ability, tetrachoric(a, correct = 0)$rho)
against("ability tetrachoric vs lavaan lavCor(ordered)", ours_ability,
        suppressWarnings(lavCor(a, ordered = names(a), missing = "pairwise")))
against("ability polychoric (two categories) vs tetrachoric", run_vorlan(ability_file, "polychoric"), ours_ability)

# Ordinal alpha: psych's alpha() of psych's polychoric matrix, scale by scale.
scales <- list(agree = c("-A1", "A2", "A3", "A4", "A5"), conscientious = c("C1", "C2", "C3", "-C4", "-C5"),
               extraversion = c("-E1", "-E2", "E3", "E4", "E5"), neuroticism = c("N1", "N2", "N3", "N4", "N5"),
               openness = c("O1", "-O2", "O3", "O4", "-O5"))
groups <- paste(sprintf("%s=%s", names(scales), vapply(scales, paste, "", collapse = ",")), collapse = ",")
out <- system2(vorlan, c("report", bfi_file, "--correlation", "polychoric", "--groups", shQuote(groups),
                         "--format", "json"), stdout = TRUE, stderr = FALSE)
report <- fromJSON(paste(out, collapse = "\n"), simplifyVector = FALSE)
for (g in report$groups) {
  items <- scales[[g$name]]
  keys <- sub("^-", "", items[startsWith(items, "-")])
  theirs <- alpha(psych_bfi[sub("^-", "", items), sub("^-", "", items)], keys = keys, warnings = FALSE)$total
  d <- abs(g$alpha - theirs$std.alpha)
  cat(sprintf("%-52s %.7f %.7f  difference %.2e\n", paste("ordinal alpha of", g$name), g$alpha, theirs$std.alpha, d))
  if (!(d <= tol) || !is.null(g$raw_alpha)) bad <- bad + 1
}

# Speed, in this run: the command (read, correlate, write) against psych's
# polychoric() on the data in memory.
set.seed(31)
big_file <- file.path(dir, "ordinal_big.csv")
f <- matrix(rnorm(10000 * 3), 10000)
z <- f %*% matrix(runif(3 * 60, 0.3, 0.8), 3) * 0.8 + matrix(rnorm(10000 * 60), 10000) * 0.6
big <- as.data.frame(matrix(findInterval(z, c(-1.5, -0.5, 0.3, 1.2)) + 1L, 10000))
write.csv(big, big_file, row.names = FALSE)
for (input in list(list("bfi (2,800 x 25, six categories)", bfi_file, b),
                   list("10,000 x 60, five categories", big_file, big))) {
  ours <- timed(function() system2(vorlan, c("correlate", input[[2]], "--correlation", "polychoric", "-o",
                                             file.path(dir, "out.csv")), stderr = FALSE))
  theirs <- timed(function() polychoric(input[[3]], correct = 0))
  cat(sprintf("%-36s vorlan %.3f s, psych polychoric() %.2f s: %.0f times as fast\n", input[[1]], ours, theirs,
              theirs / ours))
  if (!(theirs / ours >= 20)) bad <- bad + 1
}
if (bad > 0) {
  cat(bad, "checks failed\n")
  quit(status = 1)
}
cat("polychoric and tetrachoric correlations agree with psych and lavaan to", tol, "\n")
