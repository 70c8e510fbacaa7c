# stage: the page in headless Chromium, opened from disk: the demo and a file input show the command's numbers, each interval beside its own coefficient, no request leaves the page, downloads, screenshots, 10,000 x 100 in under a second; its size
# packages: cmake g++ emscripten nodejs node-acorn libcli11-dev libfmt-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev librandom123-dev chromium
command -v npm >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q npm >/dev/null
# The WebAssembly build, and the native command for the numbers the page
# must show, both shared with other stages.
. .ci/lib.sh
ci_build wasm
ci_build main vorlan_cli

# The WebAssembly module and the script together, as a server sends them.
page=build-wasm/web/index.html
size=$(gzip -9c "$page" | wc -c)
echo "page: $(stat -c %s "$page") bytes, $size gzipped (script, wasm, style and demo data)"
[ "$size" -lt 1000000 ] || { echo "the page is over 1 MB gzipped"; exit 1; }

# puppeteer-core drives the machine's Chromium; it downloads no browser.
(cd web/tests && npm ci --no-audit --no-fund --silent)
VORLAN_CLI=build/vorlan CHROMIUM=/usr/bin/chromium node --test web/tests/page.test.mjs 2>&1 | tail -12
cat build-wasm/web/timing.txt
echo "screenshots in build-wasm/web/screenshots: $(ls build-wasm/web/screenshots | tr '\n' ' ')"
