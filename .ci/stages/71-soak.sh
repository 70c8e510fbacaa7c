# stage: the soak: 16 threads for 60 to 120 s (8 s a core) against the plain loops, resident memory flat
# packages: cmake g++ libgtest-dev
# The soak test of the shared test build (build/tests/soak_test, built with
# the suite; -DVORLAN_SOAK=ON would register it with CTest as lib.soak). It
# runs for a time, not a count of calls: 8 s for each of the CI_JOBS cores,
# at least 60 s (its memory check compares the first and last 30 s) and at
# most 120 s (the first and last minute); VORLAN_SOAK_SECONDS sets it.
. .ci/lib.sh
ci_build main soak_test
seconds=$((CI_JOBS * 8))
seconds=$((seconds < 60 ? 60 : seconds > 120 ? 120 : seconds))
seconds=${VORLAN_SOAK_SECONDS:-$seconds}
mkdir -p build/ci
VORLAN_SOAK_SECONDS=$seconds build/tests/soak_test | tee build/ci/soak.log
grep -ho 'soak: .*' build/ci/soak.log
