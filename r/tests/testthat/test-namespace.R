# psych is loaded in nearly every session of this field: no name the
# package puts on the search path (functions and data sets) may mask one of
# psych's, or be masked by it, whichever is loaded first.

attached_names <- function(pkg) {
  data <- utils::data(package = pkg)$results[, "Item"]
  c(getNamespaceExports(pkg), sub(" .*", "", data))
}

test_that("nothing on the search path shares a name with psych", {
  skip_if_not_installed("psych")
  expect_identical(intersect(attached_names("vorlan"), attached_names("psych")), character(0))
})
