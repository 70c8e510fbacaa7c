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
                                 memory = 14:19, `mathematical reasoning` = 20:24)),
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

test_that("scale scores are psych's scoreItems(impute = 'none'), row names kept", {
  skip_if_not_installed("psych")
  data <- psych::bfi[1:25]
  keys <- psych::bfi.keys
  fit <- suppressWarnings(reliability(data, keys, scores = TRUE))
  theirs <- psych::scoreItems(keys, data, impute = "none")$scores
  expect_identical(rownames(scores(fit)), rownames(data))
  expect_identical(colnames(scores(fit)), names(keys))
  expect_equal(unname(scores(fit)), unname(theirs), tolerance = 1e-12)
})

test_that("scale scores: the mean of the answers, reversed over the scale's range; NA for none", {
  x <- data.frame(a = c(1, 2, NA, 4, 5), b = c(5, NA, NA, 2, 1), c = c(2, 3, NA, 3, 4))
  rownames(x) <- paste0("r", 1:5)
  fit <- suppressWarnings(reliability(x, list(s = c("a", "-b", "c")), scores = TRUE))
  # lo + hi = 1 + 5: a reversed 5 counts as 1.
  expect_equal(scores(fit)[, "s"], c(r1 = (1 + 1 + 2) / 3, r2 = 2.5, r3 = NA, r4 = (4 + 4 + 3) / 3, r5 = (5 + 5 + 4) / 3),
               tolerance = 1e-15)
  expect_error(scores(suppressWarnings(reliability(x, list(s = c("a", "-b", "c"))))), "scores = TRUE")
  expect_error(reliability(x, list(s = c("a", "b")), scores = NA), "TRUE or FALSE")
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
  # The correlations drawn are those the model was given: the input's own
  # (the scales are consecutive and none reverse-keyed).
  expect_identical(fit$matrix, h)
  plot(fit, "residuals")
  grDevices::dev.off()
  expect_gt(file.size(path), 1000)
  unlink(path)
})

test_that("the fitted object keeps what the core returned, not the input", {
  set.seed(3)
  # 30 items: the fit holds three matrices of them (matrix, residuals,
  # loadings), well under a quarter of the 4,000 respondents' scores.
  x <- as.data.frame(matrix(sample(1:5, 4000 * 30, TRUE), 4000))
  fit <- suppressWarnings(reliability(x, list(1:10, 11:20, 21:30)))
  expect_lt(as.numeric(utils::object.size(fit)), as.numeric(utils::object.size(x)) / 4)
})

test_that("a whole data frame is handed over as it is: columns in no scale are left out with notes", {
  items <- c("ACT", "SATV", "SATQ")
  ref <- reliability(satact, list(ability = items))
  n <- nrow(satact)
  whole <- data.frame(id = sprintf("r%04d", seq_len(n)), country = rep(c("NL", "DE"), length.out = n),
                      group = factor(rep(c("a", "b"), length.out = n)),
                      when = as.Date("2024-03-01") + seq_len(n) %% 30,
                      at = as.POSIXct("2024-03-01 10:00", tz = "UTC") + seq_len(n),
                      nobody = NA_real_, satact[items], stringsAsFactors = FALSE)
  forms <- list(frame = whole, matrix = as.matrix(satact[items]))
  if (requireNamespace("tibble", quietly = TRUE)) forms$tibble <- tibble::as_tibble(whole)
  for (f in names(forms)) {
    fit <- reliability(forms[[f]], list(ability = items))
    expect_identical(fit[parts], ref[parts], info = f)
  }
  fit <- reliability(whole, list(ability = items))
  expect_identical(vapply(fit$input$left_out, function(l) l$name, ""), c("id", "country", "group", "when", "at", "nobody"))
  expect_true(length(fit$notes) > 0)
  expect_output(print(fit), "Notes:")
  # A file is read by the same reader.
  path <- tempfile(fileext = ".csv")
  utils::write.csv(satact, path, row.names = FALSE)
  expect_identical(reliability(path, list(ability = items))[parts], ref[parts])
  # The reader's options: a preamble passed over, columns chosen by name or number.
  writeLines(c("exported on 2024-05-01", readLines(path)), path)
  fit <- reliability(path, list(ability = items), skip_rows = 1, items = c(4, 5, 6))
  expect_identical(fit[parts], ref[parts])
  expect_identical(fit$input$items, items)
  expect_identical(reliability(path, list(ability = items), skip_rows = 1, exclude = c("gender", "age"))[parts],
                   ref[parts])
  unlink(path)
})

