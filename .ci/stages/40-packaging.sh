# stage: the installed tree (prefix /usr, multiarch libdir): CMake, pkg-config and Fortran hosts, the .deb and .tar.gz, the examples of README.md and docs/, and a DESTDIR install listed
# packages: cmake g++ binutils gfortran pkg-config dpkg-dev make python3 libgtest-dev libcli11-dev nlohmann-json3-dev libfmt-dev libeigen3-dev libboost-math-dev librandom123-dev
# Every packaging case must run here: a missing tool fails instead of skipping.
# The shared build (the configuration main of .ci/lib.sh, whose prefix is
# /usr), every target of it built, as the install needs: its R and Python
# packages are what the docs' r and python examples load.
. .ci/lib.sh
ci_build main all
VORLAN_PACKAGING_REQUIRE=1 ctest --test-dir build --output-on-failure -j 4 -R '^(packaging|readme)\.'

stage=$PWD/build/ci/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install build >/dev/null
echo "cmake --install with DESTDIR=$stage, every file:"
(cd "$stage" && find . -type f -printf '  /%P\n' -o -type l -printf '  /%P -> %l\n' | sort)
[ "$(ls "$stage")" = usr ] || { echo "files outside the prefix /usr"; exit 1; }
