# stage: the soak: 16 threads for 120 s against the plain loops, resident memory flat
# packages: cmake g++ libgtest-dev
cmake -S . -B build-soak -DVORLAN_BUILD_R=OFF -DCMAKE_BUILD_TYPE=Release -DVORLAN_BUILD_TESTS=ON -DVORLAN_SOAK=ON \
  -DVORLAN_BUILD_EXAMPLES=OFF -DVORLAN_BUILD_CLI=OFF
cmake --build build-soak -j "$CI_JOBS" --target soak_test
VORLAN_SOAK_SECONDS=${VORLAN_SOAK_SECONDS:-120} \
  ctest --test-dir build-soak -L soak --output-on-failure -V | tee build-soak/soak.log
grep -ho 'soak: .*' build-soak/soak.log
