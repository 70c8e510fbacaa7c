# Makes data/harman24.rda and data/harman24_groups.rda from the repository's
# copy of the 24 ability tests' correlations. Run from r/:
#   Rscript data-raw/harman24.R
csv <- read.csv(file.path("..", "examples", "data", "harman24.csv"), row.names = 1,
                check.names = FALSE)
harman24 <- as.matrix(csv)
stopifnot(dim(harman24) == c(24, 24), identical(rownames(harman24), colnames(harman24)),
          isSymmetric(harman24), all(diag(harman24) == 1))
tests <- rownames(harman24)
harman24_groups <- list(spatial = tests[1:4], verbal = tests[5:9], speed = tests[10:13],
                        memory = tests[14:19], `mathematical reasoning` = tests[20:24])
save(harman24, file = file.path("data", "harman24.rda"), compress = "xz")
save(harman24_groups, file = file.path("data", "harman24_groups.rda"), compress = "xz")
