h <- harman24
g <- harman24_groups
asym <- h
asym[3, 7] <- 0.41
asym[7, 3] <- 0.14
with_na <- h
with_na[2, 1] <- with_na[1, 2] <- NA
with_inf <- h
with_inf[5, 5] <- Inf
renamed <- h
colnames(renamed)[4] <- "Flag"
unused <- factor(rep(names(g), lengths(g)), levels = c(names(g), "extra"))

# Each bad call with the message it must stop with. All are checked before
# any routine runs.
cases <- list(
  list(quote(mimm(1:4, list(1:2))), "r is not a matrix but a integer"),
  list(quote(mimm(as.data.frame(h), g)), "as.matrix"),
  list(quote(mimm(matrix(letters[1:4], 2), list(1:2))), "r is not numeric: it holds character"),
  list(quote(mimm(h[1:3, 1:4], list(1:2))), "r is not square: it has 3 rows and 4 columns"),
  list(quote(mimm(matrix(numeric(0), 0, 0), list())), "r is empty"),
  list(quote(mimm(asym, g)), "r is not symmetric: r[3, 7] = 0.41 but r[7, 3] = 0.14", fixed = TRUE),
  list(quote(mimm(with_na, g)), "r[2, 1] is NA", fixed = TRUE),
  list(quote(mimm(with_inf, g)), "r[5, 5] is Inf", fixed = TRUE),
  list(quote(mimm(renamed, g)), "row 4 is 'Flags' but column 4 is 'Flag'"),
  list(quote(mimm(h, list(1:3, c("Flags", "x9")))), "groups[[2]] names item 'x9', which is not a row of r", fixed = TRUE),
  list(quote(mimm(h, list(1:3, 3:4))), "item 'PaperFormBoard' is in more than one group: groups[[1]] and groups[[2]]", fixed = TRUE),
  list(quote(mimm(h, list(1:3, integer(0)))), "groups[[2]] is empty", fixed = TRUE),
  list(quote(mimm(h, list(c(1, 25)))), "groups[[1]] has item 25, outside 1..24", fixed = TRUE),
  list(quote(mimm(h, list(c(1, -2)))), "outside 1..24; to mark a reverse-keyed item"),
  list(quote(mimm(h, list(c(1, 1.5)))), "groups[[1]] has 1.5, which is not a whole number", fixed = TRUE),
  list(quote(mimm(h, list(c(1, NA)))), "groups[[1]] has an NA at position 2", fixed = TRUE),
  list(quote(mimm(h, list(c(2, 2)))), "groups[[1]] lists item 'Cubes' twice", fixed = TRUE),
  list(quote(mimm(h, list(TRUE))), "groups[[1]] must give indices or names", fixed = TRUE),
  list(quote(mimm(h, list())), "groups is an empty list"),
  list(quote(mimm(h, NULL)), "groups must be a list of item vectors"),
  list(quote(mimm(h, rep(1, 23))), "groups is a vector of length 23 but r has 24 items"),
  list(quote(mimm(h, rep(NA, 24))), "groups puts no item in any group"),
  list(quote(mimm(h, unused)), "groups has level 'extra' with no items"),
  list(quote(mimm(h, list(a = 1:2, a = 3:4))), "groups has two groups named 'a'"),
  list(quote(mimm(unname(h), list("Cubes"))), "groups[[1]] names items, but r has no row names", fixed = TRUE),
  list(quote(mimm(h, g, niter = -1)), "niter must be one whole number, 0 or more; got -1"),
  list(quote(mimm(h, g, niter = 2.5)), "niter must be one whole number"),
  list(quote(mimm(h, g, niter = NA)), "niter must be one whole number"),
  list(quote(mimm(h, g, niter = "10")), "niter must be one whole number"),
  list(quote(mimm(h, g, niter = 1:2)), "niter must be one whole number"),
  list(quote(mimm(h, g, niter = 3e9)), "niter must be one whole number"),
  list(quote(chain_order(h, first = 25)), "first has variable 25, outside 1..24"),
  list(quote(chain_order(h, first = 0)), "first has variable 0, outside 1..24"),
  list(quote(chain_order(h, first = 1:2)), "first must be one index or one name"),
  list(quote(chain_order(h, first = "zz")), "first names variable 'zz', which is not a row of r"),
  list(quote(chain_order(with_na)), "r[2, 1] is NA", fixed = TRUE),
  list(quote(rearrange(h, integer(0))), "order is empty"),
  list(quote(rearrange(h, c(1, 30))), "order has variable 30, outside 1..24"),
  list(quote(rearrange(h, c(1, 3e9))), "order has variable 3e+09, outside 1..24", fixed = TRUE),
  list(quote(rearrange(h, rep(1, 25))), "order lists 25 variables but r has only 24 rows"),
  list(quote(rearrange(h, c("Cubes", NA))), "order has an NA at position 2"),
  list(quote(rearrange(asym, 1:3)), "r is not symmetric"),
  list(quote(reflect_items(h, 0)), "variables has variable 0, outside 1..24"),
  list(quote(reflect_items(h, "zz")), "variables names variable 'zz'"),
  list(quote(reflect_items(h, list(1))), "variables must give indices or names"),
  list(quote(proportionality(h, power = 0.005)), "power = 0.005 is not a multiple of 0.01"),
  list(quote(proportionality(h, power = 1 + 1e-7)), "is not a multiple of 0.01"),
  list(quote(proportionality(h, power = 0)), "power must not be 0"),
  list(quote(proportionality(h, power = 3e7)), "power = 3e+07 is too large", fixed = TRUE),
  list(quote(proportionality(h, power = 1e308)), "power = 1e+308 is too large", fixed = TRUE),
  list(quote(proportionality(h, power = NA)), "power must be one finite number"),
  list(quote(proportionality(h, power = "1")), "power must be one finite number"),
  list(quote(proportionality(h, power = Inf)), "power must be one finite number"),
  list(quote(proportionality(h, leave_pair_out = NA)), "leave_pair_out must be TRUE or FALSE"),
  list(quote(proportionality(h, leave_pair_out = "yes")), "leave_pair_out must be TRUE or FALSE"),
  list(quote(proportionality(asym)), "r is not symmetric")
)

