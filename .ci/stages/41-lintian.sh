# stage: lintian on the four Debian packages (the routines' and the analysis core's, each run time and -dev): no error and no warning
# packages: cmake g++ dpkg-dev lintian nlohmann-json3-dev libfmt-dev libeigen3-dev libboost-math-dev librandom123-dev
# The packages hold the library and the analysis core alone (their
# components), made at the prefix a distribution installs to: the shared
# build's (the configuration main of .ci/lib.sh, prefix /usr), whose
# targets cpack builds first. lintian's informational and pedantic tags
# are shown but do not fail the stage.
. .ci/lib.sh
ci_build main all
mkdir -p build/ci/lintian
rm -f build/ci/lintian/*.deb
(cd build && cpack -G DEB -B ci/lintian >/dev/null)
debs=(build/ci/lintian/*.deb)
[ ${#debs[@]} -eq 4 ] || { echo "expected four packages, found: ${debs[*]}"; exit 1; }
lintian --version
status=0
lintian --info --pedantic --fail-on error,warning "${debs[@]}" >build/ci/lintian/lintian.txt 2>&1 || status=$?
grep -v 'running with root privileges' build/ci/lintian/lintian.txt || true
[ "$status" -eq 0 ] || { echo "lintian failed (status $status)"; exit 1; }
echo "lintian: no error and no warning on $(basename -a "${debs[@]}" | tr '\n' ' ')"
