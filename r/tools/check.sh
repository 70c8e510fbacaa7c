#!/bin/sh
# R CMD build (the vignette included) and R CMD check --as-cran of the
# package in PKGDIR (which carries the library's and the core's sources),
# offline, in WORKDIR; the PDF manual is left out, as it needs TeX. Prints
# every NOTE; fails on any WARNING or ERROR.
#   tools/check.sh PKGDIR WORKDIR [R]
set -eu
pkg=$(cd "$1" && pwd)
work=$2
R=${3:-R}
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# Nothing may need the network: no CRAN incoming checks, no look-ups of
# remote package versions or of the time on a server.
export _R_CHECK_CRAN_INCOMING_=false
export _R_CHECK_CRAN_INCOMING_REMOTE_=false
export _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false
export _R_CHECK_SYSTEM_CLOCK_=false
# The package is compiled twice (for the vignette, then by the check): four
# jobs each time (CI_JOBS in CI), as a machine may be shared.
export MAKEFLAGS=-j${CI_JOBS:-4}

"$R" CMD build "$pkg"
tarball=$(ls vorlan_*.tar.gz)
status=0
"$R" CMD check --as-cran --no-manual "$tarball" || status=$?
log=vorlan.Rcheck/00check.log
if [ "$status" -ne 0 ] || [ ! -f "$log" ]; then
  echo "R CMD check failed (status $status)" >&2
  exit 1
fi
echo "--- NOTEs, WARNINGs and ERRORs of R CMD check:"
awk '/^\* /{show = /\.\.\. (NOTE|WARNING|ERROR)$/} show' "$log"
result=$(grep '^Status:' "$log")
echo "$result"
case $result in
  *WARNING*|*ERROR*) exit 1 ;;
esac
