# CPack: `cpack -G DEB` makes libvorlan0 (run time) and libvorlan-dev
# (development) from the two install components, and, when the analysis
# core is built, libvorlan-analysis1 and libvorlan-analysis-dev from its
# two; `cpack -G TGZ` packs the whole install tree, the command and the
# licence included, into one relocatable archive. Both strip what they pack.
set(CPACK_PACKAGE_NAME vorlan)
set(CPACK_PACKAGE_VENDOR "the vorlan authors")
set(VORLAN_MAINTAINER "vorlan maintainers <maintainers@users.noreply.c-seed-f20fb6fc.example>"
    CACHE STRING "Maintainer of the Debian packages, as Name <address>")
if(NOT VORLAN_MAINTAINER MATCHES "^[^<>]*[^<> ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "VORLAN_MAINTAINER '${VORLAN_MAINTAINER}' is not of the form Name <address>")
endif()
set(CPACK_PACKAGE_CONTACT "${VORLAN_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
if(VORLAN_WITH_ANALYSIS)
  list(APPEND CPACK_COMPONENTS_ALL analysis analysis_development)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# Each package's description starts with its own summary line.
# The run-time package is named after the SONAME, as Debian names shared
# libraries; it tells dpkg-shlibdeps of its hosts what it provides.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvorlan${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "analysis of test items from their correlation matrix - run-time library
The shared library with the six routines.")
# What Debian asks beyond the files, made by cmake/debian/: an ldconfig
# trigger (never ldconfig in maintainer scripts), the shlibs and symbols
# files that hosts' dpkg-shlibdeps reads, and in prebuild.cmake the
# copyright and changelog.gz of each package and the run-time Depends.
# CPack's own shlibs and dependency options are left off: with either it
# adds postinst and postrm scripts that call ldconfig.
set(VORLAN_SHLIBS ${PROJECT_BINARY_DIR}/debian/shlibs)
file(CONFIGURE OUTPUT ${VORLAN_SHLIBS} CONTENT
  "libvorlan ${PROJECT_VERSION_MAJOR} libvorlan${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/triggers ${VORLAN_SHLIBS}
    ${PROJECT_SOURCE_DIR}/cmake/debian/symbols)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/prebuild.cmake)
set(CPACK_VORLAN_SOURCE_DIR ${PROJECT_SOURCE_DIR})

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvorlan-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libvorlan${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "analysis of test items from their correlation matrix - development files
The C header, the Fortran interface module source, the CMake package
and the pkg-config file, and the link to the shared library.")

# The analysis core: its run-time package is named after its own soname,
# libvorlan_analysis.so.N (N the ABI version of its C API), and declares it
# to dpkg as the routines' package does. prebuild.cmake finds its Depends
# (the C and C++ run-time libraries and libvorlan0).
set(VORLAN_ANALYSIS_PACKAGE libvorlan-analysis${VORLAN_ANALYSIS_ABI})
set(CPACK_DEBIAN_ANALYSIS_PACKAGE_NAME ${VORLAN_ANALYSIS_PACKAGE})
set(CPACK_DEBIAN_ANALYSIS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_ANALYSIS_DESCRIPTION "analysis of test items from their correlation matrix - analysis core
The analysis core behind a C API: item scores or a correlation matrix
read and checked, per scale alpha, lambda 6 and omega, the item analysis
and the multiple-group model, and reports as JSON, text, CSV, HTML and
SVG.")
set(VORLAN_ANALYSIS_SHLIBS ${PROJECT_BINARY_DIR}/debian/analysis/shlibs)
file(CONFIGURE OUTPUT ${VORLAN_ANALYSIS_SHLIBS} CONTENT
  "libvorlan_analysis ${VORLAN_ANALYSIS_ABI} ${VORLAN_ANALYSIS_PACKAGE} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_ANALYSIS_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/triggers ${VORLAN_ANALYSIS_SHLIBS}
    ${PROJECT_SOURCE_DIR}/cmake/debian/analysis/symbols)
# Read by prebuild.cmake: the routines' shlibs, for the core's Depends.
set(CPACK_VORLAN_SHLIBS ${VORLAN_SHLIBS})

set(CPACK_DEBIAN_ANALYSIS_DEVELOPMENT_PACKAGE_NAME libvorlan-analysis-dev)
set(CPACK_DEBIAN_ANALYSIS_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_ANALYSIS_DEVELOPMENT_PACKAGE_DEPENDS
    "${VORLAN_ANALYSIS_PACKAGE} (= ${PROJECT_VERSION}), libvorlan-dev (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_ANALYSIS_DEVELOPMENT_DESCRIPTION "analysis of test items from their correlation matrix - core development
The C header of the analysis core's C API, its CMake targets and
pkg-config file, and the link to its shared library.")

include(CPack)
