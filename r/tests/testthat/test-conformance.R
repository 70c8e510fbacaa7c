# The conformance cases shared by every front end (tests/cases/ of the
# repository, carried in tests/cases/ of a source package), run through the
# package's public functions as a user calls them: each must give the
# stated bits, or stop with the stated error.

# The cases' file: cases.tsv in the folder VORLAN_CASES names, or the file
# it names (tests/cases/pending.tsv, say), else the package's or the
# repository's.
cases_file <- function() {
  env <- Sys.getenv("VORLAN_CASES")
  if (nzchar(env) && grepl("\\.tsv$", env) && file.exists(env)) return(env)
  for (d in c(env, "cases", "../../../tests/cases")) {
    if (nzchar(d) && file.exists(file.path(d, "cases.tsv"))) return(file.path(d, "cases.tsv"))
  }
  NULL
}

hex_bits <- function(x) paste0("0x", paste(writeBin(as.double(x), raw(), endian = "big"), collapse = ""))

# A case's data as an R user holds it: a CSV file by its path, a matrix or
# scores as an R matrix (with `input` saying which), a frame as a
# data.frame of R's own column types.
case_data <- function(input, dir) {
  kind <- sub(":.*", "", input)
  path <- file.path(dir, sub("^[a-z]+:", "", input))
  if (kind == "csv") return(list(x = path))
  if (kind == "frame") return(list(x = frame_from_json(paste0(path, ".json"))))
  tab <- as.matrix(utils::read.csv(path, check.names = FALSE, na.strings = "NA"))
  storage.mode(tab) <- "double"
  list(x = tab, input = if (kind == "scores") "scores" else "cor")
}

frame_from_json <- function(path) {
  described <- jsonlite::fromJSON(path, simplifyVector = FALSE)
  values <- function(col, as) vapply(col$values, function(v) if (is.null(v)) as(NA) else as(v), as(NA))
  cols <- lapply(described$columns, function(col) {
    switch(col$kind,
      number = values(col, as.double),
      integer = values(col, as.integer),
      logical = values(col, as.logical),
      text = values(col, as.character),
      category = factor(values(col, as.character), levels = unlist(col$levels), ordered = isTRUE(col$ordered)),
      datetime = as.POSIXct(values(col, as.character), format = "%Y-%m-%dT%H:%M:%SZ", tz = "UTC"))
  })
  names(cols) <- vapply(described$columns, function(col) col$name, "")
  x <- as.data.frame(cols, check.names = FALSE, stringsAsFactors = FALSE)
  if (!is.null(described$row_names)) rownames(x) <- unlist(described$row_names)
  x
}

# The reading options as R's arguments: positions in lists count from 1,
# a recode object is a named vector. index_base is no argument: R counts
# from 1, and the case's positions are shifted instead.
read_args <- function(opts) {
  opts$index_base <- NULL
  for (k in intersect(c("items", "exclude"), names(opts))) {
    opts[[k]] <- lapply(opts[[k]], function(v) if (is.numeric(v)) v + 1 else v)
    if (all(vapply(opts[[k]], is.character, NA)) || all(vapply(opts[[k]], is.numeric, NA))) opts[[k]] <- unlist(opts[[k]])
  }
  if (is.list(opts$recode)) opts$recode <- unlist(opts$recode)
  if (is.list(opts$missing)) opts$missing <- unlist(opts$missing)
  if (is.list(opts$na)) opts$na <- vapply(opts$na, as.character, "")
  opts
}

# Groups in structure as R's keys: a named list of items, names with a
# leading "-" and numbers from 1, negative, for reverse-keyed ones.
case_keys <- function(groups) {
  if (is.null(groups)) return(list())
  if (is.character(groups)) return(groups)
  keys <- lapply(groups, function(g) {
    rev <- if (is.null(g$reversed)) rep(FALSE, length(g$items)) else unlist(g$reversed)
    items <- mapply(function(i, r) if (is.numeric(i)) (i + 1) * (if (r) -1 else 1) else paste0(if (r) "-", i),
                    g$items, rev, SIMPLIFY = FALSE)
    if (all(vapply(items, is.numeric, NA))) unlist(items) else items
  })
  names(keys) <- vapply(groups, function(g) g$name, "")
  keys
}

