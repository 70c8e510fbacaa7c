#' Multiple-group model of item groups: alpha, omega, loadings, residuals
#'
#' Sums the items of each group with unit weights into a composite and
#' returns, for every group, its alpha and omega, the correlations of every
#' item with every composite, the correlations between the composites, and
#' the residual item correlations that the model leaves.
#'
#' @section Groups:
#' `groups` is either a list with one vector per group, giving the group's
#' items as indices or as names of rows of `r` (a named list names the
#' groups), or a vector with one entry per item giving the item's group
#' (`NA` for an item in no group; the groups are then the levels of a
#' factor, the distinct numbers in increasing order, or the distinct strings
#' in their order of first appearance). No item may be in two groups and no
#' group may be empty.
#'
#' The items of a group need not be neighbours in `r`: the items are
#' arranged so that each group is one run, in the order the groups are
#' given and with the items of a group in the order listed, followed by the
#' items in no group. Every result except `matrix` is mapped back to the
#' items of `r`; `order` gives the arrangement.
#'
#' @section Reverse-keyed items:
#' In the list form, an item name written with a leading `-` (`"-x3"`)
#' marks a reverse-keyed item: its row and column of `r` are reflected
#' (their signs reversed) before the model is computed, so a reverse-keyed
#' item that fits its scale loads positively, and every result describes
#' the item as reflected. `reflected` says which items were. A name that is
#' itself a row of `r` is taken as it stands, so an item called `"-a"` is
#' reversed as `"--a"`. Negative indices are an error, not a way of leaving
#' items out: a group lists the items it holds.
#'
#' @section Communality iterations:
#' With `niter` > 0 the unit (or given) diagonal of each group whose alpha is
#' positive is replaced by the items' communalities, re-estimated from the
#' composite `niter` times, before the composites are standardised. The
#' default of 10 iterations is where the method settles in practice: on the
#' bundled 24 ability tests the omegas agree with those from 25 iterations
#' to better than 1e-4, while 5 iterations still leave differences of up to
#' 4e-4. With `niter = 0` the diagonal is left as given and omega is
#' not defined; the library then writes a placeholder 1 for every omega,
#' which is never shown as a value: `omega` is `NA`.
#'
#' @param r a square, symmetric numeric matrix of item correlations or
#'   covariances, with finite entries. Its dimnames name the items.
#' @param groups the groups of items; see the section Groups.
#' @param niter the number of communality iterations, a whole number 0 or
#'   more.
#' @return An object of class `vorlan_mimm`, a list with
#'   \item{alpha, omega, size}{per group: alpha, omega (`NA` when `niter` is
#'     0) and the number of items.}
#'   \item{loadings}{items x groups: each item's correlation with each
#'     composite (a covariance over the composite's standard deviation when
#'     `r` holds covariances).}
#'   \item{composites}{groups x groups: the correlations of the composites.
#'     The diagonal is the standardised variance, close to but not always
#'     exactly 1.}
#'   \item{communalities}{the item diagonal the model ends with: the last
#'     communalities of iterated groups, the diagonal of `r` otherwise.}
#'   \item{residuals}{items x items: each item correlation minus the one the
#'     model implies (the two items' loadings on their own composites times
#'     the correlation of those composites), with a zero diagonal; `NULL`
#'     when some item is in no group, with the reason in
#'     `residuals_reason`.}
#'   \item{residuals_reason}{`NULL`, or why there are no residuals.}
#'   \item{matrix}{the extended matrix of order items + groups as the
#'     library leaves it: the arranged items (see `order`), then one row and
#'     column per composite.}
#'   \item{order}{the items of `r` in their arranged order.}
#'   \item{groups}{the items of each group, as indices into `r`.}
#'   \item{reflected}{one logical per item: `TRUE` for a reverse-keyed item.}
#'   \item{niter}{the number of iterations used.}
#' @seealso [residuals.vorlan_mimm()]
#' @examples
#' fit <- mimm(harman24, harman24_groups)
#' fit
#' round(fit$loadings[1:6, ], 2)
#' # The same groups given item by item, two tests left out.
#' g <- rep(names(harman24_groups), lengths(harman24_groups))
#' g[c(3, 11)] <- NA
#' mimm(harman24, g)$alpha
#' @export
mimm <- function(r, groups, niter = 10L) {
  m <- check_matrix(r, symmetric = TRUE)
  niter <- check_count(niter, "niter")
  gr <- parse_groups(groups, m$n, m$names)
  ni <- m$n
  nf <- length(gr$items)
  if (ni + nf > max_order) {
    abort("r has ", ni, " items and groups gives ", nf, " groups; items and groups may be at most ",
          max_order, " together")
  }

  # The arranged items: group by group, then the ungrouped ones. Position p
  # of the arrangement holds item order[p] of r.
  grouped <- unlist(gr$items, use.names = FALSE)
  order <- c(grouped, setdiff(seq_len(ni), grouped))
  size <- lengths(gr$items)
  last <- cumsum(size)
  first <- last - size + 1L
  ind <- as.integer(c(first, last))

  a <- m$r[order, order, drop = FALSE]
  flip <- which(gr$reversed[order])
  if (length(flip)) a <- .C(C_rflt_, a, as.integer(flip), length(flip), ni)[[1L]]
  n <- ni + nf
  x <- matrix(0, n, n)
  x[seq_len(ni), seq_len(ni)] <- a
  out <- .C(C_mimm_, x, ind, ni, nf, niter, alpha = double(nf), omega = double(nf))
  x <- matrix(out[[1L]], n, n)

  items <- seq_len(ni)
  comps <- ni + seq_len(nf)
  back <- integer(ni)
  back[order] <- items  # position of each item of r in the arrangement
  gnames <- gr$names
  inames <- m$names

  loadings <- x[back, comps, drop = FALSE]
  dimnames(loadings) <- list(inames, gnames)
  composites <- x[comps, comps, drop = FALSE]
  dimnames(composites) <- list(gnames, gnames)
  communalities <- diag(x)[back]
  names(communalities) <- inames

  residuals <- NULL
  reason <- NULL
  if (length(grouped) < ni) {
    left <- setdiff(items, grouped)
    shown <- label(utils::head(left, 5L), inames)
    if (length(left) > 5L) shown <- c(shown, paste("and", length(left) - 5L, "more"))
    reason <- paste0("no residuals: item", if (length(left) > 1L) "s " else " ",
                     paste(shown, collapse = ", "),
                     if (length(left) > 1L) " are" else " is", " in no group")
  } else {
    # The model's matrix may hold NaN or infinities even from a finite r (an
    # item of zero variance, covariances beyond the single-precision range):
    # they are the model's results, and resid_ takes them as they are.
    res <- .C(C_resid_, x, ind, ni, nf, NAOK = TRUE)[[1L]]
    residuals <- matrix(res, n, n)[back, back, drop = FALSE]
    dimnames(residuals) <- list(inames, inames)
  }

  alpha <- stats::setNames(out$alpha, gnames)
  omega <- stats::setNames(if (niter == 0L) rep(NA_real_, nf) else out$omega, gnames)
  xlabels <- c(if (is.null(inames)) as.character(order) else inames[order], gnames)
  dimnames(x) <- list(xlabels, xlabels)
  reflected <- stats::setNames(gr$reversed, inames)
  group_items <- stats::setNames(lapply(gr$items, as.integer), gnames)

  structure(list(alpha = alpha, omega = omega, size = stats::setNames(size, gnames),
                 loadings = loadings, composites = composites,
                 communalities = communalities, residuals = residuals,
                 residuals_reason = reason, matrix = x, order = order,
                 groups = group_items, reflected = reflected, niter = niter),
            class = "vorlan_mimm")
}

