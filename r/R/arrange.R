#' Chained order of the variables
#'
#' Starts from `first`, or from the variable with the largest sum of squared
#' entries along its row, and then appends, one at a time, the variable not
#' yet placed whose absolute entry in the row of the one placed last is
#' largest. Rearranging `r` by this order ([rearrange()]) puts strongly
#' related variables next to each other.
#'
#' The running maximum is held in single precision, so among equal absolute
#' values the last is taken when rounding to single lowers the value (0.7)
#' and the first otherwise (0.1). When no remaining entry is above 0 the
#' lowest-numbered unplaced variable is taken, so the result is always a
#' permutation. The result depends only on absolute values.
#'
#' @param r a square numeric matrix with finite entries, read along its
#'   rows; it need not be symmetric.
#' @param first `NULL`, or the first variable as an index or a name.
#' @return An integer vector of variable indices in the chained order, named
#'   by the variables when `r` has names.
#' @examples
#' ord <- chain_order(harman24)
#' head(ord)
#' chain_order(harman24, first = "Addition")[1:5]
#' @export
chain_order <- function(r, first = NULL) {
  input <- matrix_input(r)
  opts <- list()
  if (!is.null(first)) opts$first <- item_ref(first, "first")
  out <- core_run(input, "order", opts, "order")
  core_warn(out$warnings)
  ord <- as.integer(out$arrays$order)
  if (has_names(r)) names(ord) <- as.character(input_info(input)$items)[ord]
  ord
}

# A matrix argument as the core's input, named WHAT in messages: the core
# reads it as reliability() reads its data.
matrix_input <- function(r, what = "r") core_input(r, arg = what)

# Whether the items of R have names to give the result: a matrix's
# dimnames, or those of any other input the core reads.
has_names <- function(r) !is.matrix(r) || !is.null(colnames(r)) || !is.null(rownames(r))

# One item as the core takes it: a name, or a 1-based number sent 0-based.
item_ref <- function(x, what) {
  if (is.factor(x)) x <- as.character(x)
  if (length(x) != 1L || !(is.character(x) || is.numeric(x))) {
    abort(what, " must be one item, by number or name")
  }
  if (is.numeric(x)) whole_positions(x, what) - 1 else x
}

# Numbers of items as the core takes them: whole, from 1 (0 and negative
# numbers name no item in R).
whole_positions <- function(x, what) {
  bad <- which(is.na(x) | !is.finite(x) | x != round(x) | x < 1)
  if (length(bad)) abort(what, ": ", format(x[bad[1L]]), " is not an item number (items are numbered from 1)")
  x
}

# Items given by number or name, as 1-based positions of R's items; the
# order of a rearrangement is R's own argument, which the core never sees.
positions <- function(x, what, names, n) {
  if (is.factor(x)) x <- as.character(x)
  if (is.character(x)) {
    idx <- match(x, names)
    bad <- which(is.na(idx))
    if (length(bad)) abort(what, ": unknown item '", x[bad[1L]], "'")
  } else if (is.numeric(x)) {
    bad <- which(is.na(x) | x != round(x) | x < 1 | x > n)
    if (length(bad)) abort(what, ": item ", format(x[bad[1L]]), " is outside 1..", n)
    idx <- as.integer(x)
  } else {
    abort(what, " must give items by number or name, not ", typeof(x), " values")
  }
  idx
}

#' Rearrange a symmetric matrix by an order of its variables
#'
#' @param r a square, symmetric numeric matrix with finite entries.
#' @param order the variables, as indices or names, in the order wanted.
#'   It may leave variables out and may list a variable more than once (its
#'   row and column then appear again, and where two copies meet stands its
#'   diagonal entry), but may not be longer than `r` has rows.
#' @return The matrix of the variables `order`, in that order, with
#'   dimnames to match.
#' @examples
#' ord <- chain_order(harman24)
#' round(rearrange(harman24, ord)[1:5, 1:5], 2)
#' rearrange(harman24, c("Addition", "Code", "CountingDots"))
#' @export
rearrange <- function(r, order) {
  input <- matrix_input(r)
  out <- core_run(input, "order", list(), c("order", "matrix"))
  core_warn(out$warnings)
  names <- as.character(input_info(input)$items)
  n <- length(names)
  if (!length(order)) abort("order is empty: give at least one item")
  if (length(order) > n) {
    abort("order lists ", length(order), " items but r has only ", n,
          ": the rearranged matrix cannot be larger than r")
  }
  idx <- positions(order, "order", names, n)
  # The core's matrix is r (checked and made symmetric) in the chained
  # order; each wanted entry is taken from it as it stands.
  at <- integer(n)
  at[as.integer(out$arrays$order)] <- seq_len(n)
  at <- at[idx]
  # In the chained order itself (the usual call) it is the core's matrix,
  # with no copy taken.
  x <- out$arrays$matrix
  if (length(at) != n || any(at != seq_len(n))) x <- x[at, at, drop = FALSE]
  if (has_names(r)) dimnames(x) <- list(names[idx], names[idx])
  x
}

#' Reflect variables of a symmetric matrix
#'
#' Reverses the sign of every off-diagonal entry in the rows and columns of
#' the listed variables, which turns a correlation matrix into that of the
#' same variables with the listed ones negated. The diagonal is kept; an
#' entry between two listed variables keeps its sign, and a variable listed
#' twice ends as it started. The sign is flipped bit-wise, so a zero becomes
#' a negative zero.
#'
#' @param r a square, symmetric numeric matrix with finite entries.
#' @param variables the variables to reflect, as indices or names; may be
#'   empty.
#' @return The reflected matrix, with the dimnames of `r`.
#' @examples
#' x <- reflect_items(harman24, c("Cubes", "Flags"))
#' round(x[1:4, 1:4], 3)
#' @export
reflect_items <- function(r, variables) {
  input <- matrix_input(r)
  if (is.factor(variables)) variables <- as.character(variables)
  if (!is.null(variables) && !is.character(variables) && !is.numeric(variables)) {
    abort("variables must give items by number or name, not ", typeof(variables), " values")
  }
  refs <- if (is.numeric(variables)) as.list(whole_positions(variables, "variables") - 1) else as.list(variables)
  out <- core_run(input, "order", list(reflect = refs), c("order", "matrix"),
                  c(reflect = "variables"))
  core_warn(out$warnings)
  names <- as.character(input_info(input)$items)
  n <- length(names)
  at <- integer(n)
  at[as.integer(out$arrays$order)] <- seq_len(n)
  x <- out$arrays$matrix[at, at, drop = FALSE]
  if (has_names(r)) dimnames(x) <- list(names, names)
  x
}
