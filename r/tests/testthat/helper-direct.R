# Direct calls of the registered routines, as a host would make them by
# hand, on input the test has arranged itself.

direct_mimm <- function(a, size, niter) {
  ni <- nrow(a)
  nf <- length(size)
  last <- cumsum(as.integer(size))
  ind <- c(last - as.integer(size) + 1L, last)
  x <- matrix(0, ni + nf, ni + nf)
  x[seq_len(ni), seq_len(ni)] <- a
  out <- .C(vorlan:::C_mimm_, x, ind, ni, nf, as.integer(niter),
            alpha = double(nf), omega = double(nf))
  x <- matrix(out[[1]], ni + nf, ni + nf)
  res <- matrix(.C(vorlan:::C_resid_, x, ind, ni, nf, NAOK = TRUE)[[1]], ni + nf, ni + nf)
  list(matrix = x, alpha = out$alpha, omega = out$omega, residuals = res[seq_len(ni), seq_len(ni)])
}

direct_ordr <- function(r, first = 0L) {
  .C(vorlan:::C_ordr_, unname(r) + 0, ord = integer(nrow(r)), nrow(r), as.integer(first))$ord
}

direct_rrdr <- function(r, ord) {
  n <- nrow(r)
  k <- length(ord)
  matrix(.C(vorlan:::C_rrdr_, unname(r) + 0, as.integer(ord), k, n)[[1]], n, n)[seq_len(k), seq_len(k)]
}

direct_rflt <- function(r, list) {
  n <- nrow(r)
  matrix(.C(vorlan:::C_rflt_, unname(r) + 0, as.integer(list), length(list), n)[[1]], n, n)
}

direct_prop <- function(r, mode, ipow) {
  n <- nrow(r)
  matrix(.C(vorlan:::C_prop_, unname(r) + 0, double(1), n, as.integer(mode), as.integer(ipow))[[1]], n, n)
}

# A covariance matrix of 7 variables, exactly symmetric.
random_cov <- function(seed) {
  set.seed(seed)
  x <- matrix(stats::rnorm(60 * 7), 60, 7) %*% matrix(stats::runif(49, -1, 1), 7, 7)
  v <- stats::cov(x)
  v <- (v + t(v)) / 2
  dimnames(v) <- list(paste0("v", 1:7), paste0("v", 1:7))
  v
}

# Unit diagonal, every entry 0.05 except those of variable 1 with 3 and 5,
# which tie at `tie`.
tie_matrix <- function(tie) {
  r <- matrix(0.05, 5, 5)
  diag(r) <- 1
  r[1, c(3, 5)] <- r[c(3, 5), 1] <- tie
  r
}

# prop_ called directly, with the dimnames of r put back.
unname_prop <- function(r, mode, ipow) {
  x <- direct_prop(r, mode, ipow)
  dimnames(x) <- dimnames(r)
  x
}

# The correlations of random_cov(seed), exactly symmetric: what the core
# makes of a covariance matrix before any routine sees it.
random_cor <- function(seed) {
  r <- stats::cov2cor(random_cov(seed))
  (r + t(r)) / 2
}
