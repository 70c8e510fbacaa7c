# stage: the README's test command
# packages: cmake g++ binutils libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libfmt-dev libsimde-dev libeigen3-dev libboost-math-dev librandom123-dev python3-jsonschema devscripts
# In a subshell, so that a failure anywhere in the chain fails the stage
# (set -e does not stop at a failed command inside an && list). CTest runs
# CI_JOBS tests at once (its CTEST_PARALLEL_LEVEL), the command as written.
(export CTEST_PARALLEL_LEVEL=$CI_JOBS
 cmake -S . -B build -DVORLAN_BUILD_TESTS=ON && cmake --build build -j && ctest --test-dir build --output-on-failure)
# Later stages build on this one (the configuration main of .ci/lib.sh)
# and do not run its tests again, the R and Python packages' among them.
. .ci/lib.sh
ci_note main ctest
# Which of the build's kernels this machine ran natively (the others are
# held to the plain loop on emulated instructions only).
build/tests/profile_test --gtest_filter='Prop.EveryKernelOfThisBuildRunsNatively' \
  | grep -e 'kernels run natively' -e 'cannot run' || true
