#!/bin/sh
# wine-run.sh PROGRAM.exe ARGS...: runs a Windows program under wine, as
# the emulator of a cross build (CMAKE_CROSSCOMPILING_EMULATOR). WINE and
# WINESERVER name wine's loader and server; WINEPREFIX and WINEDEBUG come
# from the caller.
#
# The first program run in a prefix starts the wine server and wine's
# background processes. Started by the program under test they would
# inherit its output, and CTest, reading that output to its end, would wait
# for them to quit, seconds after every test. So the prefix is created here
# if it is missing, and when no server is up yet, one is started on
# /dev/null, with the background processes, and kept for ten seconds
# after the last program ends.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$WINE" wineboot -i </dev/null >/dev/null 2>&1
fi
if "$WINESERVER" -p10 </dev/null >/dev/null 2>&1; then
  "$WINE" cmd.exe /c exit </dev/null >/dev/null 2>&1
fi
exec "$WINE" "$@"
