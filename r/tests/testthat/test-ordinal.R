# The polychoric and tetrachoric correlations give the command's bits
# (cases/ordinal/bits.tsv, which the command's tests hold to it), from a
# CSV path and from the same scores as a data frame; the ordinal report
# has no raw figures and says which correlation it used.

ordinal_dir <- function() {
  for (d in c("cases/ordinal", "../../../tests/cases/ordinal")) if (file.exists(file.path(d, "bits.tsv"))) return(d)
  NULL
}

hex_of <- function(x) paste0("0x", paste(writeBin(as.double(x), raw(), endian = "big"), collapse = ""))

test_that("polychoric and tetrachoric correlations give the command's bits", {
  d <- ordinal_dir()
  skip_if(is.null(d), "no cases/ordinal")
  bits <- utils::read.delim(file.path(d, "bits.tsv"), colClasses = "character")
  path <- file.path(d, "items.csv")
  frame <- utils::read.csv(path)
  for (run in unique(bits[c("correlation", "items")])$correlation) {
    rows <- bits[bits$correlation == run, ]
    items <- strsplit(rows$items[1], ",")[[1]]
    for (x in list(path, frame)) {
      m <- correlate(x, items = items, correlation = run)
      got <- vapply(seq_len(nrow(rows)), function(k) hex_of(m[as.integer(rows$i[k]) + 1, as.integer(rows$j[k]) + 1]), "")
      expect_identical(got, rows$bits)
    }
  }
})

test_that("an ordinal report comes from the polychoric matrix alone", {
  d <- ordinal_dir()
  skip_if(is.null(d), "no cases/ordinal")
  fit <- reliability(file.path(d, "items.csv"), list(q = c("q1", "q2", "q3")), correlation = "polychoric")
  expect_true(is.na(fit$raw_alpha[["q"]]))
  expect_identical(fit$input$correlation, "polychoric")
  expect_error(correlate(file.path(d, "items.csv"), correlation = "tetrachoric"), "tetrachoric")
  expect_error(correlate(file.path(d, "items.csv"), correct = 0.5), "correct")
})
