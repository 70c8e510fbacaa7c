# CPack: `cpack -G DEB` makes libvorlan0 (run time) and libvorlan-dev
# (development) from the two install components; `cpack -G TGZ` packs the
# whole install tree, the command included, into one relocatable archive.
set(CPACK_PACKAGE_NAME vorlan)
set(CPACK_PACKAGE_VENDOR "vorlan developers")
set(VORLAN_PACKAGE_CONTACT "vorlan developers" CACHE STRING
    "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${VORLAN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# Each package's description starts with its own summary line.
# The run-time package is named after the SONAME, as Debian names shared
# libraries; it tells dpkg-shlibdeps of its hosts what it provides.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvorlan${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "analysis of test items from their correlation matrix - run-time library
The shared library with the six routines, and vorlan.so for hosts that
load the module by its bare name.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
find_program(VORLAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(VORLAN_DPKG_SHLIBDEPS)
if(VORLAN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
else()
  # The library links libc (and libm, part of it) and nothing else.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS libc6)
endif()

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvorlan-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libvorlan${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "analysis of test items from their correlation matrix - development files
The C header, the Fortran interface module source, the CMake package
and the pkg-config file, and the link to the shared library.")

include(CPack)
