# The way to the analysis core: R values become the core's input and
# options, and its results, errors and warnings become R objects and
# conditions. Every rule and every number is the core's.

# Signals an error of class "vorlan_error" without the call: the message
# names the argument, which is what the caller needs to see.
abort <- function(...) {
  stop(structure(class = c("vorlan_error", "error", "condition"),
                 list(message = paste0(...), call = NULL)))
}

describe <- function(x) {
  if (is.null(x)) "NULL" else paste0("a ", class(x)[1L])
}

# The core's failure as an R error. ARGS maps the core's names of options to
# the R function's names of its arguments (groups = "keys"), so that the
# message speaks of what the caller wrote.
core_abort <- function(e, args = character()) {
  msg <- e$message
  arg <- e$argument
  # Positions in structured options travel 0-based; R counts from 1.
  m <- regmatches(msg, regexec("item position ([0-9]+) \\(0-based\\) is outside 0\\.\\.([0-9]+)", msg))[[1L]]
  if (length(m)) {
    msg <- sub(m[1L], paste0("item ", as.numeric(m[2L]) + 1, " is outside 1..", as.numeric(m[3L]) + 1),
               msg, fixed = TRUE)
  }
  for (from in names(args)) {
    msg <- sub(paste0("^", from, "(\\b|\\[)"), paste0(args[[from]], "\\1"), msg, perl = TRUE)
    if (identical(arg, from)) arg <- args[[from]]
  }
  statuses <- c("usage", "data", "type", "io", "memory")
  stop(structure(class = c("vorlan_error", "error", "condition"),
                 list(message = msg, call = NULL, argument = arg,
                      status = statuses[e$status], item = index1(e$item), column = index1(e$column))))
}

index1 <- function(i) if (is.numeric(i) && i >= 0) i + 1 else NA_real_

# Each of the core's warnings as an R warning of class "vorlan_warning".
core_warn <- function(warnings) {
  for (w in warnings) {
    warning(structure(class = c("vorlan_warning", "warning", "condition"),
                      list(message = w$message, call = NULL, kind = w$kind,
                           items = w$items, groups = w$groups)))
  }
}

core_value <- function(out, args = character()) {
  if (!is.null(out$error)) core_abort(out$error, args)
  out$value
}

# The core's reading options from R's arguments: those left NULL are not
# sent. Lists of names or numbers stay arrays even of one element.
intake_options <- function(input = NULL, missing = NULL, na = NULL, items = NULL, exclude = NULL,
                           skip_rows = NULL, recode = NULL, n = NULL, threads = NULL,
                           correlation = NULL, correct = NULL, smooth = NULL, long = NULL) {
  opts <- list(index_base = 1, input = input, missing = missing, na = as_array(na),
               items = as_columns(items), exclude = as_columns(exclude), skip_rows = skip_rows,
               recode = as_recode(recode), n = n, threads = threads,
               correlation = correlation, correct = correct, smooth = smooth, long = as_array(long))
  opts[!vapply(opts, is.null, NA)]
}

as_array <- function(x) if (is.null(x) || is.list(x)) x else I(x)

# Columns by name, or by number from 1 (sent 0-based, as the core takes
# numbers in its options).
as_columns <- function(x) {
  if (is.factor(x)) x <- as.character(x)
  if (is.numeric(x)) x <- x - 1
  as_array(x)
}

# A named vector of scores, c(never = 1, often = 3), is the core's object
# of answers and their scores; text in the command's syntax goes as it is.
as_recode <- function(x) {
  if (is.atomic(x) && !is.null(names(x))) as.list(x) else x
}

