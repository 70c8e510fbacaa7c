# The builds that stages share, sourced by them (. .ci/lib.sh). A stage asks
# for a configuration by name and for the targets it needs:
#
#   ci_build main vorlan_cli vorlan_python   # in build/
#   ci_build wasm                            # everything in build-wasm/
#
# The first stage of a run that asks for a configuration configures its
# folder; later stages of the same run (.ci/run sets CI_RUN) reuse it as it
# is and build only what is not built yet. A stage run on its own
# (.ci/run NAME) builds all it asks for. Each configuration's Debian
# packages are on its "# packages NAME:" line below; .ci/run installs them
# for every stage that calls ci_build NAME or ci_note NAME.
#
# main is the build of the README's test command (build/, which stage 10
# makes with that command), with the Python package and the benchmarks
# asked for by name and the prefix a distribution installs to (/usr, whose
# libdir is multiarch; it changes no compiled file): the library, the
# analysis core, the command, every test program, the soak, the R package
# (build/r-lib, when R is there) and the Python package (build/python) are
# built once, and the later stages use them, the installed tree and the
# Debian packages among them. The tests that stage 10 ran on it are noted
# (ci_note main ctest), so that a later stage does not run them again in
# the same run.
# wasm is the Emscripten build of the page and the npm package.
#
# packages main: cmake g++ libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libfmt-dev libsimde-dev libeigen3-dev libboost-math-dev librandom123-dev python3-numpy libbenchmark-dev
# packages wasm: cmake g++ emscripten nodejs node-acorn libfmt-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev librandom123-dev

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
      ci_args=(-DVORLAN_BUILD_TESTS=ON -DVORLAN_BUILD_PYTHON=ON -DVORLAN_BUILD_BENCH=ON
               -DCMAKE_INSTALL_PREFIX=/usr) ;;
    wasm)
      ci_dir=build-wasm
      ci_args=()
      ci_wrap=(emcmake)
      # Emscripten's optimiser needs acorn, which Debian installs for Node.
      NODE_PATH=$(dirname "$(dirname "$(dpkg -L node-acorn | grep "/acorn/package.json$")")")
      export NODE_PATH ;;
    *)
      echo "ci_build: no configuration '$1' (main, wasm)" >&2
      return 2 ;;
  esac
}

# ci_packages NAME: the Debian packages configuration NAME needs.
ci_packages() {
  sed -n "s/^# packages $1: //p" "${BASH_SOURCE[0]}"
}

# ci_configure NAME: configuration NAME's folder (ci_dir) configured, once
# per run; its stamp (ci_stamp) holds the run and the arguments, then what
# has been built or done there in the run.
ci_configure() {
  ci_config "$1" || return
  ci_stamp=$ci_dir/ci-run.txt
  local want="$CI_RUN ${ci_args[*]}"
  if [ -f "$ci_stamp" ] && [ "$(head -1 "$ci_stamp")" = "$want" ]; then
    echo "ci: $1: $ci_dir already configured in this run"
    return 0
  fi
  echo "ci: $1: configuring $ci_dir: ${ci_wrap[*]:+${ci_wrap[*]} }cmake ${ci_args[*]}"
  mkdir -p "$ci_dir"
  "${ci_wrap[@]}" cmake -S . -B "$ci_dir" "${ci_args[@]}" >"$ci_dir/ci-configure.log" 2>&1 ||
    { cat "$ci_dir/ci-configure.log"; return 1; }
  echo "$want" >"$ci_stamp"
}

