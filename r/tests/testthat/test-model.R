# The model's numbers are the routines' own: the core arranges the groups,
# reflects reverse-keyed items, calls mimm_ and resid_, and maps back; R
# only names what it returns.
h <- harman24

test_that("two items in one group give the known alpha and omega", {
  r <- matrix(c(1, 0.5, 0.5, 1), 2)
  fit <- mimm(r, list(1:2), niter = 1)
  expect_identical(unname(fit$alpha), 0x1.555556p-1)  # single(1 / 1.5)
  expect_identical(unname(fit$omega), 0x1.89d89ep-1)  # single(10 / 13)
  expect_identical(unname(fit$communalities), c(0.75, 0.75))
  expect_identical(fit$scales$items, 2)
  expect_identical(dim(fit$residuals), c(2L, 2L))
})

test_that("on consecutive groups the results are the routines' own, omega included at niter 0", {
  comps <- 24 + 1:5
  for (niter in c(0L, 1L, 10L)) {
    fit <- mimm(h, harman24_groups, niter = niter)
    d <- direct_mimm(h, lengths(harman24_groups), niter)
    expect_identical(unname(fit$alpha), d$alpha)
    # With no iteration the core asks the routine for omega (niter -1).
    omega <- if (niter == 0L) direct_mimm(h, lengths(harman24_groups), -1L)$omega else d$omega
    expect_identical(unname(fit$omega), omega)
    expect_identical(unname(fit$loadings), d$matrix[1:24, comps])
    expect_identical(unname(fit$composites), d$matrix[comps, comps])
    expect_identical(unname(fit$communalities), diag(d$matrix)[1:24])
    expect_identical(unname(fit$residuals), d$residuals)
    expect_identical(unname(fit$composites_observed), direct_mimm(h, lengths(harman24_groups), 0L)$matrix[comps, comps])
  }
  fit <- mimm(h, harman24_groups)
  expect_identical(dimnames(fit$loadings), list(rownames(h), names(harman24_groups)))
  expect_identical(names(fit$omega), names(harman24_groups))
  expect_identical(residuals(fit), fit$residuals)
  expect_identical(coef(fit), fit$loadings)
})

test_that("scattered groups and reverse-keyed items are arranged, reflected and named", {
  v <- random_cov(1)
  groups <- list(a = c("v6", "-v2", "v4"), b = c(7, 1), c = c("-v3", "v5"))
  fit <- suppressWarnings(mimm(v, groups, niter = 3))
  # By hand: standardise, arrange, negate the reverse-keyed rows and
  # columns, call the routines.
  perm <- c(6L, 2L, 4L, 7L, 1L, 3L, 5L)
  s <- c(1, -1, 1, 1, 1, -1, 1)
  r <- stats::cov2cor(v)
  r <- (r + t(r)) / 2
  d <- direct_mimm(r[perm, perm] * outer(s, s), c(3, 2, 2), 3)
  expect_identical(rownames(fit$loadings), paste0("v", perm))
  expect_equal(unname(fit$loadings), d$matrix[1:7, 7 + 1:3], tolerance = 1e-15)
  expect_equal(unname(fit$residuals), d$residuals, tolerance = 1e-15)
  expect_identical(unname(fit$alpha), d$alpha)
  expect_identical(fit$items$reversed, s < 0)
  expect_identical(fit$items$scale, rep(c("a", "b", "c"), c(3, 2, 2)))
})

test_that("a reverse-keyed item marked as such gives the results of the item as keyed", {
  groups <- harman24_groups
  groups$spatial[2] <- "-Cubes"
  fit <- mimm(reflect_items(h, "Cubes"), groups)
  ref <- mimm(h, harman24_groups)
  expect_true(fit$loadings["Cubes", "spatial"] > 0)
  for (part in c("alpha", "omega", "loadings", "composites", "communalities", "residuals"))
    expect_identical(fit[[part]], ref[[part]], info = part)
  expect_identical(fit$items$item[fit$items$reversed], "Cubes")
})

test_that("items in no group are left out of the model", {
  labels <- rep(names(harman24_groups), lengths(harman24_groups))
  labels[c(3, 11)] <- NA
  fit <- mimm(h, labels)
  expect_identical(fit$ungrouped, rownames(h)[c(3, 11)])
  expect_identical(dim(fit$residuals), c(22L, 22L))
  expect_false(any(c("PaperFormBoard", "Code") %in% rownames(fit$loadings)))
  expect_identical(fit$scales$items[1], 3)
  expect_identical(unname(fit$alpha), unname(mimm(h[-c(3, 11), -c(3, 11)], labels[-c(3, 11)])$alpha))
})

test_that("a covariance matrix gives the alphas of its correlations and a true raw alpha", {
  v <- random_cov(2)
  groups <- list(1:3, 4:7)
  fit <- suppressWarnings(mimm(v, groups))
  r <- stats::cov2cor(v)
  expect_equal(fit$alpha, suppressWarnings(mimm((r + t(r)) / 2, groups))$alpha)
  raw <- sapply(groups, function(k) {
    s <- v[k, k]
    length(k) / (length(k) - 1) * (1 - sum(diag(s)) / sum(s))
  })
  expect_equal(unname(fit$raw_alpha), raw, tolerance = 1e-12)
  expect_identical(fit$input$kind, "covariances")
})

test_that("the caller's objects are left as they were, and integer input is accepted", {
  r <- h
  g <- harman24_groups
  mimm(r, g)
  reflect_items(r, 1)
  rearrange(r, 4:1)
  chain_order(r)
  proportionality(r)
  expect_identical(r, harman24)
  expect_identical(g, harman24_groups)
  expect_identical(suppressWarnings(mimm(diag(3L), list(1:3)))$alpha,
                   suppressWarnings(mimm(diag(3), list(1:3)))$alpha)
})

test_that("mimm() takes n as the respondents, not as a shortened niter", {
  fit <- mimm(harman24, harman24_groups, n = 145)
  expect_identical(fit$niter, 10)
  expect_identical(fit$input$respondents, 145)
})
