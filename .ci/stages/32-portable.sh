# stage: the portable core alone (VORLAN_ARCH=generic, no vector kernels) built and tested on this machine
# packages: cmake g++ libgtest-dev
cmake -S . -B build-generic -DVORLAN_ARCH=generic -DVORLAN_BUILD_TESTS=ON \
  -DVORLAN_BUILD_EXAMPLES=OFF -DVORLAN_BUILD_CLI=OFF -DVORLAN_BUILD_R=OFF >/dev/null
cmake --build build-generic -j "$CI_JOBS" >/dev/null
ctest --test-dir build-generic --output-on-failure -j "$CI_JOBS" | tail -3
