# stage: vorlan.dll cross-built with mingw-w64; the suite under wine; results bit for bit against the Linux build; summaries of item scores written there read back on x86-64
# packages: cmake g++ g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 googletest libgtest-dev libcli11-dev libfmt-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev
# The wine prefix lives in build-windows/wine and is created while the tests
# are configured; WINEDEBUG=-all (set by the toolchain) keeps wine's own
# messages out of this log.
cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake -DVORLAN_BUILD_TESTS=ON
cmake --build build-windows -j "$CI_JOBS"
x86_64-w64-mingw32-objdump -p build-windows/vorlan.dll | grep -E 'DLL Name|^\s+\[ *[0-9]+\] [a-z]'
ctest --test-dir build-windows --output-on-failure -j "$CI_JOBS"
# Which kernels ran natively under wine, and what Windows (wine) reports.
(cd build-windows && WINEPREFIX="$PWD/wine" WINEDEBUG=-all WINE=/usr/lib/wine/wine64 \
   WINESERVER=/usr/lib/wine/wineserver64 sh ../cmake/wine-run.sh ./profile_test.exe \
   --gtest_filter='Prop.EveryKernelOfThisBuildRunsNatively' ; \
 WINEPREFIX="$PWD/wine" WINEDEBUG=-all WINE=/usr/lib/wine/wine64 \
   WINESERVER=/usr/lib/wine/wineserver64 sh ../cmake/wine-run.sh ./detect_test.exe) \
  | tr -d '\r' | grep -e 'kernels run natively' -e 'cannot run' -e 'wide kernels' -e 'Windows reports' || true

# The same random cases through the Linux library and through vorlan.dll
# under wine: every output bit must agree, except at the powers where the
# last place is the platform's pow (lines starting "pow"). The Linux side is
# the shared native build.
. .ci/lib.sh
ci_build main vorlan_crosscheck
./build/tests/vorlan_crosscheck build/vorlan.so 9 300 | grep -v '^pow' > build-windows/crosscheck-linux.txt
(cd build-windows && WINEPREFIX="$PWD/wine" WINEDEBUG=-all WINE=/usr/lib/wine/wine64 \
   WINESERVER=/usr/lib/wine/wineserver64 sh ../cmake/wine-run.sh ./vorlan_crosscheck.exe vorlan 9 300) \
  | tr -d '\r' | grep -v '^pow' > build-windows/crosscheck-windows.txt
cmp build-windows/crosscheck-linux.txt build-windows/crosscheck-windows.txt
echo "crosscheck: $(wc -l < build-windows/crosscheck-linux.txt) result lines equal bit for bit"

# Feldt's F quantiles over a grid of respondents and items, and the exp and
# log they rest on: the same bits from mingw-w64 under wine as from Linux,
# every line (the listing is built from the quantile's one source file).
exact="-std=c++20 -O2 -ffp-contract=off -fno-fast-math -fno-unsafe-math-optimizations -fno-associative-math -fno-reciprocal-math -fsigned-zeros -ftrapping-math -Ianalysis/src"
listing="analysis/tests/fisher_f_listing.cpp analysis/src/stats/fisher_f.cpp"
g++ $exact $listing -o build-windows/fisher_f_listing-linux
./build-windows/fisher_f_listing-linux > build-windows/fisher_f-linux.txt
x86_64-w64-mingw32-g++ $exact -static $listing -o build-windows/fisher_f_listing.exe
(cd build-windows && WINEPREFIX="$PWD/wine" WINEDEBUG=-all WINE=/usr/lib/wine/wine64 \
   WINESERVER=/usr/lib/wine/wineserver64 sh ../cmake/wine-run.sh ./fisher_f_listing.exe) \
  | tr -d '\r' > build-windows/fisher_f-windows.txt
cmp build-windows/fisher_f-linux.txt build-windows/fisher_f-windows.txt
echo "F quantiles: $(grep -c '^F' build-windows/fisher_f-windows.txt) grid points, $(wc -l < build-windows/fisher_f-windows.txt) lines equal bit for bit"

# A summary of item scores written by mingw-w64 under wine reads back on
# Linux: the same bytes, and the same report as the CSV's. Only {fmt} of
# /usr/include is given to the cross compiler, through a folder of links.
mkdir -p build-windows/headers && ln -sfn /usr/include/fmt build-windows/headers/fmt
x86_64-w64-mingw32-g++ $ci_summary_flags -Ibuild-windows/headers -static $ci_summary_sources \
  -o build-windows/summary_listing.exe
ci_summary_check build-windows env WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all WINE=/usr/lib/wine/wine64 \
  WINESERVER=/usr/lib/wine/wineserver64 sh cmake/wine-run.sh build-windows/summary_listing.exe
