# stage: lintian on the four Debian packages (the routines' and the analysis core's, each run time and -dev): no error and no warning
# packages: cmake g++ dpkg-dev lintian nlohmann-json3-dev libfmt-dev libeigen3-dev libboost-math-dev
# The library and the analysis core alone, at the prefix a distribution
# installs to; lintian's informational and pedantic tags are shown but do
# not fail the stage.
cmake -S . -B build-lintian -DCMAKE_INSTALL_PREFIX=/usr -DVORLAN_BUILD_TESTS=OFF \
  -DVORLAN_BUILD_CLI=OFF -DVORLAN_BUILD_ANALYSIS=ON -DVORLAN_BUILD_EXAMPLES=OFF \
  -DVORLAN_BUILD_R=OFF -DVORLAN_BUILD_PYTHON=OFF >/dev/null
cmake --build build-lintian -j "$CI_JOBS" >/dev/null
rm -f build-lintian/*.deb
(cd build-lintian && cpack -G DEB >/dev/null)
debs=(build-lintian/*.deb)
[ ${#debs[@]} -eq 4 ] || { echo "expected four packages, found: ${debs[*]}"; exit 1; }
lintian --version
status=0
lintian --info --pedantic --fail-on error,warning "${debs[@]}" >build-lintian/lintian.txt 2>&1 || status=$?
grep -v 'running with root privileges' build-lintian/lintian.txt || true
[ "$status" -eq 0 ] || { echo "lintian failed (status $status)"; exit 1; }
echo "lintian: no error and no warning on $(basename -a "${debs[@]}" | tr '\n' ' ')"
