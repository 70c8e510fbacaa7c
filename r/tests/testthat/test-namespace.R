# psych is loaded in nearly every session of this field: no name the
# package puts on the search path (functions and data sets) may mask one of
# psych's, or be masked by it, whichever is loaded first.

attached_names <- function(pkg) {
  data <- utils::data(package = pkg)$results[, "Item"]
  c(getNamespaceExports(pkg), sub(" .*", "", data))
}

test_that("nothing on the search path shares a name with psych, but reliability()", {
  skip_if_not_installed("psych")
  # reliability() is the package's main function by its published name;
  # psych has had a reliability() of its own since 2.1, so the two mask
  # each other, and vorlan::reliability() is the way to be sure. Every
  # other name stays clear of psych's.
  shared <- intersect(attached_names("vorlan"), attached_names("psych"))
  expect_identical(setdiff(shared, "reliability"), character(0))
})
