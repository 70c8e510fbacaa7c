# Makes data/satact.rda from the repository's copy of the 700 respondents'
# self-reports and test scores. Run from r/:
#   Rscript data-raw/satact.R
satact <- read.csv(file.path("..", "examples", "data", "satact.csv"))
stopifnot(dim(satact) == c(700, 6), sum(is.na(satact$SATQ)) == 13)
save(satact, file = file.path("data", "satact.rda"), compress = "xz")
