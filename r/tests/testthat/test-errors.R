# Each bad call with the message it must stop with. The messages are the
# analysis core's (the same as the command's and Python's), with items
# counted from 1 and arguments named as the R function names them, or the
# package's own where an R value cannot become the core's input.
h <- harman24
g <- harman24_groups
asym <- h
asym[3, 7] <- 0.41
asym[7, 3] <- 0.14
with_na <- h
with_na[2, 1] <- with_na[1, 2] <- NA
above_1 <- h
above_1[5, 6] <- above_1[6, 5] <- 1.2
renamed <- h
colnames(renamed)[4] <- "Flag"

cases <- list(
  # the matrix: shape and kind in R, its values in the core
  list(quote(mimm(1:4, list(1:2))), "r must be a data frame or matrix of item scores"),
  list(quote(mimm(matrix(letters[1:4], 2), list(1:2))), "r: no items: every column is left out"),
  list(quote(mimm(asym, g)), "not symmetric: the entry of 'SentenceCompletion' and 'PaperFormBoard' is 0.14 below the diagonal and 0.41 above it"),
  list(quote(mimm(with_na, g, input = "cor")), "r: the entry of 'Cubes' and 'VisualPerception' is nan, not a finite number"),
  list(quote(mimm(above_1, g)), "the correlation of 'PargraphComprehension' and 'GeneralInformation' is 1.2, outside [-1, 1]"),
  list(quote(mimm(renamed, g)), "row name 'Flags' differs from column name 'Flag'"),
  list(quote(reliability(h, g, input = "matrix")), "input:"),
  list(quote(reliability(tempfile(fileext = ".csv"), g)), "cannot open"),
  # the groups
  list(quote(mimm(h, list(1:3, c("Flags", "x9")))), "groups: group 'G2': unknown item 'x9'"),
  list(quote(reliability(h, list(1:3, c("Flags", "x9")))), "keys: group 'G2': unknown item 'x9'"),
  list(quote(mimm(h, list(1:3, integer(0)))), "group 'G2' is empty"),
  list(quote(mimm(h, list(c(1, 25)))), "item 25 is outside 1..24"),
  list(quote(mimm(h, list(c(1, 0)))), "groups[[1]] has 0 at position 2"),
  list(quote(reliability(h, list(a = c(1, 1.5)))), "keys$a has 1.5 at position 2"),
  list(quote(mimm(h, list(c(2, 2)))), "item 'Cubes' is listed twice"),
  list(quote(mimm(h, list(TRUE))), "groups[[1]] must give item names or numbers, not logical values"),
  list(quote(mimm(h, list())), "groups: no groups given"),
  list(quote(mimm(h, rep(2, 23))), "groups is a vector of length 23 but r has 24 items"),
  list(quote(mimm(h, rep(1, 23))), "groups is a keys vector of 23 entries without names, but r has 24 items"),
  list(quote(reliability(h, rep(c(TRUE, FALSE), 12))), "keys is a logical vector: TRUE and FALSE do not name scales"),
  list(quote(mimm(h, list(a = 1:2, a = 3:4))), "the group name 'a' is used twice"),
  list(quote(mimm(unname(h), list("Cubes"))), "groups: group 'G1': unknown item 'Cubes'"),
  list(quote(reliability(h, matrix(1, 3, 2))), "keys is a keys matrix of 3 rows without row names, but x has 24 items"),
  list(quote(reliability(h, matrix(0.5, 24, 2))), "keys[1, 1] is 0.5: a keys matrix holds 1, -1 and 0"),
  list(quote(reliability(h, list(1:4), reverse = 9)), "reverse: item 'WordMeaning' is in no group"),
  list(quote(reliability(h, list(1:4), reverse = c(2, 2))), "reverse: item 'Cubes' is listed twice"),
  # the options
  list(quote(mimm(h, g, niter = -1)), "is outside 0 to 100000"),
  list(quote(mimm(h, g, niter = 3e9)), "niter: 3000000000"),
  list(quote(mimm(h, g, niter = 2.5)), "niter: must be a whole number"),
  list(quote(mimm(h, g, niter = "10")), "niter: must be a whole number, not text"),
  list(quote(reliability(h, g, threads = -1)), "threads: -1 is outside 0 to 1024"),
  list(quote(reliability(h, g, n = 2.5)), "n: must be a whole number"),
  list(quote(reliability(h, g, n = 0)), "n: 0 respondents; give the number of respondents behind the matrix"),
  list(quote(mimm(h, g, n = 0)), "or leave n out when it is not known"),
  list(quote(chain_order(h, first = 25)), "first: item 25 is outside 1..24"),
  list(quote(chain_order(h, first = 0)), "first: 0 is not an item number"),
  list(quote(chain_order(h, first = 1:2)), "first must be one item"),
  list(quote(chain_order(h, first = "zz")), "first: unknown item 'zz'"),
  list(quote(rearrange(h, integer(0))), "order is empty"),
  list(quote(rearrange(h, c(1, 30))), "order: item 30 is outside 1..24"),
  list(quote(rearrange(h, rep(1, 25))), "order lists 25 items but r has only 24"),
  list(quote(reflect_items(h, 0)), "variables: 0 is not an item number"),
  list(quote(reflect_items(h, "zz")), "variables: unknown item 'zz'"),
  list(quote(proportionality(h, power = 0.005)), "power: 0.005 is off the 0.01 grid"),
  list(quote(proportionality(h, power = 0)), "power: 0 would make every coefficient 1"),
  list(quote(proportionality(h, power = 3e7)), "power: 3e+07 is too large: at most 167772.16"),
  list(quote(proportionality(h, leave_pair_out = NA)), "leave_pair_out must be TRUE or FALSE"),
  # the bootstrap
  list(quote(reliability(h, g, n = 145, bootstrap = 100)), "bootstrap: resamples respondents, and x holds a correlation matrix"),
  list(quote(reliability(satact, list(4:6), seed = 3)), "seed: applies to the bootstrap intervals only; give bootstrap"),
  list(quote(reliability(satact, list(4:6), bootstrap = 100, level = 1.5)), "level: 1.5 is not between 0 and 1"),
  list(quote(reliability(satact, list(4:6), bootstrap = 2.5)), "bootstrap: must be a whole number"),
  list(quote(reliability(satact, list(4:6), bootstrap = 10, seed = -1)), "seed: -1 is outside 0 to"),
  # scores
  list(quote(reliability(data.frame(a = c("x", "y", "x"), b = 1:3), recode = c(x = 1))),
       "(column 'a'): not a number and not one of the recoded answers: 'y'"),
  list(quote(reliability(satact[1:2, ], list(4:6))), "x: too few respondents: 2 with a score for"),
  list(quote(reliability(data.frame(a = 1:3, z = complex(3)))), "x column 'z' holds complex values"),
  list(quote(reliability(list(1))), "x must be a data frame or matrix of item scores")
)

