# The installed tree: the library with its links, the C header and the
# Fortran interface module source, a CMake package (vorlan::vorlan) and a
# pkg-config file; the analysis core adds its own (analysis/CMakeLists.txt);
# and the Debian and tar.gz packages CPack makes of it.
#
# Every destination is relative to the prefix, so `--prefix` and DESTDIR
# both hold for every file. Components split the files the way the Debian
# packages do: `runtime` (the library and its SONAME link) and
# `development` (everything a host needs to build), and the analysis
# core's `analysis` and `analysis_development`.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORLAN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorlan)
set(VORLAN_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The version macros in the header are checked in, so that hosts that
# compile include/ directly (the R and Python packages) see them too; they
# must agree with the project version, or the configuration stops here.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/vorlan.h _vorlan_version_lines
     REGEX "^#define VORLAN_VERSION_(MAJOR|MINOR|PATCH) ")
set(_vorlan_header_version "")
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "VORLAN_VERSION_${part} +([0-9]+)" _ "${_vorlan_version_lines}")
  list(APPEND _vorlan_header_version "${CMAKE_MATCH_1}")
endforeach()
list(JOIN _vorlan_header_version "." _vorlan_header_version)
if(NOT _vorlan_header_version VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/vorlan.h says version ${_vorlan_header_version}, "
                      "the project says ${PROJECT_VERSION}: make them agree")
endif()

# The analysis core's header has its own, checked in for the same reason
# (R and the WebAssembly build compile the core from its sources), which
# must give the project's version too, and the version of the C API's ABI:
# the N of the library's soname libvorlan_analysis.so.N, apart from the
# project's version, raised on every incompatible change of the C API.
file(STRINGS ${PROJECT_SOURCE_DIR}/analysis/include/vorlan_analysis.h _lines
     REGEX "^#define VORLAN_ANALYSIS_(VERSION_MAJOR|VERSION_MINOR|VERSION_PATCH|ABI_VERSION) ")
foreach(part VERSION_MAJOR VERSION_MINOR VERSION_PATCH ABI_VERSION)
  string(REGEX MATCH "VORLAN_ANALYSIS_${part} +([0-9]+)" _ "${_lines}")
  if(CMAKE_MATCH_1 STREQUAL "")
    message(FATAL_ERROR "analysis/include/vorlan_analysis.h: no VORLAN_ANALYSIS_${part}")
  endif()
  set(_analysis_${part} ${CMAKE_MATCH_1})
endforeach()
set(_v "${_analysis_VERSION_MAJOR}.${_analysis_VERSION_MINOR}.${_analysis_VERSION_PATCH}")
if(NOT _v VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "analysis/include/vorlan_analysis.h says version ${_v}, "
                      "the project says ${PROJECT_VERSION}: make them agree")
endif()
set(VORLAN_ANALYSIS_ABI ${_analysis_ABI_VERSION})

# The target already names include/ as its installed include directory;
# another CMAKE_INSTALL_INCLUDEDIR is added to it.
if(NOT CMAKE_INSTALL_INCLUDEDIR STREQUAL "include")
  set(_vorlan_includes INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
install(TARGETS vorlan EXPORT vorlanTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  ${_vorlan_includes})
install(FILES ${PROJECT_SOURCE_DIR}/include/vorlan.h ${PROJECT_SOURCE_DIR}/include/vorlan.f90
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# The licence, in share/doc/vorlan of every install and of the tar.gz (the
# Debian packages carry it in their copyright files instead).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

# CMake package: find_package(vorlan 0.1 CONFIG) gives vorlan::vorlan, and
# vorlan::analysis where the analysis core is installed; any version of the
# same major number is compatible.
install(EXPORT vorlanTargets NAMESPACE vorlan:: DESTINATION ${VORLAN_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vorlanConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vorlanConfig.cmake
  INSTALL_DESTINATION ${VORLAN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vorlanConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vorlanConfig.cmake
              ${PROJECT_BINARY_DIR}/vorlanConfigVersion.cmake
  DESTINATION ${VORLAN_CMAKE_DIR} COMPONENT development)

# pkg-config: the prefix is found from the .pc file's own place, so the
# tree can be moved (or unpacked from the tar.gz) anywhere. An absolute
# libdir or includedir is written as it is.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VORLAN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VORLAN_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH _vorlan_up /${VORLAN_PKGCONFIG_DIR} /)
  string(REGEX REPLACE "/$" "" _vorlan_up "${_vorlan_up}")
  set(VORLAN_PC_PREFIX "\${pcfiledir}/${_vorlan_up}")
  set(VORLAN_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VORLAN_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(VORLAN_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vorlan.pc.in ${PROJECT_BINARY_DIR}/vorlan.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorlan.pc DESTINATION ${VORLAN_PKGCONFIG_DIR}
  COMPONENT development)

# The packages, only when vorlan is the project being built (not when a
# host pulls it in with add_subdirectory).
if(PROJECT_IS_TOP_LEVEL)
  include(${CMAKE_CURRENT_LIST_DIR}/packages.cmake)
endif()
