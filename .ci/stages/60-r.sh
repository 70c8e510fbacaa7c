# stage: the R package: build/r-lib, testthat, R CMD check, the same bits under hostile compiler flags, help pages up to date, the documented install from a clean copy
# packages: cmake g++ make libgtest-dev devscripts r-base-core r-base-dev r-cran-testthat r-cran-roxygen2 r-cran-psych r-cran-knitr r-cran-rmarkdown pandoc qpdf libfmt-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev librandom123-dev
# The package of the shared build (build/r-lib, the configuration main of
# .ci/lib.sh), installed once per run; its tests (testthat and R CMD check,
# label r) are those of the README's test command, run again here only if
# stage 10 did not run them in this run.
. .ci/lib.sh
ci_build main vorlan_r
R_LIBS=build/r-lib Rscript -e 'library(vorlan); print(mimm(harman24, harman24_groups))'
registered=$(ctest --test-dir build -N -L '^r$' | sed -n 's/^Total Tests: //p')
if ci_noted main ctest && [ "${registered:-0}" -gt 0 ]; then
  echo "the R package's $registered tests (testthat, R CMD check) passed in 10-tests in this run"
else
  ctest --test-dir build -L '^r$' --output-on-failure -j 2 --no-tests=error
fi
# What R CMD check said beyond OK (its NOTEs, if any), and its verdict.
awk '/^\* /{show = /\.\.\. (NOTE|WARNING|ERROR)$/} show' build/r/check/vorlan.Rcheck/00check.log
grep '^Status:' build/r/check/vorlan.Rcheck/00check.log

# The committed help pages and NAMESPACE are what roxygen2 makes of R/. It
# reads the code from the copy installed in build/r-lib, so that it needs
# no compiler tooling of its own (pkgbuild) to load the package.
rm -rf build/r/rox
cp -R build/r/vorlan build/r/rox
rlib="$PWD/build/r-lib"
(cd build/r/rox && R_LIBS="$rlib" Rscript -e 'roxygen2::roxygenise(load_code = roxygen2::load_installed)' \
  >../rox.log 2>&1) || { cat build/r/rox.log; exit 1; }
diff -r r/man build/r/rox/man
diff r/NAMESPACE build/r/rox/NAMESPACE
echo "help pages and NAMESPACE are up to date"

# Two more builds of the package, side by side with half the jobs each,
# each writing its own log, shown in turn.
half=$(((CI_JOBS + 1) / 2))
logs=build/ci/r
rm -rf "$logs" && mkdir -p "$logs"

hostile() {
  # The exactness flags must win over hostile user flags: the package built
  # from ~/.R/Makevars with -O3 -march=native -ffast-math gives the same bits.
  local home
  home=$(mktemp -d)
  mkdir -p "$home/.R"
  rm -rf build/r-lib-fast && mkdir -p build/r-lib-fast
  printf 'CXX20FLAGS = -O3 -march=native -ffast-math\n' >"$home/.R/Makevars"
  cmake -DREPO="$PWD" -DDEST=build/r/fast -P r/tools/stage.cmake
  HOME=$home MAKEFLAGS=-j"$half" R CMD INSTALL --library=build/r-lib-fast build/r/fast >build/r/fast.log 2>&1 ||
    { cat build/r/fast.log; return 1; }
  grep -q -- '-ffast-math.*-fno-fast-math -fno-unsafe-math-optimizations' build/r/fast.log
  R_LIBS=build/r-lib Rscript r/tools/results.R build/r/plain.rds
  R_LIBS=build/r-lib-fast Rscript r/tools/results.R build/r/fast.rds
  Rscript -e 'stopifnot(identical(readRDS("build/r/plain.rds"), readRDS("build/r/fast.rds")))'
  echo "the package built with -O3 -march=native -ffast-math gives the same bits"
  rm -rf "$home"
}

clean_copy() {
  # The documented install command (docs/r.md), from a clean copy of the
  # sources (nothing built in place is picked up), into a fresh library.
  local work
  work=$(mktemp -d)
  git ls-files -z | xargs -0 cp --parents -t "$work" 2>/dev/null || cp -r . "$work"
  rm -rf "$work/r/src/lib" "$work/build"*
  mkdir "$work/lib"
  (cd "$work" && R_LIBS="$work/lib" MAKEFLAGS=-j"$half" R CMD INSTALL r >install.log 2>&1) ||
    { cat "$work/install.log"; return 1; }
  R_LIBS="$work/lib" Rscript -e 'library(vorlan); stopifnot(length(mimm(harman24, harman24_groups)$omega) == 5)'
  echo "R CMD INSTALL r from a clean copy: ok"
  rm -rf "$work"
}

hostile >"$logs/hostile.log" 2>&1 &
hostile_pid=$!
clean_copy >"$logs/clean.log" 2>&1 &
clean_pid=$!
status=0
wait "$hostile_pid" || status=1
wait "$clean_pid" || status=1
cat "$logs/hostile.log" "$logs/clean.log"
exit "$status"
