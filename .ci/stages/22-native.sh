# stage: the suite built with -march=native (no contraction may creep in)
# packages: cmake g++ libgtest-dev libcli11-dev nlohmann-json3-dev libfmt-dev libsimde-dev libeigen3-dev libboost-math-dev librandom123-dev
cmake -S . -B build-native -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-march=native \
  -DVORLAN_BUILD_TESTS=ON -DVORLAN_BUILD_EXAMPLES=OFF \
  -DVORLAN_BUILD_R=OFF  # R compiles its copy with its own flags; the R stage checks those
cmake --build build-native -j "$CI_JOBS"
ctest --test-dir build-native --output-on-failure -j "$CI_JOBS"
# No fused multiply-add may appear in the library, whatever the target has.
if objdump -d build-native/libvorlan.so | grep -E '\svfn?m(add|sub)[0-9]{3}'; then
  echo "fused multiply-add in build-native/libvorlan.so"
  exit 1
fi
