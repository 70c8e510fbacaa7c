#' Correlations of 24 ability tests
#'
#' The correlations of 24 psychological ability tests given to 145 seventh-
#' and eighth-grade children, with the five groups of tests they were
#' designed to measure.
#'
#' @format `harman24`: a 24 x 24 correlation matrix with the tests' names as
#'   dimnames; values rounded to three decimals as published, unit diagonal.
#'
#'   `harman24_groups`: a named list of the tests (by name) in each group:
#'   spatial (tests 1-4), verbal (5-9), speed (10-13), memory (14-19) and
#'   mathematical reasoning (20-24).
#' @source Holzinger, K. J. and Swineford, F. (1939). *A study in factor
#'   analysis: the stability of a bi-factor solution.* Supplementary
#'   Educational Monographs 48. University of Chicago. As tabulated in
#'   Harman, H. H. (1976). *Modern Factor Analysis*, 3rd ed. University of
#'   Chicago Press.
#' @examples
#' dim(harman24)
#' lengths(harman24_groups)
#' mimm(harman24, harman24_groups)$omega
"harman24"

#' @rdname harman24
"harman24_groups"

#' Self-reports and ability test scores of 700 people
#'
#' Gender, education, age and three ability test scores (ACT, SAT verbal,
#' SAT quantitative) self-reported by 700 people, one row per person; 13
#' SAT quantitative scores are missing.
#'
#' @format A data frame of 700 rows and 6 integer columns: `gender` (1 male,
#'   2 female), `education` (0 to 5), `age`, `ACT` (ACT composite, 3 to 36),
#'   `SATV` and `SATQ` (SAT verbal and quantitative, 200 to 800, `NA` when
#'   missing). ACT, SATV and SATQ form one ability scale.
#' @source Revelle, W., Wilt, J. and Rosenthal, A. (2009). Individual
#'   differences in cognition: new methods for examining the personality-
#'   cognition link. In Gruszka, A., Matthews, G. and Szymura, B. (eds.),
#'   *Handbook of Individual Differences in Cognition: Attention, Memory and
#'   Executive Control*. Springer.
#' @examples
#' summary(satact[c("ACT", "SATV", "SATQ")])
#' round(cor(satact[c("ACT", "SATV", "SATQ")], use = "pairwise"), 3)
"satact"
