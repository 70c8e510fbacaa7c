#!/usr/bin/env bash
# The installed tree as its hosts use it. One case per call:
#   consume.sh CASE
# with the tools and places in the environment (set by CMakeLists.txt):
#   BUILD SOURCE WORK PREFIX LIBDIR VERSION ABI CONFIG CMAKE CPACK CC FC PKG_CONFIG DPKG_DEB PYTHON
# (ABI: the analysis core's ABI version, the N of libvorlan_analysis.so.N).
# A case whose tool is missing exits 77 (skipped), unless
# VORLAN_PACKAGING_REQUIRE is set, when it fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
need() {
  [ -n "${!1:-}" ] && command -v "${!1}" >/dev/null && return 0
  [ -n "${VORLAN_PACKAGING_REQUIRE:-}" ] && fail "$2 not found"
  echo "skipped: $2 not found"; exit 77
}
fresh() { rm -rf "$1" && mkdir -p "$1"; }
# The files under a directory, one per line, relative to it, sorted.
files_under() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort); }

# Whether the build has the analysis core, which every install then holds.
with_analysis() { [ -f "$BUILD/libvorlan_analysis.so" ]; }

# What every install holds, relative to its prefix; the command and the
# analysis core only when they were built.
expected_files() {
  {
    printf '%s\n' include/vorlan.h include/vorlan.f90 \
      "$LIBDIR/libvorlan.so" "$LIBDIR/libvorlan.so.${VERSION%%.*}" "$LIBDIR/libvorlan.so.$VERSION" \
      "$LIBDIR/pkgconfig/vorlan.pc" \
      "$LIBDIR/cmake/vorlan/vorlanConfig.cmake" "$LIBDIR/cmake/vorlan/vorlanConfigVersion.cmake" \
      "$LIBDIR/cmake/vorlan/vorlanTargets.cmake" "$LIBDIR/cmake/vorlan/vorlanTargets-$CONFIG.cmake" \
      share/doc/vorlan/LICENSE
    if [ -f "$BUILD/vorlan" ]; then echo bin/vorlan; fi
    if with_analysis; then
      printf '%s\n' include/vorlan_analysis.h \
        "$LIBDIR/libvorlan_analysis.so" "$LIBDIR/libvorlan_analysis.so.$ABI" "$LIBDIR/libvorlan_analysis.so.$ABI.0.0" \
        "$LIBDIR/pkgconfig/vorlan_analysis.pc" "$LIBDIR/cmake/vorlan/vorlanAnalysisTargets.cmake" \
        "$LIBDIR/cmake/vorlan/vorlanAnalysisTargets-$CONFIG.cmake"
    fi
  } | sort
}

