# Hostile arguments: every exported function, given anything at all in any
# argument, either returns a result that holds together or stops with the
# package's own error (class "vorlan_error"), raised before any routine
# runs. An error from deeper in R (a subscript out of bounds, a missing value
# in an if) means a check let something through, and a crash of R is the
# fault this guards against most.

set.seed(20261222)

specials <- c(0, -0, 1, -1, 0.5, NA, NaN, Inf, -Inf, 1e308, -1e308, 5e-324,
              3.5e38, 2^31, -2^31, 2^31 - 1, 2^53, 1.5)

# A square matrix that is mostly valid (symmetric, unit diagonal), sometimes
# with a special value or a broken mirror, sometimes named.
some_square <- function() {
  n <- sample(1:6, 1)
  a <- matrix(runif(n * n, -1, 1), n)
  a <- (a + t(a)) / 2
  diag(a) <- 1
  if (runif(1) < 0.25) a[sample(n, 1), sample(n, 1)] <- sample(specials, 1)
  if (runif(1) < 0.5) dimnames(a) <- list(letters[1:n], letters[1:n])
  a
}

# Anything: scalars of every type, vectors at the edges of the integer
# range, lists, factors, data frames, odd matrices.
some_value <- function() {
  switch(sample(16, 1),
    NULL,
    sample(specials, sample(0:4, 1), replace = TRUE),
    sample(c(-3:8, .Machine$integer.max, -.Machine$integer.max), sample(0:5, 1), replace = TRUE),
    NA_integer_,
    sample(c(letters[1:6], "-a", "-b", "", NA), sample(0:4, 1), replace = TRUE),
    sample(c(TRUE, FALSE, NA), sample(0:3, 1), replace = TRUE),
    complex(real = 1, imaginary = 1),
    as.list(sample(-1:7, sample(0:4, 1), replace = TRUE)),
    list(a = 1:2, b = "c", 3),
    factor(sample(c("x", "y", NA), 4, replace = TRUE)),
    data.frame(a = 1:2, b = 3:4),
    matrix(sample(specials, 6, replace = TRUE), 2),
    matrix(letters[1:4], 2),
    array(1, c(2, 2, 2)),
    raw(2),
    function(x) x
  )
}

some_matrix <- function() if (runif(1) < 0.7) some_square() else some_value()

# Well-formed group lists for an order n, by index or (when named) by name,
# a few items reverse-keyed.
some_groups <- function(r) {
  if (!is.matrix(r) || runif(1) < 0.3) return(some_value())
  n <- nrow(r)
  perm <- sample(n)
  cuts <- sort(unique(sample(0:n, sample(1:3, 1), replace = TRUE)))
  parts <- split(perm, findInterval(seq_len(n), cuts, left.open = TRUE))
  if (!is.null(rownames(r)) && runif(1) < 0.5) {
    parts <- lapply(parts, function(p) {
      names <- rownames(r)[p]
      flip <- runif(length(names)) < 0.2
      names[flip] <- paste0("-", names[flip])
      names
    })
  }
  unname(parts)
}

some_items <- function(r) {
  if (!is.matrix(r) || runif(1) < 0.3) return(some_value())
  sample(nrow(r), sample(1:nrow(r), 1), replace = TRUE)
}

outcome <- function(expr) {
  # The core's warnings (NaN results, negative alphas) are expected here.
  tryCatch(list(value = suppressWarnings(expr)), vorlan_error = function(e) list(error = conditionMessage(e)))
}

runs <- 400

test_that("hostile arguments give a result or the package's own error", {
  tally <- c(returned = 0, refused = 0)
  count <- function(o) {
    key <- if (is.null(o$error)) "returned" else "refused"
    tally[[key]] <<- tally[[key]] + 1
    if (!is.null(o$error)) expect_true(nzchar(o$error) && !grepl("\n", o$error))
    o
  }
  for (k in seq_len(runs)) {
    r <- some_matrix()
    kept <- r
    niter <- if (runif(1) < 0.6) sample(0:20, 1) else some_value()
    m <- count(outcome(mimm(r, some_groups(r), niter)))$value
    if (!is.null(m)) {
      expect_s3_class(m, "vorlan_reliability")
      expect_equal(dim(m$loadings), c(nrow(m$items), length(m$alpha)))
      expect_output(print(m))
    }

    first <- if (runif(1) < 0.5) NULL else some_items(r)
    if (is.atomic(first) && length(first) > 1 && runif(1) < 0.7) first <- first[1]
    o <- count(outcome(chain_order(r, first)))$value
    if (!is.null(o)) expect_setequal(as.integer(o), seq_len(nrow(r)))

    order <- some_items(r)
    a <- count(outcome(rearrange(r, order)))$value
    if (!is.null(a)) expect_equal(dim(a), c(length(order), length(order)))

    a <- count(outcome(reflect_items(r, some_items(r))))$value
    if (!is.null(a)) expect_equal(dim(a), dim(r))

    power <- if (runif(1) < 0.6) sample(c(-300:300, 0) / 100, 1) else some_value()
    flag <- if (runif(1) < 0.7) runif(1) < 0.5 else some_value()
    p <- count(outcome(proportionality(r, flag, power)))$value
    if (!is.null(p)) {
      expect_equal(dim(p), dim(r))
      expect_identical(unname(diag(p)), rep(1, nrow(r)))
    }

    # reliability() on anything as x (scores too) and anything as keys.
    x <- if (runif(1) < 0.5) r else some_value()
    f <- count(outcome(reliability(x, if (runif(1) < 0.5) some_groups(r) else some_value(),
                                   n = if (runif(1) < 0.8) NULL else some_value())))$value
    if (!is.null(f)) expect_output(print(f))

    # Whatever happened, the caller's matrix is as it was.
    expect_identical(r, kept)
  }
  # Both outcomes must have happened often, or the generator tests nothing.
  expect_gt(tally[["returned"]], runs / 2)
  expect_gt(tally[["refused"]], runs / 2)
})
