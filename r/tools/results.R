# Saves a set of results of every function to the file named on the command
# line, so that two builds of the package can be compared bit for bit:
#   R_LIBS=<library> Rscript results.R out.rds
library(vorlan)
set.seed(7)
x <- matrix(rnorm(300 * 30), 300, 30) %*% matrix(runif(900, -1, 1), 30, 30)
v <- cov(x); v <- (v + t(v)) / 2; r <- cov2cor(v); r <- (r + t(r)) / 2
g <- list(1:7, 8:15, c(16:20, 30), 21:29)
# (The random matrices' negative alphas and NaN coefficients are warned of;
# only the bits matter here.)
out <- suppressWarnings(list(mimm(harman24, harman24_groups), mimm(v, g, 25), mimm(r, g, 3),
  chain_order(r), rearrange(r, chain_order(r)), proportionality(r), proportionality(v, FALSE, 0.37),
  proportionality(harman24, TRUE, 0.5), proportionality(r, TRUE, -1),
  reliability(satact, list(c("ACT", "SATV", "SATQ"))), proportionality(coef(mimm(r, g))),
  reliability(satact, list(c("ACT", "SATV", "SATQ")), bootstrap = 100, seed = 3)))
saveRDS(out, commandArgs(TRUE)[1])