# The groups as item indices, with group names and the reverse-keyed items.
parse_groups <- function(groups, n, names) {
  reversed <- logical(n)
  if (is.list(groups)) {
    if (!length(groups)) abort("groups is an empty list: give at least one group")
    items <- vector("list", length(groups))
    for (g in seq_along(groups)) {
      what <- paste0("groups[[", g, "]]")
      v <- groups[[g]]
      if (!length(v)) abort(what, " is empty: every group needs at least one item")
      idx <- resolve(v, what, n, names, noun = "item", reverse = TRUE)
      dup <- idx[duplicated(idx)]
      if (length(dup)) abort(what, " lists item ", label(dup[1L], names), " twice")
      reversed[idx[attr(idx, "reversed")]] <- TRUE
      items[[g]] <- as.vector(idx)
    }
    gnames <- names(groups)
    if (is.null(gnames)) gnames <- character(length(groups))
    blank <- is.na(gnames) | gnames == ""
    gnames[blank] <- paste0("G", which(blank))
  } else if (is.atomic(groups) && !is.null(groups)) {
    if (length(groups) != n) {
      abort("groups is a vector of length ", length(groups), " but r has ", n,
            " items: give each item's group (NA for none), or a list of item vectors")
    }
    if (is.factor(groups)) {
      levels <- levels(groups)
      key <- as.character(groups)
    } else if (is.character(groups)) {
      key <- groups
      levels <- unique(key[!is.na(key)])
    } else if (is.numeric(groups) || is.logical(groups)) {
      key <- as.character(groups)
      levels <- as.character(sort(unique(groups[!is.na(groups)])))
    } else {
      abort("groups must be a list of item vectors or a vector giving each item's group, not ",
            typeof(groups), " values")
    }
    if (!length(levels)) abort("groups puts no item in any group")
    items <- lapply(levels, function(l) which(key == l))
    empty <- which(lengths(items) == 0L)
    if (length(empty)) abort("groups has level '", levels[empty[1L]], "' with no items")
    gnames <- levels
  } else {
    abort("groups must be a list of item vectors or a vector giving each item's group, not ",
          describe(groups))
  }
  dup <- gnames[duplicated(gnames)]
  if (length(dup)) abort("groups has two groups named '", dup[1L], "'")
  all <- unlist(items, use.names = FALSE)
  twice <- all[duplicated(all)]
  if (length(twice)) {
    u <- twice[1L]
    where <- which(vapply(items, function(v) u %in% v, logical(1)))
    abort("item ", label(u, names), " is in more than one group: groups[[", where[1L],
          "]] and groups[[", where[2L], "]]")
  }
  list(items = items, names = gnames, reversed = reversed)
}

