# stage: libFuzzer targets under ASan+UBSan, 60 s each from the committed seeds
# packages: cmake clang libclang-rt-14-dev llvm libcli11-dev nlohmann-json3-dev libfmt-dev libsimde-dev libeigen3-dev libboost-math-dev
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_FUZZ=ON -DVORLAN_BUILD_TESTS=OFF \
  -DVORLAN_BUILD_EXAMPLES=OFF
cmake --build build-fuzz -j "$CI_JOBS" --target fuzzers
FUZZ_JOBS=$CI_JOBS fuzz/run.sh build-fuzz "${VORLAN_FUZZ_SECONDS:-60}"
