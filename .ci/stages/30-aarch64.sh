# stage: aarch64 cross build, the whole suite under qemu-aarch64, a -mcpu=neoverse-n1 twin, and results bit for bit against x86-64; summaries of item scores written there read back on x86-64
# packages: cmake g++ g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user googletest libcli11-dev libfmt-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev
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

# The same random cases through the x86-64 library and through each aarch64
# build under qemu: every output bit must agree, pow's last place included
# (both use glibc's). Only a NaN that an operation creates may differ, in
# its sign: x86 makes the negative default NaN, aarch64 the positive one;
# which NaN comes out is not part of the results, so quiet NaNs are
# compared as NaN. The x86-64 side is the shared native build.
. .ci/lib.sh
ci_build main vorlan_crosscheck
quiet_nan='s/\<[7f]ff[89a-f][0-9a-f]{12}\>/nan/g'
./build/tests/vorlan_crosscheck build/vorlan.so 11 2000 | sed -E "$quiet_nan" \
  > build-aarch64/crosscheck-x86_64.txt
for cpu in "" neoverse-n1; do
  dir=build-aarch64${cpu:+-$cpu}
  qemu-aarch64 -L /usr/aarch64-linux-gnu "$dir/tests/vorlan_crosscheck" "$dir/vorlan.so" 11 2000 |
    sed -E "$quiet_nan" > "$dir/crosscheck.txt"
  cmp build-aarch64/crosscheck-x86_64.txt "$dir/crosscheck.txt"
  echo "crosscheck $dir: $(wc -l < "$dir/crosscheck.txt") result lines equal to x86-64's bit for bit"
done

# Feldt's F quantiles over a grid of respondents and items, and the exp and
# log they rest on: the same bits from each aarch64 build as from x86-64's.
# The listing is built from the quantile's one source file, with the
# library's exactness flags.
exact="-std=c++20 -O2 -ffp-contract=off -fno-fast-math -fno-unsafe-math-optimizations -fno-associative-math -fno-reciprocal-math -fsigned-zeros -ftrapping-math -Ianalysis/src"
listing="analysis/tests/fisher_f_listing.cpp analysis/src/stats/fisher_f.cpp"
g++ $exact $listing -o build-aarch64/fisher_f_listing-x86_64
./build-aarch64/fisher_f_listing-x86_64 > build-aarch64/fisher_f-x86_64.txt
for cpu in "" neoverse-n1; do
  dir=build-aarch64${cpu:+-$cpu}
  aarch64-linux-gnu-g++ $exact ${cpu:+-mcpu=$cpu} $listing -o "$dir/fisher_f_listing"
  if aarch64-linux-gnu-objdump -d "$dir/fisher_f_listing" | grep -E "$fused"; then
    echo "fused multiply-add in $dir/fisher_f_listing"
    exit 1
  fi
  qemu-aarch64 -L /usr/aarch64-linux-gnu "$dir/fisher_f_listing" > "$dir/fisher_f.txt"
  cmp build-aarch64/fisher_f-x86_64.txt "$dir/fisher_f.txt"
  echo "F quantiles $dir: $(grep -c '^F' "$dir/fisher_f.txt") grid points, $(wc -l < "$dir/fisher_f.txt") lines equal to x86-64's bit for bit"
done

# A summary of item scores written by each aarch64 build reads back on
# x86-64: the same bytes, and the same report as the CSV's. Only {fmt} of
# /usr/include is given to the cross compiler, through a folder of links.
mkdir -p build-aarch64/headers && ln -sfn /usr/include/fmt build-aarch64/headers/fmt
for cpu in "" neoverse-n1; do
  dir=build-aarch64${cpu:+-$cpu}
  aarch64-linux-gnu-g++ $ci_summary_flags -Ibuild-aarch64/headers ${cpu:+-mcpu=$cpu} $ci_summary_sources -pthread \
    -o "$dir/summary_listing"
  ci_summary_check "$dir" qemu-aarch64 -L /usr/aarch64-linux-gnu "$dir/summary_listing"
done
