# The builds that stages share, sourced by them (. .ci/lib.sh). A stage asks
# for a configuration by name and for the targets it needs:
#
#   ci_build main vorlan_cli vorlan_python   # in build/
#   ci_build r vorlan_r                      # the R package in build-r/r-lib
#
# The first stage of a run that asks for a configuration configures its
# folder; later stages of the same run (.ci/run sets CI_RUN) reuse it as it
# is and build only what is not built yet. A stage run on its own
# (.ci/run NAME) builds all it asks for. Each configuration's Debian
# packages are on its "# packages NAME:" line below; .ci/run installs them
# for every stage that calls ci_build NAME.
#
# main is the README's test build (build/, which stage 10 makes with the
# Quick start's command) with the Python package and the benchmarks added:
# the library, the analysis core, the command, every test program and the
# soak are built once, and the stages of the command, the HTML report, the
# correlation benchmark, Python, psych, the page, the soak, the benchmarks
# and the cross-checks of aarch64, Windows and WebAssembly use them.
# r is the R package installed once into build-r/r-lib, with the R tests
# registered in build-r; wasm is the Emscripten build of the page and the
# npm package.
#
# packages main: cmake g++ libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libfmt-dev libsimde-dev libeigen3-dev libboost-math-dev python3-numpy libbenchmark-dev
# packages r: cmake g++ make libgtest-dev r-base-core r-base-dev r-cran-testthat libfmt-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev
# packages wasm: cmake g++ emscripten nodejs node-acorn libfmt-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev

CI_JOBS=${CI_JOBS:-$(nproc)}
CI_RUN=${CI_RUN:-alone-$$}
export CI_JOBS CI_RUN

# ci_config NAME: the configuration's folder in ci_dir, its CMake arguments
# in ci_args and what the configure command runs under in ci_wrap.
ci_config() {
  ci_wrap=()
  case $1 in
    main)
      ci_dir=build
      ci_args=(-DVORLAN_BUILD_TESTS=ON -DVORLAN_BUILD_PYTHON=ON -DVORLAN_BUILD_BENCH=ON) ;;
    r)
      ci_dir=build-r
      ci_args=(-DVORLAN_BUILD_TESTS=ON -DVORLAN_BUILD_R=ON -DVORLAN_BUILD_CLI=OFF
               -DVORLAN_BUILD_EXAMPLES=OFF -DVORLAN_BUILD_PYTHON=OFF) ;;
    wasm)
      ci_dir=build-wasm
      ci_args=()
      ci_wrap=(emcmake)
      # Emscripten's optimiser needs acorn, which Debian installs for Node.
      NODE_PATH=$(dirname "$(dirname "$(dpkg -L node-acorn | grep "/acorn/package.json$")")")
      export NODE_PATH ;;
    *)
      echo "ci_build: no configuration '$1' (main, r, wasm)" >&2
      return 2 ;;
  esac
}

# ci_packages NAME: the Debian packages configuration NAME needs.
ci_packages() {
  sed -n "s/^# packages $1: //p" "${BASH_SOURCE[0]}"
}

# ci_build NAME [TARGET...]: configuration NAME configured (once per run)
# and the targets built (all when none is named). Its folder is in ci_dir.
ci_build() {
  local name=$1
  shift
  ci_config "$name" || return
  local stamp=$ci_dir/ci-run.txt want t todo=()
  want="$CI_RUN ${ci_args[*]}"
  if [ -f "$stamp" ] && [ "$(head -1 "$stamp")" = "$want" ]; then
    echo "ci: $name: $ci_dir already configured in this run"
  else
    echo "ci: $name: configuring $ci_dir: ${ci_wrap[*]:+${ci_wrap[*]} }cmake ${ci_args[*]}"
    mkdir -p "$ci_dir"
    "${ci_wrap[@]}" cmake -S . -B "$ci_dir" "${ci_args[@]}" >"$ci_dir/ci-configure.log" 2>&1 ||
      { cat "$ci_dir/ci-configure.log"; return 1; }
    echo "$want" >"$stamp"
  fi
  [ $# -gt 0 ] || set -- all
  for t in "$@"; do
    grep -qxF -e "$t" <(tail -n +2 "$stamp") || todo+=("$t")
  done
  if [ ${#todo[@]} -eq 0 ]; then
    echo "ci: $name: $* already built in this run"
    return 0
  fi
  local make=()
  # The R package's install is a custom command that runs R CMD INSTALL
  # without this build's MAKEFLAGS (R's make is not its sub-make); R calls
  # the make that MAKE names, which is how the job count gets to it.
  [ "$name" = r ] && make=(env "MAKE=make -j$CI_JOBS")
  echo "ci: $name: building ${todo[*]} in $ci_dir"
  "${make[@]}" cmake --build "$ci_dir" -j "$CI_JOBS" --target "${todo[@]}"
  printf '%s\n' "${todo[@]}" >>"$stamp"
}
