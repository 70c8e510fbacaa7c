# Scoring keys as psych users write them, turned into the groups the
# analysis core takes: a list of list(name, items, reversed), where an item
# is a name (a string) or a 0-based position (a number). Whether an item
# exists, is listed twice or sits in two groups is the core's to say; here
# only the R forms are told apart and unpacked.

keys_to_groups <- function(keys, names, n, what = "keys", data = "x", cols = NULL) {
  # One string is the groups in the command's syntax ("a=1-4,b=-5,6"),
  # which the core reads as it stands.
  if (is.character(keys) && length(keys) == 1L && is.null(dim(keys))) return(keys)
  groups <- if (is.null(keys)) {
    list(list(name = "all", items = seq_len(n) - 1, reversed = logical(n)))
  } else if (is.matrix(keys) && !is.list(keys)) {
    keys_matrix(keys, names, n, what, data)
  } else if (is.list(keys) && !is.data.frame(keys)) {
    keys_list(keys, names, what, cols)
  } else if (is.numeric(keys) && is.null(dim(keys)) && length(keys) && all(keys %in% c(-1, 0, 1))) {
    keys_signs(keys, names, n, what, data)
  } else if (is.atomic(keys) && is.null(dim(keys))) {
    keys_vector(keys, n, what, data)
  } else {
    abort(what, " must be a list of items per scale, a keys matrix (as psych::make.keys() makes), ",
          "or a vector giving each item's scale; not ", describe(keys))
  }
  groups
}

# reverse = c(2, "C4"): items reverse-keyed wherever their scale lists
# them, as the core's "reverse" list (numbers sent 0-based).
reverse_json <- function(reverse, cols = NULL) {
  if (is.null(reverse)) return(NULL)
  if (is.factor(reverse)) reverse <- as.character(reverse)
  if (is.numeric(reverse)) reverse <- unlist(numbered(reverse, cols))
  if (!is.character(reverse) && !is.numeric(reverse)) {
    abort("reverse must give item names or numbers, not ", typeof(reverse), " values")
  }
  I(reverse)
}

# Items given by number: the names of those columns of the data when it has
# named columns (the core may leave some of them out, which would shift
# positions), else 0-based positions.
numbered <- function(v, cols) {
  if (!is.null(cols) && all(v >= 1 & v <= length(cols) & v == round(v))) as.list(cols[v]) else as.list(v - 1)
}

# list(A = c("A1", "-A2"), C = c(6, -7)): names, with a leading "-" for a
# reverse-keyed item, or 1-based positions of the data's columns, negative
# for reverse-keyed ones.
keys_list <- function(keys, names, what, cols = NULL) {
  gnames <- names(keys)
  if (is.null(gnames)) gnames <- character(length(keys))
  lapply(seq_along(keys), function(g) {
    v <- keys[[g]]
    at <- if (nzchar(gnames[g])) paste0(what, "$", gnames[g]) else paste0(what, "[[", g, "]]")
    if (is.factor(v)) v <- as.character(v)
    # list("a", 3, "-c"): names and numbers side by side, each as alone.
    if (is.list(v) && length(v) && all(vapply(v, function(e) is.atomic(e) && length(e) == 1L, NA))) {
      parts <- keys_list(stats::setNames(lapply(v, unlist), NULL), names, what, cols)
      return(list(name = gnames[g], items = unlist(lapply(parts, `[[`, "items"), recursive = FALSE),
                  reversed = unlist(lapply(parts, `[[`, "reversed"))))
    }
    if (is.character(v)) {
      # "-A2" is the core's to read: A2 reverse-keyed, unless an item has
      # that whole name.
      if (anyNA(v)) abort(at, " has an NA at position ", which(is.na(v))[1L])
      items <- as.list(v)
      reversed <- logical(length(v))
    } else if (is.numeric(v)) {
      bad <- which(is.na(v) | v == 0 | !is.finite(v) | v != round(v))
      if (length(bad)) {
        abort(at, " has ", format(v[bad[1L]]), " at position ", bad[1L],
              ": items are whole numbers from 1, and a negative one marks a reverse-keyed item")
      }
      items <- numbered(abs(as.double(v)), cols)
      reversed <- v < 0
    } else {
      abort(at, " must give item names or numbers, not ", typeof(v), " values")
    }
    list(name = gnames[g], items = items, reversed = as.logical(reversed))
  })
}

