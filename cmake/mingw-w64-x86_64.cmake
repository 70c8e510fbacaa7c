# Cross build for 64-bit Windows with Debian's mingw-w64 GCC
# (g++-mingw-w64-x86-64), run here under wine:
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
# The posix thread model is taken because the tests use std::thread; the
# library itself uses no threads and links none of the GCC runtime DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORLAN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORLAN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORLAN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VORLAN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VORLAN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under wine64 through cmake/wine-run.sh, quietly, in a
# wine prefix of the build tree's own (created when the tests are
# configured).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VORLAN_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(VORLAN_WINE64 NAMES wine64 wine)
  find_program(VORLAN_WINESERVER NAMES wineserver64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(VORLAN_WINESERVER NAMES wineserver)
  if(VORLAN_WINE64 AND VORLAN_WINESERVER)
    set(VORLAN_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_COMMAND} -E env WINEPREFIX=${VORLAN_WINEPREFIX} WINEDEBUG=-all
        WINE=${VORLAN_WINE64} WINESERVER=${VORLAN_WINESERVER}
        sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
  endif()
endif()
