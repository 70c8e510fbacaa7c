test_that("leaving the pair out of three variables leaves one entry per profile", {
  r <- diag(3)
  r[1, 2] <- r[2, 1] <- 0.5
  r[1, 3] <- r[3, 1] <- 0.25
  r[2, 3] <- r[3, 2] <- -0.125
  p <- proportionality(r)
  expect_identical(p, matrix(c(1, -1, -1, -1, 1, 1, -1, 1, 1), 3))
  expect_warning(half <- proportionality(r, power = 0.5), "not finite", class = "vorlan_warning")
  expect_identical(is.nan(half), matrix(c(FALSE, TRUE, TRUE, TRUE, FALSE, FALSE, TRUE, FALSE, FALSE), 3))
  expect_identical(proportionality(r, power = 2), matrix(1, 3, 3))
})

test_that("the coefficients are the routine's, in both modes and for several powers", {
  for (r in list(harman24, random_cor(4), tie_matrix(0.7))) {
    for (power in c(1, 2, 0.5, -1, 0.33, 3)) {
      for (lpo in c(TRUE, FALSE)) {
        expect_identical(suppressWarnings(proportionality(r, lpo, power)),
                         unname_prop(r, if (lpo) 0L else 1L, as.integer(round(power * 100))),
                         info = paste(power, lpo))
      }
    }
  }
  expect_identical(dimnames(proportionality(harman24)), dimnames(harman24))
  expect_identical(proportionality(matrix(2, 1, 1)), matrix(1, 1, 1))
})