#' @rdname mimm
#' @param x an object of class `vorlan_mimm`.
#' @param digits the number of significant digits to print.
#' @param ... further arguments, ignored.
#' @export
print.vorlan_mimm <- function(x, digits = 3L, ...) {
  nf <- length(x$alpha)
  ni <- length(x$communalities)
  cat("Multiple-group model: ", ni, " items in ", nf, " group", if (nf > 1L) "s", ", ",
      x$niter, " communality iteration", if (x$niter != 1L) "s", "\n\n", sep = "")
  tab <- data.frame(size = x$size, alpha = x$alpha, omega = x$omega,
                    row.names = names(x$alpha))
  print(tab, digits = digits)
  if (x$niter == 0L) cat("(no omega without communality iterations)\n")
  cat("\nComposite correlations:\n")
  print(x$composites, digits = digits)
  if (any(x$reflected)) {
    cat("\nReflected items:", paste(label(which(x$reflected), names(x$reflected)), collapse = ", "),
        "\n")
  }
  if (!is.null(x$residuals_reason)) cat("\nNote:", x$residuals_reason, "\n")
  invisible(x)
}

#' Residual correlations of a multiple-group model
#'
#' @param object an object of class `vorlan_mimm`, made by [mimm()].
#' @param ... further arguments, ignored.
#' @return The items x items matrix of residual correlations. It is an
#'   error to ask for them when some item is in no group.
#' @examples
#' fit <- mimm(harman24, harman24_groups)
#' res <- residuals(fit)
#' # The largest residual and its two tests.
#' k <- which.max(abs(res))
#' res[k]
#' rownames(res)[c(row(res)[k], col(res)[k])]
#' @export
residuals.vorlan_mimm <- function(object, ...) {
  if (is.null(object$residuals)) abort(object$residuals_reason)
  object$residuals
}
