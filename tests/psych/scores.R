# vorlan scores against psych's scoreItems(): each respondent's scale scores,
# row names kept, to 1e-12.
#
#   Rscript tests/psych/scores.R ITEMS.csv SCORES.csv GROUPS IMPUTE
#
# ITEMS.csv has the respondents' row names in its first column; SCORES.csv
# is what `vorlan scores ITEMS.csv --groups GROUPS --impute IMPUTE` wrote;
# GROUPS is the command's text ('name=a,-b,c,other=...').
suppressMessages(library(psych))
args <- commandArgs(trailingOnly = TRUE)
items <- read.csv(args[1], row.names = 1, check.names = FALSE)
ours <- as.matrix(read.csv(args[2], row.names = 1, check.names = FALSE))
impute <- args[4]
tokens <- strsplit(args[3], ",")[[1]]
keys <- list()
for (t in tokens) {
  if (grepl("=", t)) {
    name <- sub("=.*", "", t)
    t <- sub(".*=", "", t)
  }
  keys[[name]] <- c(keys[[name]], t)
}
theirs <- scoreItems(keys, items, impute = impute)$scores
stopifnot(identical(rownames(ours), rownames(items)), identical(colnames(ours), names(keys)))
stopifnot(identical(is.na(unname(ours)), is.na(unname(theirs))))
worst <- max(abs(ours - theirs), na.rm = TRUE)
cat(sprintf("scores (impute %s): %d respondents x %d scales, largest difference %.3g\n",
            impute, nrow(ours), ncol(ours), worst))
if (!(worst <= 1e-12)) quit(status = 1)
