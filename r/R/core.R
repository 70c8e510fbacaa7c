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

# The names of the items of X, or NULL. A matrix whose row and column names
# disagree cannot name its items.
item_names <- function(x, square, arg = "x") {
  if (is.data.frame(x)) return(names(x))
  rn <- rownames(x)
  cn <- colnames(x)
  if (square && !is.null(rn) && !is.null(cn) && !identical(rn, cn)) {
    k <- which(rn != cn | is.na(rn) != is.na(cn))[1L]
    abort(arg, " has row names that differ from its column names: row ", k, " is '", rn[k],
          "' but column ", k, " is '", cn[k], "'")
  }
  if (is.null(cn)) rn else cn
}

# One column of scores as doubles: numbers as they are, TRUE and FALSE as
# 1 and 0, and text or factor levels through RECODE.
score_column <- function(v, name, recode) {
  if (is.numeric(v) || is.logical(v)) return(as.double(v))
  if (is.factor(v) || is.character(v)) {
    map <- if (is.list(recode)) recode[[name]] else recode
    shown <- if (is.factor(v)) "a factor" else "text"
    if (is.null(map)) {
      abort("x column '", name, "' is ", shown, ": give its scores as numbers, or map its values ",
            "to numbers with recode = c(", dQuote(as.character(v[!is.na(v)][1L]), FALSE), " = 1, ...)")
    }
    if (!is.numeric(map) || is.null(names(map))) {
      abort("recode must be a named numeric vector (value = score), or a list of them named by column")
    }
    v <- as.character(v)
    out <- unname(map[v])
    bad <- which(!is.na(v) & is.na(out))
    if (length(bad)) {
      abort("x column '", name, "' has '", v[bad[1L]], "' in row ", bad[1L], ", which recode does not map")
    }
    return(as.double(out))
  }
  abort("x column '", name, "' holds ", typeof(v), " values, not scores")
}

# X as the core's input. A data frame, or a matrix that is not square, holds
# item scores (respondents x items, NA missing); a square matrix is a
# correlation or covariance matrix.
core_input <- function(x, missing = NULL, n = NULL, threads = NULL, recode = NULL, arg = "x") {
  scores <- is.data.frame(x) || (is.matrix(x) && nrow(x) != ncol(x))
  if (!scores && !is.matrix(x)) {
    abort(arg, " must be a data frame or matrix of item scores, or a correlation or covariance ",
          "matrix; not ", describe(x))
  }
  names <- item_names(x, !scores, arg)
  if (is.data.frame(x)) {
    if (!ncol(x)) abort(arg, " has no columns")
    cols <- names(x)
    if (is.null(cols)) cols <- as.character(seq_along(x))
    # One copy: the columns side by side, shaped in place.
    m <- unlist(lapply(seq_along(x), function(j) score_column(x[[j]], cols[j], recode)), use.names = FALSE)
    dim(m) <- c(nrow(x), ncol(x))
  } else if (is.numeric(x) || is.logical(x)) {
    m <- x
    if (storage.mode(m) != "double") storage.mode(m) <- "double"
  } else if (scores && (is.character(x)) && !is.null(recode)) {
    return(core_input(as.data.frame(x, stringsAsFactors = FALSE), missing, n, threads, recode, arg))
  } else {
    abort(arg, " is a matrix of ", typeof(x), " values: give numbers",
          if (scores) ", or map them to numbers with recode =")
  }
  if (!is.null(missing)) {
    if (!is.numeric(missing)) abort("missing must give numbers that stand for a missing score")
    if (!scores) abort("missing is for item scores; ", arg, " is a square matrix, taken as correlations")
    m[m %in% missing] <- NA
  }
  opts <- list(index_base = 1)
  if (!is.null(n)) opts$n <- n
  if (!is.null(threads)) opts$threads <- threads
  in_names <- if (is.null(names)) NULL else as.character(names)
  core_value(.Call(C_vr_input, m, in_names, opts, scores), c(r = arg, scores = arg, matrix = arg))
}

# Runs ANALYSIS on INPUT; ARRAYS are the numeric results wanted as
# matrices. The result's JSON is read only when JSON is TRUE: everything
# the package shows is in the arrays, and the core writes the JSON of a
# large result only when it is asked for.
core_run <- function(input, analysis, options, arrays = character(), args = character(), json = FALSE) {
  options$index_base <- 1
  core_value(.Call(C_vr_run, input, analysis, options, arrays, json), args)
}

# What the core read: kind, the names of the items, respondents, warnings.
input_info <- function(input) .Call(C_vr_input_info, input)
