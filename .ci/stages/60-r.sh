# stage: the R package: build-r/r-lib, testthat, R CMD check, the same bits under hostile compiler flags, help pages up to date, the documented install from a clean copy
# packages: cmake g++ make libgtest-dev devscripts r-base-core r-base-dev r-cran-testthat r-cran-roxygen2 r-cran-psych r-cran-knitr r-cran-rmarkdown pandoc qpdf libfmt-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev
# The package installed once per run into build-r/r-lib (the configuration
# r of .ci/lib.sh), which the tests and the docs' examples load.
. .ci/lib.sh
ci_build r vorlan_r
R_LIBS=build-r/r-lib Rscript -e 'library(vorlan); print(mimm(harman24, harman24_groups))'

# Two chains side by side, each compiling the package with half the jobs:
# the tests and R CMD check (which builds the package twice: for the
# vignette, then to check it), and the other two builds (hostile flags, a
# clean copy) with the help pages. Each writes its own log, shown in turn.
half=$(((CI_JOBS + 1) / 2))
logs=build-r/ci
rm -rf "$logs" && mkdir -p "$logs"

check() {
  CI_JOBS=$half ctest --test-dir build-r -L r --output-on-failure -j 2
  # What R CMD check said beyond OK (its NOTEs, if any), and its verdict.
  awk '/^\* /{show = /\.\.\. (NOTE|WARNING|ERROR)$/} show' build-r/r/check/vorlan.Rcheck/00check.log
  grep '^Status:' build-r/r/check/vorlan.Rcheck/00check.log
}

builds() {
  # The exactness flags must win over hostile user flags: the package built
  # from ~/.R/Makevars with -O3 -march=native -ffast-math gives the same bits.
  local home work rlib
  home=$(mktemp -d)
  mkdir -p "$home/.R" build-r/r-lib-fast
  printf 'CXX20FLAGS = -O3 -march=native -ffast-math\n' >"$home/.R/Makevars"
  cmake -DREPO="$PWD" -DDEST=build-r/r/fast -P r/tools/stage.cmake
  HOME=$home MAKEFLAGS=-j"$half" R CMD INSTALL --library=build-r/r-lib-fast build-r/r/fast >build-r/r/fast.log 2>&1 ||
    { cat build-r/r/fast.log; return 1; }
  grep -q -- '-ffast-math.*-fno-fast-math -fno-unsafe-math-optimizations' build-r/r/fast.log
  R_LIBS=build-r/r-lib Rscript r/tools/results.R build-r/r/plain.rds
  R_LIBS=build-r/r-lib-fast Rscript r/tools/results.R build-r/r/fast.rds
  Rscript -e 'stopifnot(identical(readRDS("build-r/r/plain.rds"), readRDS("build-r/r/fast.rds")))'
  echo "the package built with -O3 -march=native -ffast-math gives the same bits"
  rm -rf "$home"
  # The committed help pages and NAMESPACE are what roxygen2 makes of R/. It
  # reads the code from the copy installed in build-r/r-lib, so that it
  # needs no compiler tooling of its own (pkgbuild) to load the package.
  rm -rf build-r/r/rox
  cp -R build-r/r/vorlan build-r/r/rox
  rlib="$PWD/build-r/r-lib"
  (cd build-r/r/rox && R_LIBS="$rlib" Rscript -e 'roxygen2::roxygenise(load_code = roxygen2::load_installed)' \
    >../rox.log 2>&1) || { cat build-r/r/rox.log; return 1; }
  diff -r r/man build-r/r/rox/man
  diff r/NAMESPACE build-r/r/rox/NAMESPACE
  echo "help pages and NAMESPACE are up to date"

  # The documented install command (docs/r.md), from a clean copy of the sources (nothing
  # built in place is picked up), into a fresh library.
  work=$(mktemp -d)
  git ls-files -z | xargs -0 cp --parents -t "$work" 2>/dev/null || cp -r . "$work"
  rm -rf "$work/r/src/lib" "$work/build"*
  mkdir "$work/lib"
  (cd "$work" && R_LIBS="$work/lib" MAKEFLAGS=-j"$half" R CMD INSTALL r >install.log 2>&1) || { cat "$work/install.log"; return 1; }
  R_LIBS="$work/lib" Rscript -e 'library(vorlan); stopifnot(length(mimm(harman24, harman24_groups)$omega) == 5)'
  echo "R CMD INSTALL r from a clean copy: ok"
  rm -rf "$work"
}

check >"$logs/check.log" 2>&1 &
check_pid=$!
builds >"$logs/builds.log" 2>&1 &
builds_pid=$!
status=0
wait "$check_pid" || status=1
wait "$builds_pid" || status=1
echo "== the tests and R CMD check"
cat "$logs/check.log"
echo "== the package under hostile flags, the help pages, the install from a clean copy"
cat "$logs/builds.log"
exit "$status"
