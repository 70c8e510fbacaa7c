# What the R package adds to the analysis core's own time: reliability()
# and mimm() on a 3,000-item correlation matrix, rearrange() of it, and
# reliability() on 100,000 respondents x 200 items of scores, each against
# the core's calls alone (a matrix or scores made through the core's entry
# for them and the analysis run through .Call, with no R around them). A
# data frame, or a matrix without `input`, is handed over as a table, which
# the core reads as a file; with `input` a matrix takes the entry itself.
#   R_LIBS=build/r-lib Rscript bench/r_overhead.R
library(vorlan)
set.seed(1)

best <- function(f, times = 3) min(replicate(times, system.time(f())[["elapsed"]]))

core_only <- function(x, scores, analysis, options) {
  function() {
    input <- .Call(vorlan:::C_vr_input, x, NULL, list(index_base = 1), scores)$value
    .Call(vorlan:::C_vr_run, input, analysis, options, character(), FALSE)
  }
}

row <- function(what, r_time, core_time) {
  cat(sprintf("%-46s %8.3f s %8.3f s %+8.3f s\n", what, r_time, core_time, r_time - core_time))
}

cat(sprintf("%-46s %10s %10s %10s\n", "", "R", "core", "R - core"))

# A 3,000-item correlation matrix of 30 scales of 100 items.
n <- 3000
f <- matrix(rnorm(4000 * 30), 4000, 30)
x <- f[, rep(1:30, each = 100)] + matrix(rnorm(4000 * n), 4000, n) * 2
r <- cor(x)
r <- (r + t(r)) / 2
groups <- split(seq_len(n), rep(1:30, each = 100))
opts <- list(groups = unname(Map(function(g, k) list(name = k, items = as.list(g - 1)), groups, names(groups))),
             niter = 10)
core <- best(core_only(r, FALSE, "report", opts))
row("reliability(r, keys), 3,000 items", best(function() reliability(r, groups)), core)
row("reliability(r, keys, input = \"cor\")", best(function() reliability(r, groups, input = "cor")), core)
row("mimm(r, groups), 3,000 items", best(function() mimm(r, groups)), core)
ord <- chain_order(r)
row("rearrange(r, order), 3,000 items", best(function() rearrange(r, ord)),
    best(core_only(r, FALSE, "order", list(index_base = 1))))

# Scores: 100,000 respondents x 200 items, whole scores 1-5, 1% missing.
m <- 100000
k <- 200
s <- matrix(sample(1:5, m * k, TRUE), m, k)
s[sample(length(s), length(s) / 100)] <- NA
storage.mode(s) <- "double"
df <- as.data.frame(s)
keys <- split(seq_len(k), rep(1:20, each = 10))
sopts <- list(groups = unname(Map(function(g, k) list(name = k, items = as.list(g - 1)), keys, names(keys))),
              niter = 10)
core <- best(core_only(s, TRUE, "report", sopts), 2)
row("reliability(data frame), 100,000 x 200", best(function() suppressWarnings(reliability(df, keys)), 2), core)
row("reliability(matrix), 100,000 x 200", best(function() suppressWarnings(reliability(s, keys)), 2), core)
row("reliability(matrix, input = \"scores\")", best(function() suppressWarnings(reliability(s, keys, input = "scores")), 2),
    core)
