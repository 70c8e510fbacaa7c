# stage: WebAssembly build with Emscripten, run under Node: the random cases bit for bit against the native library, the bootstrap intervals bit for bit against the command's, doubles read and written as natively, the npm package's tests and the conformance cases through its public functions, its packed tarball installed offline; summaries of item scores written there read back on x86-64
# packages: cmake g++ emscripten nodejs node-acorn node-typescript libfmt-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev librandom123-dev libcli11-dev
# npm comes with the machine's nodejs where that package provides it (and
# conflicts with Debian's npm); Debian's own nodejs needs the npm package.
command -v npm >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q npm >/dev/null
# The WebAssembly build (emcmake, NODE_PATH set for Emscripten's optimiser)
# the native random cases and the command (whose bootstrap intervals the
# package's must equal), all shared with other stages.
. .ci/lib.sh
ci_build wasm
ci_build main vorlan_crosscheck vorlan_cli

# No fused multiply-add can come from the compiler here: WebAssembly has
# none without relaxed SIMD, which the build does not ask for.
if grep -rq -- '-mrelaxed-simd\|-ffast-math' build-wasm/CMakeFiles build-wasm/js/CMakeFiles; then
  echo "relaxed SIMD or fast-math in the WebAssembly build"
  exit 1
fi

# The same random cases through the native library and the WebAssembly
# build: every bit equal, except the last place of pow at free powers.
./build/tests/vorlan_crosscheck build/vorlan.so 11 2000 > build-wasm/crosscheck-native.txt
node build-wasm/js/vorlan_crosscheck_wasm.js - 11 2000 > build-wasm/crosscheck-wasm.txt
node js/tests/compare-listings.mjs build-wasm/crosscheck-native.txt build-wasm/crosscheck-wasm.txt

# Feldt's F quantiles over a grid of respondents and items, and the exp and
# log they rest on: the same bits under Node as natively, every line (the
# listing is built from the quantile's one source file; written to a file,
# as Node may cut a pipe short when the program exits). WebAssembly has no
# floating-point traps, so -ftrapping-math changes nothing there: the
# compiler's note saying so is silenced, as in the module's build.
exact="-std=c++20 -O2 -ffp-contract=off -fno-fast-math -fno-unsafe-math-optimizations -fno-associative-math -fno-reciprocal-math -fsigned-zeros -ftrapping-math -Ianalysis/src"
listing="analysis/tests/fisher_f_listing.cpp analysis/src/stats/fisher_f.cpp"
g++ $exact $listing -o build-wasm/fisher_f-native
./build-wasm/fisher_f-native > build-wasm/fisher_f-native.txt
em++ $exact -Wno-unsupported-floating-point-opt -sENVIRONMENT=node -sSINGLE_FILE=1 -sEXIT_RUNTIME=1 $listing -o build-wasm/fisher_f_wasm.js
node build-wasm/fisher_f_wasm.js > build-wasm/fisher_f-wasm.txt
cmp build-wasm/fisher_f-native.txt build-wasm/fisher_f-wasm.txt
echo "F quantiles: $(grep -c '^F' build-wasm/fisher_f-wasm.txt) grid points, $(wc -l < build-wasm/fisher_f-wasm.txt) lines equal to the native build's"

# Doubles read and written by the core: Emscripten's libc++ lacks the C++20
# conversions, js/compat/cxx20.h supplies them; they must agree with the
# native standard library's on every value.
g++ -std=c++20 -O2 -o build-wasm/charconv-native js/tests/charconv_check.cpp
./build-wasm/charconv-native 5 100000 > build-wasm/charconv-native.txt
node build-wasm/js/vorlan_charconv_wasm.js 5 100000 > build-wasm/charconv-wasm.txt
cmp build-wasm/charconv-native.txt build-wasm/charconv-wasm.txt
echo "charconv: $(wc -l < build-wasm/charconv-wasm.txt) conversions equal to the native library's"

# A summary of item scores written by the WebAssembly build under Node
# reads back natively: the same bytes, and the same report as the CSV's.
# Only {fmt} of /usr/include is given to em++, through a folder of links.
mkdir -p build-wasm/headers && ln -sfn /usr/include/fmt build-wasm/headers/fmt
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} em++ $ci_summary_flags -include js/compat/cxx20.h -fexceptions \
  -Wno-unsupported-floating-point-opt -Ibuild-wasm/headers $ci_summary_sources -sENVIRONMENT=node -sSINGLE_FILE=1 \
  -sEXIT_RUNTIME=1 -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -o build-wasm/summary_listing.js
ci_summary_check build-wasm node build-wasm/summary_listing.js

# The npm package: its tests and the conformance cases through its public
# functions on the built folder, then `npm pack`, the tarball installed
# offline into a fresh directory, the tests again on the installed copy,
# and a TypeScript consumer compiled against its types.
VORLAN_CLI=build/vorlan node --test js/tests/package.test.mjs js/tests/cases.test.mjs js/tests/ordinal.test.mjs
rm -f build-wasm/js/vorlan-*.tgz
(cd build-wasm/js/package && npm pack --silent --pack-destination ..) >/dev/null
tarball=$(realpath build-wasm/js/vorlan-*.tgz)
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
echo '{"name": "consumer", "private": true, "type": "module"}' > "$fresh/package.json"
(cd "$fresh" && npm install --offline --no-audit --no-fund --silent "$tarball")
(cd "$fresh" && node -e "import('vorlan').then((v) => console.log('installed vorlan', v.version))")
VORLAN_PACKAGE="$fresh/node_modules/vorlan" VORLAN_CLI=build/vorlan node --test js/tests/package.test.mjs js/tests/cases.test.mjs | tail -8
cp js/tests/types.ts "$fresh/"
tsc --strict --noEmit --target es2022 --module node16 --moduleResolution node16 "$fresh/types.ts"
echo "package: $(basename "$tarball"), $(stat -c %s "$tarball") bytes; installed offline, tests and types pass"
