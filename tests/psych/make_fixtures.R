# Writes the fixtures in tests/fixtures/psych/ from the bfi data bundled with
# psych (2,800 respondents, 25 personality items scored 1 to 6):
#   bfi300.csv          the first 300 respondents who answered all of A1-A5, C1-C5
#   bfi300_missing.csv  the first 300 respondents as they answered A1-A5, C1-C5,
#                       with a further fifth of the answers removed at random and
#                       two respondents who answered none of C1-C5
# Run from the top of the tree: Rscript tests/psych/make_fixtures.R
suppressMessages(library(psych))
items <- c(paste0("A", 1:5), paste0("C", 1:5))
out <- "tests/fixtures/psych"
write.csv(head(na.omit(bfi[, items]), 300), file.path(out, "bfi300.csv"), row.names = FALSE)
set.seed(20261224)
x <- as.matrix(bfi[1:300, items])
x[runif(length(x)) < 0.2] <- NA
x[c(17, 230), paste0("C", 1:5)] <- NA
write.csv(x, file.path(out, "bfi300_missing.csv"), row.names = FALSE, na = "")
