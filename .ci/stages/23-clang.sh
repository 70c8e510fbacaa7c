# stage: the analysis core and the command built with clang (-march=native), which contracts a*b+c into fused multiply-adds unless told not to: the conformance cases give their bits, no fused multiply-add in their code, and the command runs the Quick start's report
# packages: cmake clang binutils libgtest-dev libcli11-dev nlohmann-json3-dev libfmt-dev libeigen3-dev libboost-math-dev librandom123-dev
# -march=native gives clang the fused instructions where the processor has
# them (x86-64 with FMA, every aarch64), so that only the exactness flags
# keep them out of the library and the core.
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-march=native -DVORLAN_BUILD_TESTS=ON -DVORLAN_BUILD_EXAMPLES=OFF \
  -DVORLAN_BUILD_R=OFF -DVORLAN_BUILD_PYTHON=OFF >/dev/null
cmake --build build-clang -j "$CI_JOBS" --target vorlan_cli vorlan_analysis analysis_cases_test analysis_c_api_test
ctest --test-dir build-clang --output-on-failure -j "$CI_JOBS" -R '^core\.(Conformance|CApi)\.'
# No fused multiply-add in the code of the core or the command: without the
# exactness flags clang puts them in the correlations, the item analysis and
# the heat map, where the conformance cases do not all see them. Eigen's
# products use FMA instructions by intent (its intrinsics, not contraction)
# under -march=native and are left out of the count.
for f in build-clang/libvorlan_analysis.so build-clang/vorlan; do
  fused=$(objdump -d -C "$f" | awk '/>:$/ {at = $0} /\tvfn?m(add|sub)[0-9][0-9][0-9]/ {print at}' | grep -v '<Eigen::' | sort -u || true)
  if [ -n "$fused" ]; then
    echo "fused multiply-adds in $f, in:"; echo "$fused"; exit 1
  fi
done
./build-clang/vorlan report examples/data/harman24.csv --groups @examples/data/harman24.groups >build-clang/report.txt
grep -q '^Groups' build-clang/report.txt || { cat build-clang/report.txt; exit 1; }
echo "clang $(clang --version | sed -n 's/.*clang version \([^ ]*\).*/\1/p'): the conformance cases give their bits"