test_that("every bad argument stops with a vorlan_error that names it", {
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "vorlan_error", info = deparse(case[[1]]))
  }
})

test_that("the error carries the core's status and the entry, counted from 1", {
  e <- tryCatch(mimm(asym, g, input = "cor"), vorlan_error = function(e) e)
  expect_identical(e$status, "data")
  expect_identical(c(e$item, e$column), c(7, 3))
  e <- tryCatch(mimm(h, g, niter = -1), vorlan_error = function(e) e)
  expect_identical(e$status, "usage")
  expect_identical(e$argument, "niter")
})

test_that("rounding differences across the diagonal are accepted, and either triangle gives the same bits", {
  set.seed(5)
  x <- matrix(stats::rnorm(60 * 7), 60, 7) %*% matrix(stats::runif(49, -1, 1), 7, 7)
  r <- stats::cov2cor(stats::cov(x))
  expect_false(identical(r, t(r)))
  groups <- list(1:3, 4:7)
  expect_identical(suppressWarnings(mimm(r, groups))[c("alpha", "loadings", "residuals")],
                   suppressWarnings(mimm(t(r), groups))[c("alpha", "loadings", "residuals")])
  r[1, 2] <- r[1, 2] * (1 + 1e-9)
  expect_error(mimm(r, groups), "not symmetric", class = "vorlan_error")
})

test_that("messages name options as R's arguments, with a recode from a factor's own levels", {
  coded <- matrix(c(1, 2, 3, -99, 1, 2, 3, 1, 2, 3, 2, 3, 1, 2, 2, 3, 1, 3, 1, 2, 3, 1, 2, 3, 1, 3, 2, 1, 2, 3),
                  10, dimnames = list(NULL, c("a", "b", "c")))
  # (the other warnings of these few answers aside)
  suppressWarnings(expect_warning(reliability(as.data.frame(coded), list(s = c("a", "b", "c"))),
                                  "mark it missing (missing = -99)", fixed = TRUE, class = "vorlan_warning"))
  lv <- c("never", "sometimes", "often", "4")
  f <- data.frame(a = factor(c("never", "often", "4", "sometimes", "never"), levels = lv), b = c(1, 3, 2, 2, 1))
  expect_error(reliability(f, list(s = c("a", "b")), items = c("a", "b")),
               "(a factor: give its levels their scores, such as recode = c(\"never\" = 1, \"sometimes\" = 2, \"often\" = 3, \"4\" = 4))",
               fixed = TRUE, class = "vorlan_error")
  cases <- list(
    list(quote(reliability(coded, list(s = c("a", "b")), missing = "x")), "missing: 'x' is not a number"),
    list(quote(reliability(coded, list(s = c("A", "b")))), "unknown item 'A' (did you mean 'a'?)"),
    list(quote(reliability(data.frame(a = c("x", "y", "x")), list(s = "a"))),
         "text answers get their scores with recode =")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "vorlan_error", info = deparse(case[[1]]))
  }
})