# ci_build NAME [TARGET...]: configuration NAME configured and the targets
# built (all when none is named), each once per run.
ci_build() {
  local name=$1 t todo=() make=()
  shift
  ci_configure "$name" || return
  [ $# -gt 0 ] || set -- all
  for t in "$@"; do
    grep -qxF -e "built: $t" <(tail -n +2 "$ci_stamp") || todo+=("$t")
  done
  if [ ${#todo[@]} -eq 0 ]; then
    echo "ci: $name: $* already built in this run"
    return 0
  fi
  echo "ci: $name: building ${todo[*]} in $ci_dir"
  for t in "${todo[@]}"; do
    # The R package's install is a custom command that runs R CMD INSTALL
    # without this build's MAKEFLAGS (R's make is not its sub-make); R runs
    # the make that MAKE names, which is how the job count gets to it. On
    # its own, as the setting reaches every make below this one.
    if [ "$t" = vorlan_r ]; then
      env "MAKE=make -j$CI_JOBS" cmake --build "$ci_dir" -j "$CI_JOBS" --target vorlan_r
      echo "built: vorlan_r" >>"$ci_stamp"
    fi
  done
  mapfile -t todo < <(printf '%s\n' "${todo[@]}" | grep -vx vorlan_r || true)
  if [ ${#todo[@]} -gt 0 ]; then
    cmake --build "$ci_dir" -j "$CI_JOBS" --target "${todo[@]}"
    printf 'built: %s\n' "${todo[@]}" >>"$ci_stamp"
  fi
}

# ci_note NAME WHAT: WHAT is done on configuration NAME in this run.
# ci_noted NAME WHAT: whether it is.
ci_note() {
  ci_configure "$1" >/dev/null || return
  echo "done: $2" >>"$ci_stamp"
}
ci_noted() {
  ci_config "$1" || return
  local stamp=$ci_dir/ci-run.txt
  [ -f "$stamp" ] && [ "$(head -1 "$stamp")" = "$CI_RUN ${ci_args[*]}" ] &&
    grep -qxF -e "done: $2" "$stamp"
}

# The summary listing (analysis/tests/summary_listing.cpp) and the reader's
# sources it is built from, with the library's exactness flags.
ci_summary_sources="analysis/tests/summary_listing.cpp analysis/src/read/input.cpp analysis/src/items/scale_scores.cpp analysis/src/read/csv.cpp analysis/src/read/table.cpp analysis/src/read/checks.cpp analysis/src/stats/correlate.cpp analysis/src/util/pool.cpp analysis/src/util/errors.cpp analysis/src/util/quote.cpp analysis/src/options/groups.cpp"
ci_summary_flags="-std=c++20 -O2 -ffp-contract=off -fno-fast-math -fno-unsafe-math-optimizations -fno-associative-math -fno-reciprocal-math -fsigned-zeros -ftrapping-math -Ianalysis/src -Ianalysis/include -Iinclude -DFMT_HEADER_ONLY"

# ci_summary_check DIR RUNNER...: the summaries of the bundled item scores
# written by another platform's summary listing (RUNNER CSV OUT GROUPS,
# from the top of the tree; with the sums of the groups' scale scores) are
# the bytes of the x86-64 command's own, and the
# x86-64 command's report of them is its report of the CSV file itself
# (but for the name of what was read).
ci_summary_check() {
  local dir=$1 data out
  shift
  ci_build main vorlan_cli
  for data in examples/data/satact.csv tests/cases/scores.csv; do
    out="$dir/$(basename "$data" .csv).vsum"
    "$@" "$data" "$out" a=1-3,b=-4,5-6
    build/vorlan summarize "$data" --groups a=1-3,b=-4,5-6 -o "$dir/native.vsum" 2>/dev/null
    cmp "$dir/native.vsum" "$out"
    build/vorlan report "$out" --groups a=1-3,b=-4,5-6 --format json -o "$dir/summary.json" 2>/dev/null
    build/vorlan report "$data" --groups a=1-3,b=-4,5-6 --format json -o "$dir/csv.json" 2>/dev/null
    grep -q '"alpha"' "$dir/summary.json"
    diff <(sed 's/"name":"[^"]*"//g' "$dir/summary.json") <(sed 's/"name":"[^"]*"//g' "$dir/csv.json")
    echo "summary of $data from $dir: $(wc -c < "$out") bytes, the x86-64 command's own; its report the CSV's"
  done
}
