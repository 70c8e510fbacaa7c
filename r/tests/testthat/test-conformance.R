# The conformance cases shared by every front end (tests/cases/ of the
# repository, carried in tests/cases/ of a source package): each input and
# each set of options go through the package's own way to the core, and
# must give the stated bits or the stated error.

cases_dir <- function() {
  for (d in c(Sys.getenv("VORLAN_CASES"), "cases", "../../../tests/cases")) {
    if (nzchar(d) && file.exists(file.path(d, "cases.tsv"))) return(d)
  }
  NULL
}

hex_bits <- function(x) paste0("0x", paste(writeBin(x, raw(), endian = "big"), collapse = ""))

# The input of a case: "csv:" a file's bytes, "matrix:" and "scores:" a
# table read here and handed over as R would hand it.
case_input <- function(input, options, dir) {
  kind <- sub(":.*", "", input)
  path <- file.path(dir, sub("^[a-z]+:", "", input))
  if (kind == "csv") {
    bytes <- readBin(path, raw(), file.size(path))
    return(.Call(vorlan:::C_vr_input_csv, bytes, basename(path), options))
  }
  tab <- as.matrix(utils::read.csv(path, check.names = FALSE, na.strings = "NA"))
  storage.mode(tab) <- "double"
  .Call(vorlan:::C_vr_input, tab, colnames(tab), options, kind == "scores")
}

error_text <- function(e) {
  statuses <- c("usage", "data", "type", "io", "memory")
  arg <- if (nzchar(e$argument)) e$argument else "-"
  paste(statuses[e$status], arg, format(e$item), format(e$column))
}

test_that("every conformance case gives its bits or its error", {
  dir <- cases_dir()
  skip_if(is.null(dir), "the conformance cases are not here")
  tab <- utils::read.delim(file.path(dir, "cases.tsv"), quote = "", colClasses = "character")
  checked <- 0
  for (name in unique(tab$case)) {
    rows <- tab[tab$case == name, ]
    first <- rows[1, ]
    input <- case_input(first$input, first$input_options, dir)
    out <- if (is.null(input$error)) {
      .Call(vorlan:::C_vr_run, input$value, first$analysis, first$options, unique(rows$check), FALSE)
    } else input
    for (k in seq_len(nrow(rows))) {
      row <- rows[k, ]
      if (row$check == "error") {
        got <- if (is.null(out$error)) "no error" else error_text(out$error)
        expect_identical(got, row$expected, info = name)
      } else {
        a <- out$value$arrays[[row$check]]
        expect_false(is.null(a), info = paste(name, row$check))
        # The core's arrays are row-major; R's matrices column-major.
        got <- if (is.null(a)) "none" else hex_bits(as.vector(t(a))[as.integer(row$index) + 1])
        expect_identical(got, row$expected, info = paste(name, row$check, row$index))
      }
      checked <- checked + 1
    }
  }
  expect_gt(checked, 0)
})
