#!/usr/bin/env bash
# The installed tree as its hosts use it. One case per call:
#   consume.sh CASE
# with the tools and places in the environment (set by CMakeLists.txt):
#   BUILD SOURCE WORK PREFIX LIBDIR VERSION CONFIG CMAKE CPACK CC FC PKG_CONFIG DPKG_DEB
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

# What every install holds, relative to its prefix; the command only when
# it was built.
expected_files() {
  {
    printf '%s\n' include/vorlan.h include/vorlan.f90 \
      "$LIBDIR/libvorlan.so" "$LIBDIR/libvorlan.so.${VERSION%%.*}" "$LIBDIR/libvorlan.so.$VERSION" \
      "$LIBDIR/vorlan.so" "$LIBDIR/pkgconfig/vorlan.pc" \
      "$LIBDIR/cmake/vorlan/vorlanConfig.cmake" "$LIBDIR/cmake/vorlan/vorlanConfigVersion.cmake" \
      "$LIBDIR/cmake/vorlan/vorlanTargets.cmake" "$LIBDIR/cmake/vorlan/vorlanTargets-$CONFIG.cmake" \
      share/doc/vorlan/LICENSE
    if [ -f "$BUILD/vorlan" ]; then echo bin/vorlan; fi
  } | sort
}

# The library's three links, each relative and resolving inside the tree.
check_links() {
  local lib=$1/$LIBDIR
  for link in libvorlan.so libvorlan.so.${VERSION%%.*} vorlan.so; do
    [ -L "$lib/$link" ] || fail "$lib/$link is not a link"
    case $(readlink "$lib/$link") in /*) fail "$link points to an absolute path";; esac
    [ -f "$lib/$link" ] || fail "$link does not resolve"
  done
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
  [ -f "$run" ] && [ -f "$dev" ] || { ls "$WORK/debian"; fail "package file names"; }
  field() { dpkg-deb -f "$1" "$2"; }
  contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort; }
  for deb in "$run" "$dev"; do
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
  diff <({ printf '%s\n' "$lib/libvorlan.so.$major" "$lib/libvorlan.so.$VERSION" "$lib/vorlan.so"
           doc "libvorlan$major"; } | sort) \
    <(contents "$run") || fail "run-time package contents"
  diff <({ expected_files | grep -v -e '\.so\.' -e '/vorlan\.so$' -e '^bin/' -e '^share/doc/' | sed 's|^|usr/|'
           doc libvorlan-dev; } | sort) \
    <(contents "$dev") || fail "development package contents"
  # An ldconfig trigger, and no maintainer scripts.
  [ "$(dpkg-deb -I "$run" triggers)" = "activate-noawait ldconfig" ] || fail "no ldconfig trigger"
  for deb in "$run" "$dev"; do
    for script in preinst postinst prerm postrm; do
      if dpkg-deb -I "$deb" "$script" >/dev/null 2>&1; then fail "$deb has a $script"; fi
    done
  done
  tgz=$WORK/debian/vorlan-$VERSION-$(uname -s).tar.gz
  diff <(expected_files | sed "s|^|vorlan-$VERSION-$(uname -s)/|") \
    <(tar tzf "$tgz" | grep -v '/$' | sort) || fail "tar.gz contents"
  # The command in the tar.gz needs nothing but the library beside it and
  # the C and C++ run-time libraries of the system (the dynamic loader among
  # them: it holds __tls_get_addr, which the thread-local state of the
  # standard library's futures calls from position-independent code).
  if tar xzf "$tgz" -C "$WORK/debian" "vorlan-$VERSION-$(uname -s)/bin/vorlan" 2>/dev/null; then
    needed=$(LC_ALL=C readelf -d "$WORK/debian/vorlan-$VERSION-$(uname -s)/bin/vorlan" \
               | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    for so in $needed; do
      case $so in
        libvorlan.so.$major | libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.* | ld-linux*.so.*) ;;
        *) fail "bin/vorlan in the tar.gz needs $so" ;;
      esac
    done
  fi
  for deb in "$run" "$dev"; do echo "$(basename "$deb"): $(field "$deb" Depends)"; done
  # Unpacked together, the two make a tree that a host builds against.
  for deb in "$run" "$dev"; do dpkg-deb -x "$deb" "$WORK/debian/root"; done
  # The symbols file lists exactly the routines the library exports, and
  # the changelog starts with this version.
  diff <(dpkg-deb -I "$run" symbols | sed -n 's/^ \([a-z_0-9]*\)@Base .*/\1/p' | sort) \
    <(nm -D --defined-only "$WORK/debian/root/$lib/libvorlan.so.$VERSION" | awk '{print $3}' | sort) \
    || fail "symbols file (<) and exported symbols (>) differ"
  zcat "$WORK/debian/root/usr/share/doc/libvorlan$major/changelog.gz" | sed -n 1p \
    | grep -q "^vorlan ($VERSION) " || fail "changelog does not start with $VERSION"
  pkgconfig_host "$WORK/debian/root/usr" "$LIBDIR" "$WORK/debian/pkgconfig"
  cmake_host "$WORK/debian/root/usr" "$WORK/debian/find_package"
  ;;

*) fail "no case $1";;
esac
