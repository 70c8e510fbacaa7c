# Intervals through R: the bootstrap's are the core's to the bit, the same
# at any number of threads and others with another seed; every interval
# is printed beside its own coefficient.
ability <- list(ability = c("ACT", "SATV", "SATQ"))

test_that("fit$intervals holds the core's bootstrap intervals to the bit, at any number of threads", {
  fit <- reliability(satact, ability, bootstrap = 200, seed = 7, level = 0.9)
  # The same run's JSON, as the command writes it.
  input <- vorlan:::core_input(satact, list(index_base = 1))
  want <- vorlan:::core_run(input, "report", list(groups = "ability=ACT,SATV,SATQ", bootstrap = 200, seed = 7,
                                                  level = 0.9), json = TRUE)$json$groups[[1]]$intervals
  iv <- fit$intervals
  expect_identical(names(iv), c("scale", "coefficient", "lower", "upper", "method", "level", "percentile_lower",
                                "percentile_upper"))
  expect_identical(iv$coefficient, names(want))
  for (k in names(want)) {
    row <- iv[iv$coefficient == k, ]
    w <- want[[k]]
    expect_identical(list(row$scale, row$lower, row$upper, row$method, row$level, row$percentile_lower,
                          row$percentile_upper),
                     list("ability", w$lower, w$upper, w$method, w$level, w$percentile$lower, w$percentile$upper),
                     info = k)
  }
  expect_identical(fit$bootstrap, list(resamples = 200, seed = 7, level = 0.9))
  expect_identical(reliability(satact, ability, bootstrap = 200, seed = 7, level = 0.9, threads = 1)$intervals, iv)
  other <- reliability(satact, ability, bootstrap = 200, seed = 8, level = 0.9)$intervals
  expect_true(all(other$lower != iv$lower & other$upper != iv$upper))
  # The core's defaults, as it reports them.
  expect_identical(reliability(satact, ability, bootstrap = 20)$bootstrap, list(resamples = 20, seed = 1, level = 0.95))
})

test_that("each interval is printed beside its own coefficient, in print and summary", {
  old <- options(width = 250)
  on.exit(options(old))
  # The scale's line of the scale table, the same in print and summary.
  scale_line <- function(fit, name) {
    lines <- lapply(list(utils::capture.output(print(fit)), utils::capture.output(print(summary(fit)))),
                    function(out) grep(paste0("^", name, " "), out, value = TRUE)[1L])
    expect_identical(lines[[1L]], lines[[2L]])
    gsub(" +", " ", lines[[1L]])
  }
  # Feldt's interval is raw alpha's for scores, alpha's for a correlation matrix.
  scores <- reliability(satact, ability)
  expect_identical(scale_line(scores, "ability"), "ability 3 0.615 [0.562, 0.662] 0.817 0.819 0.599")
  expect_output(print(scores), "[ ]: Feldt's 95% interval", fixed = TRUE)
  matrix <- reliability(harman24, harman24_groups, n = 145)
  expect_identical(scale_line(matrix, "spatial"), "spatial 4 NA 0.673 [0.577, 0.752] 0.680 0.340")
  expect_identical(unique(matrix$intervals$coefficient), "alpha")
  # No respondents known, no interval and no note.
  expect_false(any(grepl("[ ]", utils::capture.output(print(mimm(harman24, harman24_groups))), fixed = TRUE)))
  # The bootstrap's, beside each of its seven coefficients, in this order.
  boot <- reliability(satact, ability, bootstrap = 200, seed = 7, level = 0.9)
  iv <- boot$intervals
  shown <- c("raw_alpha", "alpha", "omega_total", "omega", "g6", "lambda2", "average_r")
  cells <- vapply(shown, function(k) {
    sprintf("%.3f [%.3f, %.3f]", boot$scales[[k]], iv$lower[iv$coefficient == k], iv$upper[iv$coefficient == k])
  }, "")
  expect_identical(scale_line(boot, "ability"), paste("ability 3", paste(cells, collapse = " ")))
  note <- paste(trimws(utils::capture.output(print(boot))), collapse = " ")
  expect_match(note, "[ ]: bootstrap 90% intervals (BCa; percentile where a warning says so) from 200 resamples of the respondents, seed 7",
               fixed = TRUE)
})
