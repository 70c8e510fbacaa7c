# The four-variable matrix whose chained order is 3, 1, 2, 4.
r4 <- matrix(c(1, 0.2, 0.6, 0.1,
               0.2, 1, 0.3, 0.5,
               0.6, 0.3, 1, 0.4,
               0.1, 0.5, 0.4, 1), 4, dimnames = list(letters[1:4], letters[1:4]))

test_that("chain_order starts from the largest row sum, or from first", {
  expect_identical(chain_order(r4), c(c = 3L, a = 1L, b = 2L, d = 4L))
  expect_identical(chain_order(r4, first = "d"), chain_order(r4, first = 4))
  expect_identical(unname(chain_order(r4, first = 4)), direct_ordr(r4, 4L))
  expect_identical(chain_order(unname(r4)), c(3L, 1L, 2L, 4L))
  expect_identical(chain_order(reflect_items(r4, c(1, 4))), chain_order(r4))
})

test_that("chain_order breaks ties as the routine does", {
  # single(0.7) lies below 0.7: the later of two equal values wins; single(0.1)
  # lies above 0.1: the earlier one does.
  for (case in list(list(tie = 0.7, second = 5L), list(tie = 0.1, second = 3L))) {
    r <- tie_matrix(case$tie)
    ord <- chain_order(r, first = 1)
    expect_identical(ord[2], case$second, info = case$tie)
    expect_identical(ord, direct_ordr(r, 1L), info = case$tie)
    expect_identical(chain_order(r), direct_ordr(r, 0L), info = case$tie)
  }
})

test_that("rearrange takes the variables in the order given, repeats included", {
  expect_identical(unname(rearrange(r4, c(3, 1, 2, 4))),
                   matrix(c(1, 0.6, 0.3, 0.4, 0.6, 1, 0.2, 0.1, 0.3, 0.2, 1, 0.5, 0.4, 0.1, 0.5, 1), 4))
  x <- rearrange(r4, c("c", "a", "c"))
  expect_identical(dimnames(x), list(c("c", "a", "c"), c("c", "a", "c")))
  expect_identical(unname(x), matrix(c(1, 0.6, 1, 0.6, 1, 0.6, 1, 0.6, 1), 3))
  for (r in list(harman24, random_cor(2), tie_matrix(0.7))) {
    ord <- chain_order(r)
    expect_identical(unname(rearrange(r, ord)), direct_rrdr(r, ord))
    expect_identical(rownames(rearrange(r, ord)), rownames(r)[ord])
    expect_identical(unname(rearrange(r, ord[1:3])), direct_rrdr(r, ord[1:3]))
  }
})

test_that("reflect flips signs off the diagonal, twice restores", {
  x <- reflect_items(r4, c("a", "c"))
  expect_identical(dimnames(x), dimnames(r4))
  expect_identical(x, r4 * outer(c(-1, 1, -1, 1), c(-1, 1, -1, 1)))
  expect_identical(reflect_items(r4, c(2, 2)), r4)
  expect_identical(reflect_items(r4, integer(0)), r4)
  z <- reflect_items(diag(2), 1)
  expect_identical(1 / z[1, 2], -Inf)  # the zero became -0
  v <- random_cor(3)
  expect_identical(unname(reflect_items(v, c(2, 5, 2, 7))), direct_rflt(v, c(2, 5, 2, 7)))
})

test_that("the caller's matrix is left as it was", {
  r <- r4
  reflect_items(r, 1)
  rearrange(r, 4:1)
  chain_order(r)
  proportionality(r)
  expect_identical(r, r4)
})
