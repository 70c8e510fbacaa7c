# stage: the concurrency tests under ThreadSanitizer: the routines from many threads, the analysis core's C API on one input from several threads, scores read and a matrix written on several threads
# packages: cmake g++ libgtest-dev libcli11-dev nlohmann-json3-dev libfmt-dev libsimde-dev libeigen3-dev libboost-math-dev librandom123-dev
# -O2 with line tables only (-g1), as in 20-asan.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O2 -g1 -DNDEBUG' \
  -DVORLAN_SANITIZE=thread -DVORLAN_BUILD_TESTS=ON -DVORLAN_BUILD_EXAMPLES=OFF
cmake --build build-tsan -j "$CI_JOBS" --target thread_test analysis_c_api_test cli_input_test analysis_write_csv_test
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -R '^lib\.Threads\.|^core\.CApi\.Threads|^core\.Input\.SameOnAnyNumberOfThreads|^core\.WriteCsv\.'