# X as the core's input: a length-one string is the path of a CSV file,
# read by the core's own reader; a data frame (tibble and data.table
# included) or a matrix is handed over as it is, column by column with
# each column's kind. Which columns are items, whether the table holds
# scores or a matrix, and every other rule of reading are the core's.
core_input <- function(x, options = list(index_base = 1), arg = "x") {
  args <- c(data = arg, r = arg, scores = arg, matrix = arg, path = arg)
  # The core names options as R's arguments: missing = -99.
  options$front_end <- "r"
  if (is.character(x) && length(x) == 1L && is.null(dim(x)) && !is.na(x)) {
    return(core_value(.Call(C_vr_input_file, path.expand(x), options), args))
  }
  if (!is.data.frame(x) && !is.matrix(x)) {
    abort(arg, " must be a data frame or matrix of item scores, a correlation or covariance ",
          "matrix, or the path of a CSV file; not ", describe(x))
  }
  # A matrix of numbers that `input` says holds scores or correlations goes
  # to the core's entry for that, which names its entries in errors.
  if (is.matrix(x) && (is.numeric(x) || is.logical(x)) && isTRUE(options$input %in% c("scores", "cor"))) {
    if (storage.mode(x) != "double") storage.mode(x) <- "double"
    names <- if (is.null(colnames(x))) rownames(x) else colnames(x)
    return(core_value(.Call(C_vr_input, x, if (!is.null(names)) as.character(names), options,
                            options$input == "scores"), args))
  }
  core_value(table_call(x, options, arg), args)
}

# The kind of one column as the core takes it, or NA for one it has no
# kind for (complex numbers, lists, raw bytes).
column_kind <- function(v) {
  if (is.factor(v)) "categories"
  else if (inherits(v, c("Date", "POSIXt"))) "datetimes"
  else if (is.logical(v)) "logicals"
  else if (is.integer(v)) "integers"
  else if (is.double(v)) "numbers"
  else if (is.character(v)) "texts"
  else NA_character_
}

# Date-times as seconds since 1970 UTC, a Date at its midnight.
seconds <- function(v) {
  if (inherits(v, "Date")) as.double(unclass(v)) * 86400 else as.double(as.POSIXct(v))
}

table_call <- function(x, options, arg) {
  rows <- nrow(x)
  if (is.matrix(x)) {
    kind <- column_kind(x)
    if (is.na(kind) || kind %in% c("categories", "datetimes")) {
      abort(arg, " is a matrix of ", typeof(x), " values, which cannot be read as scores")
    }
    names <- colnames(x)
    rn <- rownames(x)
    return(.Call(C_vr_input_table, x, kind, if (is.null(names)) NULL else as.character(names),
                 if (is.null(rn)) NULL else as.character(rn), rows, arg, options))
  }
  cols <- lapply(seq_along(x), function(j) {
    v <- x[[j]]
    kind <- column_kind(v)
    if (is.na(kind) || NROW(v) != rows || !is.null(dim(v))) {
      abort(arg, " column '", names(x)[j], "' holds ", class(v)[1L],
            " values, which cannot be read as scores or text")
    }
    list(kind, if (kind == "datetimes") seconds(v) else v)
  })
  # Row names R made up (1, 2, ...) are no names.
  rn <- if (.row_names_info(x) > 0L) as.character(rownames(x))
  .Call(C_vr_input_table, lapply(cols, `[[`, 2L), vapply(cols, `[[`, "", 1L), as.character(names(x)), rn,
        rows, arg, options)
}

# Runs ANALYSIS on INPUT; ARRAYS are the numeric results wanted as
# matrices. The result's JSON is read only when JSON is TRUE: everything
# the package shows is in the arrays, and the core writes the JSON of a
# large result only when it is asked for.
core_run <- function(input, analysis, options, arrays = character(), args = character(), json = FALSE) {
  options$index_base <- 1
  options$front_end <- "r"
  options <- options[!vapply(options, is.null, NA)]
  core_value(.Call(C_vr_run, input, analysis, options, arrays, json), args)
}

# What the core read: kind, the names of the items, respondents, warnings.
input_info <- function(input) .Call(C_vr_input_info, input)
