# stage: the suite under AddressSanitizer + UndefinedBehaviorSanitizer (leaks included)
# packages: cmake g++ libgtest-dev libcli11-dev nlohmann-json3-dev libfmt-dev libsimde-dev libeigen3-dev libboost-math-dev librandom123-dev
# -O2 with line tables only (-g1): the reports' stack traces keep their
# functions, files and lines, and the build takes a quarter less time than
# with full debug information.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O2 -g1 -DNDEBUG' \
  -DVORLAN_SANITIZE=address,undefined -DVORLAN_BUILD_TESTS=ON -DVORLAN_BUILD_EXAMPLES=OFF
cmake --build build-asan -j "$CI_JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$CI_JOBS"
