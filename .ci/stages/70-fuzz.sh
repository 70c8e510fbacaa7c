# stage: libFuzzer targets under ASan+UBSan from the committed seeds, for a time scaled to the cores: 60 s each on 9 cores or more, down to 30 s each on 4 or fewer
# packages: cmake clang libclang-rt-14-dev llvm libcli11-dev nlohmann-json3-dev libfmt-dev libsimde-dev libeigen3-dev libboost-math-dev librandom123-dev
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_FUZZ=ON -DVORLAN_BUILD_TESTS=OFF \
  -DVORLAN_BUILD_EXAMPLES=OFF
cmake --build build-fuzz -j "$CI_JOBS" --target fuzzers
# The budget is a time, spread over the cores: CI_FUZZ_SECONDS (60) of
# fuzzing with CI_JOBS targets at once, so each target gets that share of
# it, never less than 30 s nor more than the whole (VORLAN_FUZZ_SECONDS
# sets a target's time instead).
targets=(build-fuzz/fuzz/*_fuzz)
budget=${CI_FUZZ_SECONDS:-60}
each=$((budget * (CI_JOBS < ${#targets[@]} ? CI_JOBS : ${#targets[@]}) / ${#targets[@]}))
each=$((each < 30 ? 30 : each))
each=${VORLAN_FUZZ_SECONDS:-$each}
echo "fuzzing ${#targets[@]} targets, $each s each, $CI_JOBS at a time"
FUZZ_JOBS=$CI_JOBS fuzz/run.sh build-fuzz "$each"
