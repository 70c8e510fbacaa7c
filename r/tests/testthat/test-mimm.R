h <- harman24

test_that("two items in one group give the known alpha and omega", {
  r <- matrix(c(1, 0.5, 0.5, 1), 2)
  fit <- mimm(r, list(1:2), niter = 1)
  expect_identical(unname(fit$alpha), 0x1.555556p-1)  # single(1 / 1.5)
  expect_identical(unname(fit$omega), 0x1.89d89ep-1)  # single(10 / 13)
  expect_identical(unname(fit$communalities), c(0.75, 0.75))
  expect_identical(fit$size, c(G1 = 2L))
  expect_null(dimnames(fit$loadings)[[1]])
  expect_identical(dim(fit$residuals), c(2L, 2L))
})

test_that("the results are the routines' own on consecutive groups", {
  for (niter in c(0L, 1L, 10L)) {
    fit <- mimm(h, harman24_groups, niter = niter)
    d <- direct_mimm(h, lengths(harman24_groups), niter)
    items <- 1:24
    comps <- 24 + 1:5
    expect_identical(unname(fit$alpha), d$alpha)
    if (niter == 0L) expect_true(all(is.na(fit$omega))) else expect_identical(unname(fit$omega), d$omega)
    expect_identical(unname(fit$loadings), d$matrix[items, comps])
    expect_identical(unname(fit$composites), d$matrix[comps, comps])
    expect_identical(unname(fit$communalities), diag(d$matrix)[items])
    expect_identical(unname(fit$residuals), d$residuals)
    expect_identical(unname(fit$matrix), d$matrix)
  }
  fit <- mimm(h, harman24_groups)
  expect_identical(fit$niter, 10L)
  expect_identical(dimnames(fit$loadings), list(rownames(h), names(harman24_groups)))
  expect_identical(names(fit$omega), names(harman24_groups))
  expect_identical(residuals(fit), fit$residuals)
  expect_identical(rownames(fit$residuals), rownames(h))
})

test_that("a finite r whose model is not finite still gives the model's results", {
  # Two opposite items in one group (a reverse-keyed item left unmarked): the
  # composite has no variance, the model's matrix holds NaN, and resid_ must
  # still be given it rather than R refusing the call.
  r <- matrix(c(1, -1, -1, 1), 2)
  fit <- mimm(r, list(1:2), niter = 2)
  d <- direct_mimm(r, 2L, 2L)
  expect_true(anyNA(fit$matrix))
  expect_identical(unname(fit$matrix), d$matrix)
  expect_identical(unname(fit$residuals), d$residuals)
})

test_that("scattered groups and reverse-keyed items are arranged, reflected and mapped back", {
  v <- random_cov(1)
  groups <- list(a = c("v6", "-v2", "v4"), b = c(7, 1), c = c("-v3", "v5"))
  fit <- mimm(v, groups, niter = 3)

  # The same by hand: arrange, negate the reverse-keyed rows and columns,
  # call the routines, and look every result up in the arranged order.
  perm <- c(6L, 2L, 4L, 7L, 1L, 3L, 5L)
  s <- c(1, -1, 1, 1, 1, -1, 1)
  d <- direct_mimm(v[perm, perm] * outer(s, s), c(3, 2, 2), 3)
  back <- match(1:7, perm)
  expect_identical(fit$order, perm)
  expect_identical(unname(fit$loadings), d$matrix[back, 7 + 1:3])
  expect_identical(unname(fit$communalities), diag(d$matrix)[back])
  expect_identical(unname(fit$residuals), d$residuals[back, back])
  expect_identical(unname(fit$composites), d$matrix[7 + 1:3, 7 + 1:3])
  expect_identical(unname(fit$alpha), d$alpha)
  expect_identical(unname(fit$omega), d$omega)
  expect_identical(unname(fit$matrix), d$matrix)
  expect_identical(rownames(fit$matrix), c(paste0("v", perm), "a", "b", "c"))
  expect_identical(unname(which(fit$reflected)), c(2L, 3L))
  expect_identical(fit$groups, list(a = c(6L, 2L, 4L), b = c(7L, 1L), c = c(3L, 5L)))
})

test_that("a reverse-keyed item marked as such gives the results of the item as keyed", {
  flipped <- h
  flipped[, 2] <- -flipped[, 2]
  flipped[2, ] <- -flipped[2, ]
  groups <- harman24_groups
  groups$spatial[2] <- "-Cubes"
  fit <- mimm(flipped, groups)
  ref <- mimm(h, harman24_groups)
  expect_true(fit$loadings["Cubes", "spatial"] > 0)
  for (part in c("alpha", "omega", "loadings", "composites", "communalities", "residuals", "matrix"))
    expect_identical(fit[[part]], ref[[part]], info = part)
  expect_identical(names(which(fit$reflected)), "Cubes")
  expect_output(print(fit), "Reflected items: 'Cubes'")
})

test_that("a vector of group labels is the same as the list of groups", {
  labels <- rep(names(harman24_groups), lengths(harman24_groups))
  expect_identical(mimm(h, labels)[c("alpha", "loadings", "residuals")],
                   mimm(h, harman24_groups)[c("alpha", "loadings", "residuals")])
  codes <- rep(c(3, 1, 2, 5, 4), lengths(harman24_groups))
  expect_identical(names(mimm(h, codes)$alpha), c("1", "2", "3", "4", "5"))
  expect_identical(unname(mimm(h, codes)$alpha), unname(mimm(h, harman24_groups)$alpha[c(2, 3, 1, 5, 4)]))
  expect_identical(names(mimm(h, factor(labels, levels = rev(names(harman24_groups))))$alpha),
                   rev(names(harman24_groups)))
})

test_that("items in no group have loadings but no residuals", {
  labels <- rep(names(harman24_groups), lengths(harman24_groups))
  labels[c(3, 11)] <- NA
  fit <- mimm(h, labels)
  expect_null(fit$residuals)
  expect_match(fit$residuals_reason, "items 'PaperFormBoard', 'Code' are in no group")
  expect_error(residuals(fit), "in no group", class = "vorlan_error")
  expect_identical(fit$order[23:24], c(3L, 11L))
  expect_identical(fit$size[["spatial"]], 3L)
  expect_true(all(is.finite(fit$loadings)))
  expect_output(print(fit), "Note: no residuals")
})

test_that("the caller's objects are left as they were, and integer input is accepted", {
  r <- h
  g <- harman24_groups
  mimm(r, g)
  expect_identical(r, harman24)
  expect_identical(g, harman24_groups)
  i <- diag(3L)
  expect_identical(mimm(i, list(1:3))$alpha, mimm(diag(3), list(1:3))$alpha)
})

test_that("print shows the group table and the composite correlations", {
  expect_output(print(mimm(h, harman24_groups)), "size alpha omega.*Composite correlations")
  expect_output(print(mimm(h, harman24_groups, niter = 0)), "no omega without communality iterations")
})

test_that("a long list of ungrouped items is cut short in the reason", {
  fit <- mimm(harman24, list(1:2, 3:4))
  expect_match(fit$residuals_reason, "items 'GeneralInformation', .*'WordMeaning', and 15 more are in no group$")
})
