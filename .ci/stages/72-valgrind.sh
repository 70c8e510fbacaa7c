# stage: the library's unit tests once under valgrind memcheck (uninitialised reads)
# packages: cmake g++ libgtest-dev valgrind
# alloc_test is left out: it replaces malloc itself, which valgrind's own
# allocator takes over, so its counts mean nothing there (it runs in the
# plain suite).
cmake -S . -B build-valgrind -DVORLAN_BUILD_R=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_BUILD_TESTS=ON \
  -DVORLAN_BUILD_EXAMPLES=OFF -DVORLAN_BUILD_CLI=OFF
tests=(model_test arrange_test profile_test host_test thread_test)
cmake --build build-valgrind -j "$CI_JOBS" --target "${tests[@]}"
mkdir -p build-valgrind/memcheck
printf '%s\n' "${tests[@]}" | xargs -P "$CI_JOBS" -I{} sh -c \
  'valgrind -q --error-exitcode=1 --track-origins=yes build-valgrind/tests/{} \
     >build-valgrind/memcheck/{}.log 2>&1 && echo "{}: clean" || { echo "{}: FAILED"; exit 1; }' \
  || { for t in "${tests[@]}"; do echo "---- $t"; grep -E '^==|FAILED|Failure' "build-valgrind/memcheck/$t.log" | head -60; done; exit 1; }
# Valgrind's processor has no AVX-512: its log says which kernels ran.
grep -h -e 'kernels run natively here' -e 'this machine cannot run' build-valgrind/memcheck/profile_test.log || true
passed=$(cat build-valgrind/memcheck/*.log | grep -c '^\[       OK \]')
echo "valgrind: $passed passed, 0 failed"