test_that("every bad argument stops with a message that names it", {
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = isTRUE(case$fixed), class = "vorlan_error",
                 info = deparse(case[[1]]))
  }
})

test_that("rounding differences across the diagonal are accepted, larger ones are not", {
  v <- random_cov(5)
  r <- stats::cov2cor(v)  # its mirrored entries differ in the last bits
  expect_false(identical(r, t(r)))
  expect_identical(proportionality(r), unname_prop(r, 0L, 100L))
  expect_identical(unname(mimm(r, list(1:3, 4:7))$matrix),
                   direct_mimm(unname(r), c(3, 4), 10L)$matrix)
  r <- diag(2)
  r[1, 2] <- 0.3
  r[2, 1] <- 0.3 * (1 + 1e-12)
  expect_error(reflect_items(r, 1), "r[1, 2] = 0.3 but r[2, 1] = 0.3000000000003", fixed = TRUE,
               class = "vorlan_error")
})

test_that("chain_order reads rows and accepts a matrix that is not symmetric", {
  r <- tie_matrix(0.4)
  r[2, 1] <- 0.9
  expect_identical(chain_order(r, first = 2), direct_ordr(r, 2))
  expect_identical(chain_order(r, first = 2)[2], 1L)
})

test_that("powers on the 0.01 grid are taken as written", {
  expect_identical(proportionality(h, power = 0.29), unname_prop(h, 0L, 29L))
  expect_identical(proportionality(h, power = -0.5), unname_prop(h, 0L, -50L))
})