# Each analysis through its public function; VALUE is what the user gets.
run_case <- function(analysis, data, read, opts) {
  args <- c(list(data$x), if (!is.null(data$input)) list(input = data$input), read)
  switch(analysis,
    report = do.call(reliability, c(args, list(keys = case_keys(opts$groups)), opts[setdiff(names(opts), "groups")])),
    model = do.call(mimm, c(args[1L], list(groups = case_keys(opts$groups)), args[-1L], opts[setdiff(names(opts), "groups")])),
    order = {
      first <- opts$first
      if (is.numeric(first)) first <- first + 1
      refl <- lapply(opts$reflect, function(v) if (is.numeric(v)) v + 1 else v)
      other <- opts[setdiff(names(opts), c("first", "reflect"))]
      ord <- do.call(chain_order, c(list(data$x), list(first = first), other))
      m <- if (length(refl)) reflect_items(data$x, unlist(refl)) else data$x
      list(order = ord, matrix = rearrange(m, ord))
    },
    prop = do.call(proportionality, c(list(data$x), list(leave_pair_out = !isTRUE(opts$whole)),
                                      opts[setdiff(names(opts), "whole")])),
    correlate = do.call(correlate, c(args, opts)))
}

# The core's arrays as the R result holds them, each read row-major as the
# cases index them. A position is counted from 1 in R.
row_major <- function(m) as.vector(t(m))
fields <- list(
  alpha = function(f) f$alpha, omega = function(f) f$omega, raw_alpha = function(f) f$raw_alpha,
  size = function(f) f$scales$items, communality = function(f) f$communalities,
  loadings = function(f) row_major(f$loadings), composites = function(f) row_major(f$composites),
  composites_observed = function(f) row_major(f$composites_observed),
  residuals = function(f) row_major(f$residuals),
  alpha_ci = function(f) row_major(cbind(f$scales$alpha_lower, f$scales$alpha_upper)),
  model_items = function(f) match(f$items$item, f$input$items),
  model_groups = function(f) match(f$items$scale, f$scales$name),
  ungrouped = function(f) match(f$ungrouped, f$input$items),
  order = function(f) f$order,
  matrix = function(f) row_major(if (is.matrix(f)) f else f$matrix),
  g6 = function(f) f$scales$g6, average_r = function(f) f$scales$average_r,
  median_r = function(f) f$scales$median_r, signal_noise = function(f) f$scales$signal_noise,
  alpha_se = function(f) f$scales$alpha_se, group_n = function(f) f$scales$n,
  group_mean = function(f) f$scales$mean, group_sd = function(f) f$scales$sd,
  lambda2 = function(f) f$scales$lambda2, var_r = function(f) f$scales$var_r,
  omega_total = function(f) f$scales$omega_total,
  r_cor = function(f) f$items$r_cor, g6_if_deleted = function(f) f$items$g6_if_deleted,
  average_r_if_deleted = function(f) f$items$average_r_if_deleted,
  signal_noise_if_deleted = function(f) f$items$signal_noise_if_deleted,
  alpha_se_if_deleted = function(f) f$items$alpha_se_if_deleted,
  var_r_if_deleted = function(f) f$items$var_r_if_deleted,
  median_r_if_deleted = function(f) f$items$median_r_if_deleted,
  lambda2_if_deleted = function(f) f$items$lambda2_if_deleted,
  loading_1f = function(f) f$items$loading_1f, unique_1f = function(f) f$items$unique_1f,
  raw_r = function(f) f$items$raw_r, std_r = function(f) f$items$std_r, r_drop = function(f) f$items$r_drop,
  alpha_if_deleted = function(f) f$items$alpha_if_deleted,
  std_alpha_if_deleted = function(f) f$items$std_alpha_if_deleted,
  item_n = function(f) per_item(f, "n"), item_missing = function(f) per_item(f, "missing"),
  item_mean = function(f) per_item(f, "mean"), item_sd = function(f) per_item(f, "sd"),
  item_min = function(f) per_item(f, "min"), item_max = function(f) per_item(f, "max"))
positions <- c("model_items", "model_groups", "ungrouped", "order")
# A figure of every item read, from the item's row in the table of the
# scales' items (an item in no scale has none).
per_item <- function(f, column) f$items[[column]][match(f$input$items, f$items$item)]

# R's names of the core's arguments, as its messages speak of them.
r_argument <- function(arg, analysis) {
  switch(arg, groups = if (analysis == "model") "groups" else "keys", r = , scores = , data = , path = "x",
         reflect = "variables", arg)
}