test_that("missing-value codes are warned of, and taken with missing =; text answers with recode =", {
  set.seed(12)
  base <- sample(1:5, 60, TRUE)
  scores <- as.data.frame(lapply(1:3, function(k) pmin(5, pmax(1, base + sample(-1:1, 60, TRUE)))),
                          col.names = c("a", "b", "c"))
  coded <- scores
  coded$b[1:6] <- -9
  clean <- scores
  clean$b[1:6] <- NA
  kinds <- character()
  withCallingHandlers(reliability(coded), vorlan_warning = function(w) {
    kinds[length(kinds) + 1L] <<- w$kind
    invokeRestart("muffleWarning")
  })
  expect_true("missing_code" %in% kinds)
  expect_identical(reliability(coded, missing = -9)[parts], reliability(clean)[parts])
  map <- c(never = 1, rarely = 2, sometimes = 3, often = 4, always = 5)
  words <- as.data.frame(lapply(scores, function(v) names(map)[v]))
  expect_identical(reliability(words, recode = map)[parts], reliability(scores)[parts])
  levels <- as.data.frame(lapply(words, factor, levels = names(map)))
  expect_identical(reliability(levels, recode = map)[parts], reliability(scores)[parts])
})

test_that("input = says whether a table holds scores or a matrix; psych's keys vector is one scale", {
  set.seed(8)
  x <- matrix(sample(1:5, 36, TRUE), 6, dimnames = list(NULL, letters[1:6]))
  x[, 2] <- x[, 1] + sample(0:1, 6, TRUE)
  fit <- suppressWarnings(reliability(as.data.frame(x), input = "scores"))
  expect_identical(fit$input$kind, "scores")
  expect_identical(suppressWarnings(reliability(x, input = "scores"))[parts], fit[parts])
  expect_identical(reliability(h, g, input = "cor")[parts], reliability(h, g)[parts])
  # c(-1, 1, 1, 0, ...): the first item reversed, the fourth in no scale.
  keys <- c(-1, 1, 1, 0, rep(0, 20))
  one <- suppressWarnings(reliability(h, keys))
  expect_identical(one$items$item, rownames(h)[1:3])
  expect_identical(one$items$reversed, c(TRUE, FALSE, FALSE))
  by_name <- suppressWarnings(reliability(h, list(c("-VisualPerception", "Cubes", "PaperFormBoard"))))
  expect_identical(one[parts], by_name[parts])
})

test_that("a one-item scale has no alpha, raw alpha, omega or interval, in print and summary, with the core's note", {
  fit <- reliability(satact, list(one = "ACT", two = c("SATV", "SATQ")))
  row <- fit$scales[fit$scales$name == "one", ]
  expect_true(all(is.na(unlist(row[c("alpha", "raw_alpha", "omega", "alpha_lower", "alpha_upper")]))))
  expect_true(is.na(fit$alpha[["one"]]) && is.na(fit$omega[["one"]]))
  expect_true(any(grepl("group 'one' has one item", fit$notes)))
  for (shown in list(utils::capture.output(print(fit)), utils::capture.output(print(summary(fit))))) {
    # items, then raw alpha, alpha, omega and the average correlation
    expect_true(any(grepl("^one +1 +NA +NA +NA +NA", shown)))
    expect_true(any(grepl("group 'one' has one item", shown)))
  }
})

test_that("scales that share items, as psych's bundled keys lists have, are each analysed on their own", {
  skip_if_not_installed("psychTools")
  sets <- list(list(psychTools::epi, psychTools::epi.keys), list(psychTools::ability, psychTools::ability.keys),
               list(psych::bfi, psych::bfi.keys))
  for (set in sets) {
    keys <- set[[2]]
    fit <- suppressWarnings(reliability(set[[1]], keys))
    for (s in names(keys)) {
      alone <- suppressWarnings(reliability(set[[1]], keys[s]))
      expect_identical(fit$raw_alpha[[s]], alone$raw_alpha[[s]], info = s)
      expect_identical(fit$alpha[[s]], alone$alpha[[s]], info = s)
    }
  }
  fit <- suppressWarnings(reliability(psychTools::epi, psychTools::epi.keys))
  expect_true(all(is.na(fit$omega)))
  expect_null(fit$loadings)
  expect_true(any(grepl("the groups share 22 items", fit$notes)))
  expect_output(print(fit), "5 scales \\(57 items")
})

