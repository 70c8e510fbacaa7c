# reliability(): scores or a matrix in, psych's forms of keys, the whole
# analysis out, and the methods an R user reaches for.
h <- harman24
g <- harman24_groups
parts <- c("alpha", "raw_alpha", "omega", "loadings", "composites", "residuals", "items")

test_that("every form of keys psych users write gives the same analysis", {
  ref <- reliability(h, g)
  scale <- rep(names(g), lengths(g))
  keys <- sapply(names(g), function(s) as.numeric(scale == s))
  numbers <- unname(split(seq_along(scale), factor(scale, unique(scale))))
  forms <- list(
    vector = scale,
    factor = factor(scale, levels = names(g)),
    numbers = stats::setNames(numbers, names(g)),
    matrix = `rownames<-`(keys, rownames(h)),
    matrix_unnamed = keys)
  for (f in names(forms)) {
    fit <- reliability(h, forms[[f]])
    expect_identical(fit[parts], ref[parts], info = f)
  }
  if (requireNamespace("psych", quietly = TRUE)) {
    expect_identical(reliability(h, psych::make.keys(h, g))[parts], ref[parts])
  }
  # Numbered scales follow their numbers; unnamed list elements are G1, G2...
  expect_identical(names(reliability(h, match(scale, rev(names(g))))$alpha), as.character(1:5))
  expect_identical(names(reliability(h, numbers)$alpha), paste0("G", 1:5))
})

test_that("a reverse-keyed item is marked the same way in every form", {
  flipped <- reflect_items(h, c("Cubes", "Code"))
  ref <- reliability(h, g)
  keys <- g
  keys$spatial[2] <- "-Cubes"
  keys$speed[2] <- "-Code"
  scale <- rep(names(g), lengths(g))
  km <- sapply(names(g), function(s) as.numeric(scale == s))
  km[c(2, 11), ] <- -km[c(2, 11), ]
  forms <- list(
    minus = list(keys),
    negative_numbers = list(list(spatial = c(1, -2, 3, 4), verbal = 5:9, speed = c(10, -11, 12, 13),
                                 memory = 14:19, mathematical = 20:24)),
    matrix = list(km),
    reverse_names = list(g, reverse = c("Cubes", "Code")),
    reverse_numbers = list(scale, reverse = c(2, 11)))
  for (f in names(forms)) {
    fit <- do.call(reliability, c(list(flipped), forms[[f]]))
    expect_identical(fit[c("alpha", "omega", "loadings", "residuals")], ref[c("alpha", "omega", "loadings", "residuals")],
                     info = f)
    expect_identical(fit$items$item[fit$items$reversed], c("Cubes", "Code"), info = f)
  }
})

test_that("mis-keyed scales are warned about, as psych does", {
  keys <- g
  keys$spatial[2:3] <- c("-Cubes", "-PaperFormBoard")
  w <- list()
  fit <- withCallingHandlers(reliability(h, keys), vorlan_warning = function(w1) {
    w[[length(w) + 1L]] <<- w1
    invokeRestart("muffleWarning")
  })
  expect_true(fit$alpha[["spatial"]] < 0)
  expect_identical(length(w), length(fit$warnings))
  expect_true(any(grepl("'Cubes' correlates -0.146 with the rest of group 'spatial'", vapply(w, conditionMessage, ""))))
})