# The refusal as the case states it: status, R's argument, and the entry
# counted from 1 (NA where none applies).
# An option R has no argument for is refused by R itself, naming it.
refusal <- function(e, analysis) {
  unused <- regmatches(conditionMessage(e), regexec("^unused argument \\(([A-Za-z_]+) =", conditionMessage(e)))[[1L]]
  if (length(unused)) return(paste("usage", unused[2L], "NA NA"))
  if (!inherits(e, "vorlan_error")) return(paste("R:", conditionMessage(e)))
  paste(e$status, if (nzchar(e$argument)) e$argument else "-", format(e$item), format(e$column))
}
expected_refusal <- function(text, analysis) {
  p <- strsplit(text, " ")[[1L]]
  entry <- function(v) format(if (as.numeric(v) < 0) NA_real_ else as.numeric(v) + 1)
  paste(p[1L], if (p[2L] == "-") "-" else r_argument(p[2L], analysis), entry(p[3L]), entry(p[4L]))
}

# The one case R's arguments cannot state: they are not split into those of
# reading and those of the analysis, so niter is always the analysis's.
not_in_r <- "unknown_input_option"

test_that("every conformance case gives its bits or its refusal through the public functions", {
  file <- cases_file()
  skip_if(is.null(file), "the conformance cases are not here")
  skip_if_not_installed("jsonlite")
  dir <- dirname(file)
  tab <- utils::read.delim(file, quote = "", colClasses = "character")
  checked <- 0
  for (name in setdiff(unique(tab$case), not_in_r)) {
    rows <- tab[tab$case == name, ]
    first <- rows[1, ]
    read <- jsonlite::fromJSON(first$input_options, simplifyVector = FALSE)
    base <- if (is.null(read$index_base)) 1 else read$index_base
    opts <- jsonlite::fromJSON(first$options, simplifyVector = FALSE)
    kinds <- character()
    value <- tryCatch(withCallingHandlers(
      run_case(first$analysis, case_data(first$input, dir), read_args(read), opts),
      vorlan_warning = function(w) {
        kinds[length(kinds) + 1L] <<- w$kind
        invokeRestart("muffleWarning")
      }), error = function(e) e)
    failed <- inherits(value, "error")
    for (k in seq_len(nrow(rows))) {
      row <- rows[k, ]
      info <- paste(name, row$check, row$index)
      if (row$check == "error") {
        expect_identical(if (failed) refusal(value, first$analysis) else "no error",
                         expected_refusal(row$expected, first$analysis), info = info)
      } else if (failed) {
        fail(paste(info, "stopped:", conditionMessage(value)))
      } else if (row$check == "warnings") {
        expect_identical(if (length(kinds)) paste(sort(kinds), collapse = ",") else "-", row$expected, info = info)
      } else if (row$check == "left_out") {
        l <- value$input$left_out
        got <- vapply(l, function(e) paste0(e$name, ":", e$reason), "")
        expect_identical(if (length(got)) paste(got, collapse = ",") else "-", row$expected, info = info)
      } else if (row$check == "items") {
        expect_identical(paste(value$input$items, collapse = ","), row$expected, info = info)
      } else {
        get <- fields[[row$check]]
        expect_false(is.null(get), info = paste(info, ": no R field for this array"))
        v <- if (is.null(get)) NULL else get(value)
        if (row$check %in% positions) v <- v - 1 + base
        i <- as.integer(row$index) + 1L
        got <- if (length(v) < i) "none" else v[i]
        # A figure the core leaves out (its NaN) is NA in R.
        want <- row$expected
        # An estimate, within a tolerance of an independent computation's value: "0x...~TOL".
        tolerance <- if (grepl("~", want, fixed = TRUE)) as.numeric(sub(".*~", "", want)) else NA
        want <- sub("~.*", "", want)
        if (!is.na(tolerance)) {
          near <- readBin(as.raw(strtoi(substring(want, seq(3, 17, 2), seq(4, 18, 2)), 16L)), "double", endian = "big")
          expect_true(is.numeric(got) && abs(got - near) <= tolerance, info = paste(info, got))
        } else if (is.na(got) && !is.character(got)) {
          bits <- readBin(as.raw(strtoi(substring(want, seq(3, 17, 2), seq(4, 18, 2)), 16L)), "double", endian = "big")
          expect_true(is.nan(bits), info = info)
        } else {
          expect_identical(if (is.character(got)) got else hex_bits(got), want, info = info)
        }
      }
      checked <- checked + 1
    }
  }
  expect_gt(checked, 0)
})