test_that("numbered keys count the data's columns, not the items kept of them", {
  set.seed(3)
  n <- 120
  f <- rnorm(n)
  d <- data.frame(id = sprintf("r%03d", seq_len(n)), country = sample(c("DE", "FR"), n, TRUE),
                  q1 = round(f + rnorm(n)), q2 = round(f + rnorm(n)), q3 = round(-f + rnorm(n)),
                  q4 = round(f + rnorm(n)))
  by_name <- reliability(d, list(s = c("q1", "q2", "-q3", "q4")))
  expect_identical(reliability(d, list(s = c(3, 4, -5, 6)))$alpha, by_name$alpha)
  expect_identical(reliability(d, list(s = 3:6), reverse = 5)$alpha, by_name$alpha)
})

test_that("every element the help page's value names is in the fit, and none is NULL", {
  rd <- tools::Rd_db("vorlan")[["reliability.Rd"]]
  value <- Filter(function(e) identical(attr(e, "Rd_tag"), "\\value"), rd)[[1L]]
  items <- Filter(function(e) identical(attr(e, "Rd_tag"), "\\item"), value)
  named <- trimws(unlist(strsplit(vapply(items, function(e) paste(unlist(e[[1L]]), collapse = ""), ""), ",")))
  expect_true(all(c("matrix", "ungrouped", "niter", "composites") %in% named))
  expect_true(all(c("intervals", "bootstrap", "response_freq") %in% named))
  fits <- list(matrix = reliability(h, g, n = 145),
               scores = suppressWarnings(reliability(satact, list(ability = c("ACT", "SATV", "SATQ")),
                                                     scores = TRUE, bootstrap = 20)),
               model = mimm(h, g[1:2]))
  for (f in names(fits)) {
    fit <- fits[[f]]
    expect_setequal(names(fit), named)
    # The scale scores and the bootstrap are NULL unless asked for, the
    # response frequencies for a matrix.
    for (k in if (f == "scores") named else setdiff(named, c("scores", "bootstrap", "response_freq")))
      expect_false(is.null(fit[[k]]), info = paste(f, k))
  }
  # The scale table's and the item table's columns are those the page names.
  args <- Filter(function(e) identical(attr(e, "Rd_tag"), "\\item"), value)
  text <- function(k) paste(unlist(args[[which(named == k)]][[2L]]), collapse = "")
  fit <- fits$scores
  for (k in c("scales", "items")) {
    described <- regmatches(text(k), gregexpr("[a-z][a-z0-9_]*", text(k)))[[1L]]
    expect_true(all(names(fit[[k]]) %in% described), info = paste(k, setdiff(names(fit[[k]]), described)))
  }
})

test_that("response frequencies are psych's: the share of each score, and miss", {
  x <- data.frame(a = c(1, 2, 2, NA), b = c(1, 1, 3, 3), wide = c(1, 20, 5, 9))
  fit <- suppressWarnings(reliability(x, list(s = c("a", "-b"), t = c("a", "wide"))))
  # The answers as given (b not reversed); a scale's scores 1 to 3 all counted.
  expect_identical(fit$response_freq$s, matrix(c(1 / 3, 1 / 2, 2 / 3, 0, 0, 1 / 2, 1 / 4, 0), 2,
                                               dimnames = list(c("a", "b"), c("1", "2", "3", "miss"))))
  # An item whose scores span more than 10 has no row.
  expect_identical(rownames(fit$response_freq$t), "a")
  expect_null(reliability(h, g)$response_freq)
  expect_output(print(summary(fit)), "Response frequencies of s")
  skip_if_not_installed("psych")
  data <- psych::bfi[c(1:25, 28)]
  keys <- c(psych::bfi.keys, list(mixed = c("A1", "A2", "age")))
  fit <- suppressWarnings(reliability(data, keys))
  for (s in names(keys)) {
    k <- keys[[s]]
    # (psych prints its advice on reverse keying.)
    utils::capture.output(a <- suppressMessages(suppressWarnings(psych::alpha(data[sub("^-", "", k)]))))
    theirs <- a$response.freq
    expect_identical(dimnames(fit$response_freq[[s]]), dimnames(theirs), info = s)
    expect_equal(fit$response_freq[[s]], theirs, tolerance = 1e-15, info = s)
  }
})

