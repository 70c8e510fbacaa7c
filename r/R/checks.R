# Argument checks shared by the exported functions. The library's routines
# check nothing, so every argument is checked here before any of them runs,
# and every failure names the argument and the entry at fault.

# Signals an error of class "vorlan_error" without the call: the message
# names the argument, which is what the caller needs to see.
abort <- function(...) {
  stop(errorCondition(paste0(...), class = "vorlan_error", call = NULL))
}

# .C passes no long vectors, so a matrix holds fewer than 2^31 entries: its
# order is at most 46340.
max_order <- 46340L

# How far, relative to the larger of the two, mirrored entries may differ.
symmetry_tolerance <- 16 * .Machine$double.eps

# Formats two unequal numbers so that they also print unequal.
format_pair <- function(a, b) {
  fa <- format(a, digits = 15)
  fb <- format(b, digits = 15)
  if (fa == fb) {
    fa <- format(a, digits = 17)
    fb <- format(b, digits = 17)
  }
  c(fa, fb)
}

describe <- function(x) {
  if (is.null(x)) "NULL" else paste0("a ", class(x)[1])
}

# Checks r and returns it as a plain double matrix with its order and the
# names of its variables (NULL when it has none).
check_matrix <- function(r, symmetric = TRUE) {
  if (!is.matrix(r)) {
    hint <- if (is.data.frame(r)) "; convert it with as.matrix()" else ""
    abort("r is not a matrix but ", describe(r), hint)
  }
  if (!is.numeric(r)) abort("r is not numeric: it holds ", typeof(r), " values")
  n <- nrow(r)
  if (ncol(r) != n) abort("r is not square: it has ", n, " rows and ", ncol(r), " columns")
  if (n == 0L) abort("r is empty: it has no rows")
  if (n > max_order) abort("r has ", n, " rows; at most ", max_order, " are possible")
  bad <- which(!is.finite(r), arr.ind = TRUE)
  if (nrow(bad)) {
    i <- bad[1L, 1L]
    j <- bad[1L, 2L]
    abort("r[", i, ", ", j, "] is ", format(r[i, j]), "; every entry of r must be a finite number")
  }
  if (symmetric) {
    # Mirrored entries may differ by rounding alone, as cov2cor() leaves
    # them; the matrix is passed on unchanged and each routine reads the
    # triangle it reads.
    tr <- t(r)
    off <- which(abs(r - tr) > symmetry_tolerance * pmax(abs(r), abs(tr)), arr.ind = TRUE)
    off <- off[off[, 1L] < off[, 2L], , drop = FALSE]
    if (nrow(off)) {
      i <- off[1L, 1L]
      j <- off[1L, 2L]
      v <- format_pair(r[i, j], r[j, i])
      abort("r is not symmetric: r[", i, ", ", j, "] = ", v[1L], " but r[", j, ", ", i, "] = ", v[2L])
    }
  }
  rn <- rownames(r)
  cn <- colnames(r)
  if (!is.null(rn) && !is.null(cn) && !identical(rn, cn)) {
    k <- which(rn != cn | is.na(rn) != is.na(cn))[1L]
    abort("r has row names that differ from its column names: row ", k, " is '", rn[k],
          "' but column ", k, " is '", cn[k], "'")
  }
  names <- if (is.null(rn)) cn else rn
  x <- r
  storage.mode(x) <- "double"
  attributes(x) <- list(dim = c(n, n))
  list(r = x, n = n, names = names)
}

# How an item or variable is named in a message: by its name, or by its
# number when r has no names.
label <- function(i, names) {
  if (is.null(names)) as.character(i) else paste0("'", names[i], "'")
}

# Turns indices or names of rows of r into 1-based indices. With
# reverse = TRUE a name with a leading "-" that is not itself a row name
# stands for that row, reverse-keyed; the result then carries a logical
# attribute "reversed". `what` names the argument in messages.
resolve <- function(x, what, n, names, noun = "variable", reverse = FALSE) {
  if (is.factor(x)) x <- as.character(x)
  rev <- logical(length(x))
  if (is.character(x)) {
    k <- which(is.na(x))
    if (length(k)) abort(what, " has an NA at position ", k[1L])
    if (is.null(names)) abort(what, " names ", noun, "s, but r has no row names")
    idx <- match(x, names)
    if (reverse) {
      minus <- is.na(idx) & startsWith(x, "-")
      idx[minus] <- match(substring(x[minus], 2L), names)
      rev <- minus & !is.na(idx)
    }
    k <- which(is.na(idx))
    if (length(k)) abort(what, " names ", noun, " '", x[k[1L]], "', which is not a row of r")
    dup <- names[idx][names[idx] %in% names[duplicated(names)]]
    if (length(dup)) abort(what, " names ", noun, " '", dup[1L], "', but r has several rows of that name")
  } else if (is.numeric(x)) {
    k <- which(is.na(x))
    if (length(k)) abort(what, " has an NA at position ", k[1L])
    k <- which(!is.finite(x) | x != round(x))
    if (length(k)) abort(what, " has ", format(x[k[1L]]), ", which is not a whole number")
    k <- which(x < 1 | x > n)
    if (length(k)) {
      hint <- if (reverse && x[k[1L]] < 0)
        "; to mark a reverse-keyed item, write its name with a leading '-'" else ""
      abort(what, " has ", noun, " ", format(x[k[1L]]), ", outside 1..", n, hint)
    }
    idx <- as.integer(x)
  } else {
    abort(what, " must give indices or names of rows of r, not ", typeof(x), " values")
  }
  if (reverse) attr(idx, "reversed") <- rev
  idx
}

# A count such as niter: one whole number from 0 to the largest int32.
check_count <- function(x, what) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || !is.finite(x) || x != round(x) ||
      x < 0 || x > .Machine$integer.max) {
    shown <- if (is.numeric(x) && length(x) == 1L) format(x) else describe(x)
    abort(what, " must be one whole number, 0 or more; got ", shown)
  }
  as.integer(x)
}

check_flag <- function(x, what) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) abort(what, " must be TRUE or FALSE")
  x
}