# A keys matrix: one row per item, one column per scale, 1 for an item
# keyed in the scale's direction, -1 for a reverse-keyed one, 0 otherwise.
# Rows are matched to the items by their names, or by position when the
# matrix has no row names.
keys_matrix <- function(keys, names, n, what, data) {
  if (!is.numeric(keys)) abort(what, " is a matrix of ", typeof(keys), " values: a keys matrix holds 1, -1 and 0")
  bad <- which(is.na(keys) | !(keys %in% c(-1, 0, 1)))
  if (length(bad)) {
    i <- (bad[1L] - 1L) %% nrow(keys) + 1L
    j <- (bad[1L] - 1L) %/% nrow(keys) + 1L
    abort(what, "[", i, ", ", j, "] is ", format(keys[i, j]), ": a keys matrix holds 1, -1 and 0")
  }
  rows <- rownames(keys)
  if (is.null(rows) && nrow(keys) != n) {
    abort(what, " is a keys matrix of ", nrow(keys), " rows without row names, but ", data, " has ", n,
          " items: give one row per item, or name the rows by the items")
  }
  gnames <- colnames(keys)
  if (is.null(gnames)) gnames <- character(ncol(keys))
  lapply(seq_len(ncol(keys)), function(g) {
    k <- which(keys[, g] != 0)
    items <- if (is.null(rows)) as.list(k - 1) else as.list(rows[k])
    list(name = gnames[g], items = items, reversed = keys[k, g] < 0)
  })
}

# c(-1, 1, 1, 0, 1): psych's keys vector of one scale, 1 for an item keyed
# in the scale's direction, -1 for a reverse-keyed one, 0 for an item not
# in it; matched to the items by name when it has names, else by position.
keys_signs <- function(keys, names, n, what, data) {
  at <- names(keys)
  if (is.null(at) && length(keys) != n) {
    abort(what, " is a keys vector of ", length(keys), " entries without names, but ", data, " has ", n,
          " items: give one entry per item, or name the entries by the items")
  }
  k <- which(keys != 0)
  items <- if (is.null(at)) as.list(k - 1) else as.list(at[k])
  list(list(name = "", items = items, reversed = keys[k] < 0))
}

# c("A", "A", "B", NA, ...): each item's scale, NA for an item in none. The
# scales are a factor's levels, the distinct numbers in increasing order,
# or the distinct strings in their order of first appearance.
keys_vector <- function(keys, n, what, data) {
  if (is.logical(keys)) {
    abort(what, " is a logical vector: TRUE and FALSE do not name scales; give each item's scale ",
          "by name or number, or a list of the items of each scale")
  }
  if (!is.numeric(keys) && !is.character(keys) && !is.factor(keys)) {
    abort(what, " must be a list of items per scale, a keys matrix, or a vector giving each ",
          "item's scale; not ", typeof(keys), " values")
  }
  if (length(keys) != n) {
    abort(what, " is a vector of length ", length(keys), " but ", data, " has ", n, " items: give each item's ",
          "scale (NA for none), or a list of the items of each scale")
  }
  levels <- if (is.factor(keys)) levels(keys) else if (is.numeric(keys)) sort(unique(keys[!is.na(keys)]))
            else unique(keys[!is.na(keys)])
  key <- as.character(keys)
  lapply(as.character(levels), function(l) {
    k <- which(key == l)
    list(name = l, items = as.list(k - 1), reversed = logical(length(k)))
  })
}
