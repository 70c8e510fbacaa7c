# stage: the benchmarks build
# packages: cmake g++ libbenchmark-dev libcli11-dev nlohmann-json3-dev libfmt-dev libeigen3-dev libboost-math-dev
# In the shared build (-DVORLAN_BUILD_BENCH=ON), on the library and the
# analysis core already built there.
. .ci/lib.sh
ci_build main vorlan_bench
ls -l build/bench/vorlan_bench
