# stage: the benchmarks build
# packages: cmake g++ libbenchmark-dev libcli11-dev nlohmann-json3-dev libfmt-dev libeigen3-dev libboost-math-dev
cmake -S . -B build-bench -DVORLAN_BUILD_R=OFF -DCMAKE_BUILD_TYPE=Release -DVORLAN_BUILD_BENCH=ON \
  -DVORLAN_BUILD_TESTS=OFF -DVORLAN_BUILD_EXAMPLES=OFF
cmake --build build-bench -j "$CI_JOBS"
