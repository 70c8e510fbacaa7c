# stage: the portable core alone (VORLAN_ARCH=generic, no vector kernels) built and tested on this machine, with the analysis core that the Python package and the docs examples stand on
# packages: cmake g++ libgtest-dev libfmt-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev librandom123-dev
cmake -S . -B build-generic -DVORLAN_ARCH=generic -DVORLAN_BUILD_TESTS=ON \
  -DVORLAN_BUILD_EXAMPLES=OFF -DVORLAN_BUILD_CLI=OFF -DVORLAN_BUILD_R=OFF -DVORLAN_BUILD_ANALYSIS=ON >/dev/null
cmake --build build-generic -j "$CI_JOBS" >/dev/null
ctest --test-dir build-generic --output-on-failure -j "$CI_JOBS" | tail -3
