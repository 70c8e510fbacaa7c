# stage: the benchmarks build
# packages: cmake g++ libbenchmark-dev libcli11-dev nlohmann-json3-dev libfmt-dev libeigen3-dev libboost-math-dev librandom123-dev
# In the shared build (-DVORLAN_BUILD_BENCH=ON), on the library and the
# analysis core already built there.
. .ci/lib.sh
ci_build main vorlan_bench vorlan_bootstrap_bench
ls -l build/bench/vorlan_bench
# The bootstrap intervals: 1,000 resamples of five groups of a 10,000 x 50
# file, on every core and on one (docs/performance.md states the figures).
build/bench/vorlan_bootstrap_bench --benchmark_min_time=0.5