test_that("plot() uses the command's heat map colours, each value in the colour of its nearest step", {
  # The command's SVG legend, from -1 at the bottom to 1 at the top.
  input <- vorlan:::core_input(h, list(index_base = 1))
  svg <- vorlan:::core_value(.Call(vorlan:::C_vr_render, input, "report",
                                   list(index_base = 1, groups = "a=1-4", front_end = "r"), "svg"))
  legend <- regmatches(svg, gregexpr('<rect x="[0-9.]+" y="([0-9.]+)" width="16" height="[0-9.]+" fill="#[0-9a-f]{6}"',
                                     svg))[[1L]]
  y <- as.numeric(sub('.* y="([0-9.]+)".*', "\\1", legend))
  expect_identical(vorlan:::heat_colours, sub('.*fill="(#[0-9a-f]{6})"', "\\1", legend)[order(-y)])
  # Negative blue, positive red; steps of 0.1, halves away from 0, as the
  # command's; beyond -1 and 1 the end colours.
  v <- c(-2, -1, -0.951, -0.949, -0.051, -0.049, 0, 0.049, 0.051, 0.449, 0.451, 1, 3, NA)
  expect_identical(vorlan:::heat_steps(v, 21L), c(1, 1, 1, 2, 10, 11, 11, 11, 12, 15, 16, 21, 21, NA))
  expect_identical(vorlan:::heat_steps(c(-1, -0.01, 0.01, 1), 4L), c(1, 2, 3, 4))
  # A gap in the matrix is drawn, with its key.
  fit <- reliability(h, g)
  fit$matrix[1, 2] <- fit$matrix[2, 1] <- NA
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  expect_identical(plot(fit, col = grDevices::gray.colors(8)), fit)
  expect_identical(plot(fit), fit)
  grDevices::dev.off()
  unlink(path)
})

test_that("the fit's matrix is the grouped items' correlations as given, in scale order, reversed ones reflected", {
  keys <- list(a = c("Cubes", "-Flags", "Code"), b = c("Deduction", "Addition"))
  fit <- suppressWarnings(reliability(h, keys))  # a reflected item: alpha below 0
  items <- c("Cubes", "Flags", "Code", "Deduction", "Addition")
  want <- h[items, items]
  want[2, ] <- -want[2, ]
  want[, 2] <- -want[, 2]
  expect_identical(fit$matrix, want)
  expect_identical(fit$ungrouped, setdiff(rownames(h), items))
  expect_identical(diag(fit$composites), c(a = 1, b = 1), tolerance = 1e-6)
  # psych::cor.plot() and the like take it as any correlation matrix.
  expect_true(isSymmetric(fit$matrix))
})

test_that("n is for a matrix: item scores count their own respondents, and say so", {
  items <- c("ACT", "SATV", "SATQ")
  expect_warning(fit <- reliability(satact, list(ability = items), n = 50),
                 "n: 50 respondents given for item scores, which count their own \\(700\\)",
                 class = "vorlan_warning")
  expect_identical(fit$input$respondents, 700)
})

test_that("threads beyond the machine's cores run and give the same bits as one thread", {
  items <- c("ACT", "SATV", "SATQ")
  one <- reliability(satact, list(ability = items), threads = 1)
  expect_identical(reliability(satact, list(ability = items), threads = 1024)[parts], one[parts])
})

test_that("the long form, its rows in any order, gives the wide scores' analysis", {
  wide <- satact[4:6]
  wide$id <- seq_len(nrow(wide))
  long <- do.call(rbind, lapply(c("ACT", "SATV", "SATQ"), function(item) {
    data.frame(id = wide$id, item = item, score = wide[[item]])
  }))
  long <- long[!is.na(long$score), ]
  long <- long[rev(seq_len(nrow(long))), ]
  keys <- list(ability = c("ACT", "SATV", "SATQ"))
  a <- reliability(wide, keys)
  # The items in the wide columns' order (by name they would sort SATQ first).
  order <- c("ACT", "SATV", "SATQ")
  b <- reliability(long, keys, long = c("id", "item", "score"), items = order)
  expect_identical(a$alpha, b$alpha)
  expect_identical(a$loadings, b$loadings)
  expect_identical(correlate(wide[1:3]), correlate(long, long = c("id", "item", "score"), items = order))
  expect_error(correlate(rbind(long, long[1, ]), long = c("id", "item", "score")), "twice")
})
