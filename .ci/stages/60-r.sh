# stage: the R package: installed into build-r/r-lib, its testthat suite, R CMD build and R CMD check --no-manual
# packages: cmake g++ make libgtest-dev r-base-core r-base-dev r-cran-testthat
cmake -S . -B build-r -DVORLAN_BUILD_TESTS=ON -DVORLAN_BUILD_R=ON \
  -DVORLAN_BUILD_CLI=OFF -DVORLAN_BUILD_EXAMPLES=OFF
cmake --build build-r -j "$CI_JOBS" --target vorlan_r
R_LIBS=build-r/r-lib Rscript -e 'library(vorlan); print(mimm(harman24, harman24_groups))'
ctest --test-dir build-r -L r --output-on-failure
# What R CMD check said beyond OK (its NOTEs, if any), and its verdict.
awk '/^\* /{show = /\.\.\. (NOTE|WARNING|ERROR)$/} show' build-r/r/check/vorlan.Rcheck/00check.log
grep '^Status:' build-r/r/check/vorlan.Rcheck/00check.log