test_that("scores give the pairwise correlations' analysis; recode, missing codes and n are taken", {
  items <- c("ACT", "SATV", "SATQ")
  complete <- satact[stats::complete.cases(satact), ]
  expect_equal(reliability(complete, list(ability = items))$alpha,
               reliability(stats::cor(complete), list(ability = items))$alpha, tolerance = 1e-7)
  fit <- reliability(satact, list(ability = items))
  expect_identical(fit$items$missing, c(0, 0, 13))
  expect_identical(fit$input$respondents, 700)
  coded <- satact
  coded$SATQ[is.na(coded$SATQ)] <- -9
  expect_identical(reliability(coded, list(ability = items), missing = -9)[parts], fit[parts])
  words <- satact
  words$gender <- c("male", "female")[words$gender]
  expect_identical(reliability(words, list(ability = items), recode = c(male = 1, female = 2))[parts], fit[parts])
  expect_identical(reliability(as.matrix(satact), list(ability = items))[parts], fit[parts])
  expect_identical(reliability(h, g, n = 145)$input$respondents, 145)
  # The thread count changes nothing.
  expect_identical(reliability(satact, list(ability = items), threads = 1)[parts], fit[parts])
})

test_that("alphas agree with psych's on complete scores", {
  skip_if_not_installed("psych")
  data <- psych::bfi[1:25]
  data <- data[stats::complete.cases(data), ]
  keys <- psych::bfi.keys
  fit <- reliability(data, keys)
  for (s in names(keys)) {
    k <- keys[[s]]
    a <- suppressWarnings(psych::alpha(data[sub("^-", "", k)], keys = sub("^-", "", grep("^-", k, value = TRUE))))
    expect_equal(fit$alpha[[s]], a$total$std.alpha, tolerance = 1e-6, info = s)
    expect_equal(fit$raw_alpha[[s]], a$total$raw_alpha, tolerance = 1e-6, info = s)
    row <- fit$scales[fit$scales$name == s, ]
    expect_equal(c(row$g6, row$average_r, row$mean, row$sd),
                 c(a$total[["G6(smc)"]], a$total$average_r, a$total$mean, a$total$sd), tolerance = 1e-6, info = s)
    it <- fit$items[fit$items$scale == s, ]
    # A reverse-keyed item's mean is that of its scores as keyed, as psych's.
    ours <- it[c("raw_r", "std_r", "r_drop", "mean", "sd", "alpha_if_deleted", "std_alpha_if_deleted")]
    theirs <- cbind(a$item.stats[c("raw.r", "std.r", "r.drop", "mean", "sd")], a$alpha.drop[c("raw_alpha", "std.alpha")])
    expect_equal(unname(as.matrix(ours)), unname(as.matrix(theirs)), tolerance = 1e-6, info = s)
  }
  expect_identical(fit$items$reversed, grepl("^-", unlist(keys, use.names = FALSE)))
})

test_that("print, summary, as.data.frame and plot work, and say what they show", {
  fit <- reliability(h, g, n = 145)
  expect_output(print(fit), "Reliability of 5 scales \\(24 items; a correlation matrix, 145 respondents")
  expect_output(print(fit), "spatial")
  expect_output(print(summary(fit)), "Items of verbal")
  expect_output(print(summary(fit)), "Correlations of the unit-weighted sums")
  scales <- as.data.frame(fit)
  expect_identical(nrow(scales), 5L)
  expect_true(all(c("scale", "items", "alpha", "raw_alpha", "omega") %in% names(scales)))
  items <- as.data.frame(fit, what = "items")
  expect_identical(nrow(items), 24L)
  expect_identical(items$item, rownames(h))
  expect_identical(nrow(as.data.frame(fit, what = "loadings")), 24L * 5L)
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  expect_identical(plot(fit), fit)
  # The correlations drawn are those the model was given.
  expect_equal(vorlan:::observed(fit), h, tolerance = 1e-12)
  plot(fit, "residuals")
  grDevices::dev.off()
  expect_gt(file.size(path), 1000)
  unlink(path)
})

test_that("the fitted object keeps what the core returned, not the input", {
  set.seed(3)
  x <- as.data.frame(matrix(sample(1:5, 2000 * 30, TRUE), 2000))
  fit <- suppressWarnings(reliability(x, list(1:10, 11:20, 21:30)))
  expect_lt(as.numeric(utils::object.size(fit)), as.numeric(utils::object.size(x)) / 4)
})
