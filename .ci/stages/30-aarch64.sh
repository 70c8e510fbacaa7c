# stage: aarch64 cross build, the whole suite under qemu-aarch64, and a -mcpu=neoverse-n1 twin
# packages: cmake g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user googletest
# Each build: no fused multiply-add may appear in the library, its dynamic
# symbols are the six routines (host_test), and every test passes under the
# emulator, the NEON kernel held bit for bit to the plain loop.
fused='\s(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\s'
for cpu in "" neoverse-n1; do
  dir=build-aarch64${cpu:+-$cpu}
  echo "== aarch64 ${cpu:-default} cpu: $dir"
  cmake -S . -B "$dir" --toolchain cmake/aarch64-linux-gnu.cmake -DVORLAN_BUILD_TESTS=ON \
    -DVORLAN_BUILD_EXAMPLES=OFF ${cpu:+-DCMAKE_CXX_FLAGS=-mcpu=$cpu} >/dev/null
  cmake --build "$dir" -j "$CI_JOBS" >/dev/null
  if aarch64-linux-gnu-objdump -d "$dir/libvorlan.so" | grep -E "$fused"; then
    echo "fused multiply-add in $dir/libvorlan.so"
    exit 1
  fi
  ctest --test-dir "$dir" --output-on-failure -j "$CI_JOBS" | tail -3
done