# The libraries' links, each relative and resolving inside the tree.
check_links() {
  local lib=$1/$LIBDIR links="libvorlan.so libvorlan.so.${VERSION%%.*}"
  if with_analysis; then links="$links libvorlan_analysis.so libvorlan_analysis.so.$ABI"; fi
  for link in $links; do
    [ -L "$lib/$link" ] || fail "$lib/$link is not a link"
    case $(readlink "$lib/$link") in /*) fail "$link points to an absolute path";; esac
    [ -f "$lib/$link" ] || fail "$link does not resolve"
  done
}

# No installed binary under DIR carries a run path: the system's loader
# finds the libraries, as packagers require.
check_no_run_path() {
  local f
  while IFS= read -r f; do
    if LC_ALL=C readelf -d "$f" | grep -E '\((RPATH|RUNPATH)\)'; then fail "${f#"$1"/} has a run path"; fi
  done < <(find "$1" -type f \( -name '*.so*' -o -path '*/bin/*' \))
}

# analysis_host DIR PREFIX_LIBDIR: runs the analysis host built in DIR on the
# bundled 24 ability tests and their five groups, and holds each group's
# alpha to numpy's.
analysis_host() {
  LD_LIBRARY_PATH="$2" "$1/analysis_host" "$SOURCE/examples/data/harman24.csv" "@$SOURCE/examples/data/harman24.groups" \
    >"$1/alphas.txt" || fail "the analysis host failed"
  "$PYTHON" "$here/alphas.py" "$SOURCE/examples/data/harman24.csv" "$SOURCE/examples/data/harman24.groups" \
    <"$1/alphas.txt"
}

# The analysis cases need the core built and numpy to check its alphas.
need_analysis() {
  if ! with_analysis; then echo "skipped: the analysis core is not built"; exit 77; fi
  need PYTHON python3
  "$PYTHON" -c 'import numpy' 2>/dev/null && return 0
  [ -n "${VORLAN_PACKAGING_REQUIRE:-}" ] && fail "numpy not found"
  echo "skipped: numpy not found"; exit 77
}

# analysis_cmake_host PREFIX DIR: the find_package host of the analysis
# core, configured against PREFIX alone, built and run.
analysis_cmake_host() {
  local prefix=$1 dir=$2
  fresh "$dir"
  "$CMAKE" -S "$here/analysis_find_package" -B "$dir" -DCMAKE_PREFIX_PATH="$prefix" \
    -DEXPECTED_PREFIX="$prefix" -DCMAKE_C_COMPILER="$CC" >/dev/null
  "$CMAKE" --build "$dir" >/dev/null
  analysis_host "$dir" "$prefix/$LIBDIR"
}

# analysis_pkgconfig_host PREFIX LIBDIR DIR: the analysis host built with the
# flags of PREFIX's vorlan_analysis.pc alone, and run.
analysis_pkgconfig_host() {
  local prefix=$1 libdir=$2 dir=$3
  fresh "$dir"
  export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
  [ "$("$PKG_CONFIG" --modversion vorlan_analysis)" = "$VERSION" ] || fail "pkg-config vorlan_analysis version"
  "$PKG_CONFIG" --print-requires vorlan_analysis | grep -qx "vorlan = $VERSION" || fail "vorlan_analysis.pc requires"
  # shellcheck disable=SC2046  # the flags are words
  "$CC" -std=c99 -Wall -Wextra -pedantic -Werror -o "$dir/analysis_host" "$here/analysis_host.c" \
    $("$PKG_CONFIG" --cflags --libs vorlan_analysis)
  analysis_host "$dir" "$prefix/$libdir"
}

# cmake_host PREFIX DIR: configures the find_package host in DIR against
# PREFIX alone, builds it and runs it.
cmake_host() {
  local prefix=$1 dir=$2
  fresh "$dir"
  "$CMAKE" -S "$here/find_package" -B "$dir" -DCMAKE_PREFIX_PATH="$prefix" \
    -DEXPECTED_PREFIX="$prefix" -DCMAKE_C_COMPILER="$CC" >/dev/null
  "$CMAKE" --build "$dir" >/dev/null
  "$dir/host"
}

# pkgconfig_host PREFIX LIBDIR DIR: builds host.c in DIR with the flags of
# PREFIX's vorlan.pc, and runs it.
pkgconfig_host() {
  local prefix=$1 libdir=$2 dir=$3
  fresh "$dir"
  export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
  [ "$("$PKG_CONFIG" --modversion vorlan)" = "$VERSION" ] || fail "pkg-config version"
  [ "$(cd "$("$PKG_CONFIG" --variable=prefix vorlan)" && pwd -P)" = "$(cd "$prefix" && pwd -P)" ] \
    || fail "pkg-config prefix $("$PKG_CONFIG" --variable=prefix vorlan) is not $prefix"
  # shellcheck disable=SC2046  # the flags are words
  "$CC" -std=c11 -Wall -Werror -o "$dir/host" "$here/host.c" $("$PKG_CONFIG" --cflags --libs vorlan)
  LD_LIBRARY_PATH="$prefix/$libdir" "$dir/host"
}

case $1 in
install)  # the tree the other cases consume
  rm -rf "$PREFIX"
  "$CMAKE" --install "$BUILD" --prefix "$PREFIX" >/dev/null
  diff <(expected_files) <(files_under "$PREFIX") || fail "installed files differ (< expected, > installed)"
  check_links "$PREFIX"
  check_no_run_path "$PREFIX"
  ;;

destdir)  # DESTDIR and --prefix hold for every file
  fresh "$WORK/stage"
  DESTDIR="$WORK/stage" "$CMAKE" --install "$BUILD" --prefix /opt/vorlan >/dev/null
  [ "$(find "$WORK/stage" -mindepth 1 -maxdepth 1)" = "$WORK/stage/opt" ] || fail "files outside /opt"
  diff <(expected_files) <(files_under "$WORK/stage/opt/vorlan") || fail "staged files differ"
  check_links "$WORK/stage/opt/vorlan"
  # The manifest names the files as installed, without DESTDIR.
  diff <(files_under "$WORK/stage" | sed 's|^|/|') <(sort "$BUILD/install_manifest.txt") \
    || fail "install manifest differs from the staged files"
  echo "ok: $(grep -c "" "$BUILD/install_manifest.txt") files, all under DESTDIR/opt/vorlan"
  ;;

find_package)  # find_package(vorlan 0.1 CONFIG REQUIRED), and not version 1
  cmake_host "$PREFIX" "$WORK/find_package"
  ;;

subdirectory)  # add_subdirectory of the sources gives the same vorlan::vorlan
  fresh "$WORK/subdirectory"
  "$CMAKE" -S "$here/subdirectory" -B "$WORK/subdirectory" -DVORLAN_SOURCE_DIR="$SOURCE" \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_BUILD_TYPE=Release >/dev/null
  "$CMAKE" --build "$WORK/subdirectory" -j 4 >/dev/null
  "$WORK/subdirectory/host"
  ;;

pkgconfig)  # a C host built with the flags pkg-config gives
  need PKG_CONFIG pkg-config
  pkgconfig_host "$PREFIX" "$LIBDIR" "$WORK/pkgconfig"
  ;;

analysis_find_package)  # the analysis core through find_package(vorlan COMPONENTS analysis)
  need_analysis
  analysis_cmake_host "$PREFIX" "$WORK/analysis_find_package"
  ;;

analysis_pkgconfig)  # the analysis core through pkg-config vorlan_analysis
  need_analysis
  need PKG_CONFIG pkg-config
  analysis_pkgconfig_host "$PREFIX" "$LIBDIR" "$WORK/analysis_pkgconfig"
  ;;

fortran)  # a Fortran host through `use vorlan`
  need FC gfortran
  fresh "$WORK/fortran"
  cd "$WORK/fortran"
  "$FC" -std=f2018 -Wall -Werror -o host "$PREFIX/include/vorlan.f90" "$here/host.f90" \
    -L"$PREFIX/$LIBDIR" -lvorlan
  LD_LIBRARY_PATH="$PREFIX/$LIBDIR" ./host
  ;;

fortran_rejects)  # wrong calls do not compile, each for its own reason
  need FC gfortran
  fresh "$WORK/fortran_rejects"
  cd "$WORK/fortran_rejects"
  "$FC" -c "$PREFIX/include/vorlan.f90"
  n=0
  while IFS='|' read -r call message; do
    [ -z "$call" ] && continue
    n=$((n + 1))
    cat >"bad$n.f90" <<F90
program bad
  use vorlan
  implicit none
  real(8) :: r(3, 3), alpha(1), omega(1)
  real(4) :: r4(3, 3)
  integer :: ind(1, 2), ni, nf, niter, ord(3), ifirst, n
  integer(8) :: ind8(1, 2), n8
  $call
end program bad
F90
    if LC_ALL=C "$FC" -c "bad$n.f90" >"bad$n.log" 2>&1; then fail "compiled: $call"; fi
    grep -q -- "$message" "bad$n.log" || { cat "bad$n.log"; fail "$call: no '$message'"; }
    echo "rejected: $call"
  done <<'CASES'
call mimm(r4, ind, ni, nf, niter, alpha, omega)|Type mismatch in argument .r. .*REAL(4) to REAL(8)
call mimm(r, ind8, ni, nf, niter, alpha, omega)|Type mismatch in argument .ind. .*INTEGER(8) to INTEGER(4)
call mimm(r, ind, ni, nf, niter, alpha)|Missing actual argument for argument .omega.
call ordr(r, ord, n8, ifirst)|Type mismatch in argument .n. .*INTEGER(8) to INTEGER(4)
call ordr(r, ord, n, 0)|Non-variable expression in variable definition context
call rflt(r, 2, 1, n)|Rank mismatch in argument .list.
call prop(r, 0, n, 1)|Missing actual argument for argument .ipow.
CASES
  [ "$n" -eq 7 ] || fail "ran $n cases"
  ;;

debian)  # the .deb files and the tar.gz, taken apart (and built against) without installing them
  need CPACK cpack
  need DPKG_DEB dpkg-deb
  need PKG_CONFIG pkg-config
  fresh "$WORK/debian"
  "$CPACK" --config "$BUILD/CPackConfig.cmake" -G "DEB;TGZ" -B "$WORK/debian" >"$WORK/debian/cpack.log" \
    || { cat "$WORK/debian/cpack.log"; fail cpack; }
  arch=$(dpkg --print-architecture)
  major=${VERSION%%.*}
  run=$WORK/debian/libvorlan${major}_${VERSION}_$arch.deb
  dev=$WORK/debian/libvorlan-dev_${VERSION}_$arch.deb
  debs=("$run" "$dev")
  if with_analysis; then
    arun=$WORK/debian/libvorlan-analysis${ABI}_${VERSION}_$arch.deb
    adev=$WORK/debian/libvorlan-analysis-dev_${VERSION}_$arch.deb
    debs+=("$arun" "$adev")
  fi
  for deb in "${debs[@]}"; do [ -f "$deb" ] || { ls "$WORK/debian"; fail "package file names"; }; done
  [ "$(find "$WORK/debian" -maxdepth 1 -name '*.deb' | wc -l)" -eq ${#debs[@]} ] || fail "more packages than ${debs[*]}"
  field() { dpkg-deb -f "$1" "$2"; }
  contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort; }
  for deb in "${debs[@]}"; do
    [ "$(field "$deb" Version)" = "$VERSION" ] || fail "$deb: version"
    [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$deb: architecture"
  done
  [ "$(field "$run" Package)" = "libvorlan$major" ] || fail "run-time package name"
  [ "$(field "$dev" Package)" = libvorlan-dev ] || fail "development package name"
  field "$run" Depends | grep -Eqx 'libc6( \(>= [0-9.]+\))?' || fail "run-time depends: $(field "$run" Depends)"
  [ "$(field "$dev" Depends)" = "libvorlan$major (= $VERSION)" ] || fail "development depends: $(field "$dev" Depends)"
  dpkg-deb -I "$run" shlibs | grep -qx "libvorlan $major libvorlan$major (>= $VERSION)" || fail shlibs
  # Every installed file is in exactly one package (the command and the
  # licence of plain installs in neither), and each package has its own
  # copyright and changelog.
  lib=usr/$LIBDIR
  doc() { printf '%s\n' "usr/share/doc/$1/changelog.gz" "usr/share/doc/$1/copyright"; }
  diff <({ printf '%s\n' "$lib/libvorlan.so.$major" "$lib/libvorlan.so.$VERSION"
           doc "libvorlan$major"; } | sort) \
    <(contents "$run") || fail "run-time package contents"
  diff <({ expected_files | grep -iv -e '\.so\.' -e '^bin/' -e '^share/doc/' -e analysis | sed 's|^|usr/|'
           doc libvorlan-dev; } | sort) \
    <(contents "$dev") || fail "development package contents"
  if with_analysis; then
    [ "$(field "$arun" Package)" = "libvorlan-analysis$ABI" ] || fail "analysis package name"
    [ "$(field "$adev" Package)" = libvorlan-analysis-dev ] || fail "analysis development package name"
    # The C and C++ run-time libraries and the routines' package, each as
    # dpkg-shlibdeps finds it.
    adepends=$(field "$arun" Depends)
    for p in libc6 libstdc++6 libgcc-s1 "libvorlan$major"; do
      tr ',' '\n' <<<"$adepends" | sed 's/^ *//' | grep -Eqx "${p//+/\\+}( \(>= [0-9.~a-z+-]+\))?" \
        || fail "analysis depends, no $p: $adepends"
    done
    tr ',' '\n' <<<"$adepends" | grep -qx " *libvorlan$major (>= $VERSION)" || fail "analysis depends on libvorlan$major: $adepends"
    [ "$(field "$adev" Depends)" = "libvorlan-analysis$ABI (= $VERSION), libvorlan-dev (= $VERSION)" ] \
      || fail "analysis development depends: $(field "$adev" Depends)"
    dpkg-deb -I "$arun" shlibs | grep -qx "libvorlan_analysis $ABI libvorlan-analysis$ABI (>= $VERSION)" \
      || fail "analysis shlibs"
    diff <({ printf '%s\n' "$lib/libvorlan_analysis.so.$ABI" "$lib/libvorlan_analysis.so.$ABI.0.0"
             doc "libvorlan-analysis$ABI"; } | sort) \
      <(contents "$arun") || fail "analysis package contents"
    diff <({ expected_files | grep -i analysis | grep -v '\.so\.' | sed 's|^|usr/|'
             doc libvorlan-analysis-dev; } | sort) \
      <(contents "$adev") || fail "analysis development package contents"
  fi
  # An ldconfig trigger in each run-time package, and no maintainer scripts.
  [ "$(dpkg-deb -I "$run" triggers)" = "activate-noawait ldconfig" ] || fail "no ldconfig trigger"
  if with_analysis; then
    [ "$(dpkg-deb -I "$arun" triggers)" = "activate-noawait ldconfig" ] || fail "no ldconfig trigger (analysis)"
  fi
  for deb in "${debs[@]}"; do
    for script in preinst postinst prerm postrm; do
      if dpkg-deb -I "$deb" "$script" >/dev/null 2>&1; then fail "$deb has a $script"; fi
    done
  done
  tgz=$WORK/debian/vorlan-$VERSION-$(uname -s).tar.gz
  diff <(expected_files | sed "s|^|vorlan-$VERSION-$(uname -s)/|") \
    <(tar tzf "$tgz" | grep -v '/$' | sort) || fail "tar.gz contents"
  mkdir "$WORK/debian/tgz"
  tar xzf "$tgz" -C "$WORK/debian/tgz"
  check_no_run_path "$WORK/debian/tgz"
  # The command in the tar.gz needs nothing but the routines' library and
  # the C and C++ run-time libraries of the system (the dynamic loader among
  # them: it holds __tls_get_addr, which the thread-local state of the
  # standard library's futures calls from position-independent code).
  command=$WORK/debian/tgz/vorlan-$VERSION-$(uname -s)/bin/vorlan
  if [ -f "$command" ]; then
    needed=$(LC_ALL=C readelf -d "$command" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    for so in $needed; do
      case $so in
        libvorlan.so.$major | libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.* | ld-linux*.so.*) ;;
        *) fail "bin/vorlan in the tar.gz needs $so" ;;
      esac
    done
  fi
  for deb in "${debs[@]}"; do echo "$(basename "$deb"): $(field "$deb" Depends)"; done
  # Unpacked together, they make a tree that a host builds against.
  for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$WORK/debian/root"; done
  # Each symbols file lists exactly what its library exports, each symbol
  # with its version node (nm's name@@NODE, the node itself as NODE), and
  # the changelog starts with this version.
  exported() {
    nm -D --defined-only "$1" | awk '{print $3}' | sed 's/@@/@/; /@/!s/.*/&@&/' | sort
  }
  diff <(dpkg-deb -I "$run" symbols | sed -n 's/^ \([^ ]*\) .*/\1/p' | sort) \
    <(exported "$WORK/debian/root/$lib/libvorlan.so.$VERSION") \
    || fail "symbols file (<) and exported symbols (>) differ"
  if with_analysis; then
    diff <(dpkg-deb -I "$arun" symbols | sed -n 's/^ \([^ ]*\) .*/\1/p' | sort) \
      <(exported "$WORK/debian/root/$lib/libvorlan_analysis.so.$ABI.0.0") \
      || fail "analysis symbols file (<) and exported symbols (>) differ"
  fi
  zcat "$WORK/debian/root/usr/share/doc/libvorlan$major/changelog.gz" | sed -n 1p \
    | grep -q "^vorlan ($VERSION) " || fail "changelog does not start with $VERSION"
  pkgconfig_host "$WORK/debian/root/usr" "$LIBDIR" "$WORK/debian/pkgconfig"
  cmake_host "$WORK/debian/root/usr" "$WORK/debian/find_package"
  if with_analysis && "$PYTHON" -c 'import numpy' 2>/dev/null; then
    analysis_pkgconfig_host "$WORK/debian/root/usr" "$LIBDIR" "$WORK/debian/analysis_pkgconfig"
    analysis_cmake_host "$WORK/debian/root/usr" "$WORK/debian/analysis_find_package"
  fi
  ;;

*) fail "no case $1";;
esac
