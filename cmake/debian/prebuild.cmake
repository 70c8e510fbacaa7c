# Run by CPack for the Debian packages after it has staged each package's
# files and before it packs them (CPACK_PRE_BUILD_SCRIPTS). It adds what
# Debian asks of every package and CPack does not make:
#   usr/share/doc/PACKAGE/copyright     machine-readable (DEP-5), from LICENSE
#   usr/share/doc/PACKAGE/changelog.gz  the released sections of CHANGELOG.md
# and it works out the run-time package's Depends with dpkg-shlibdeps, which
# CPack would otherwise do only together with ldconfig calls in maintainer
# scripts (the package has an ldconfig trigger instead).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)

# LICENSE as a DEP-5 license paragraph: its holder, then the permission and
# the disclaimer, each line indented by one space, blank lines as " .".
file(STRINGS ${CPACK_VORLAN_SOURCE_DIR}/LICENSE _license)
set(_body "")
set(_started OFF)
set(_holder "")
foreach(_line IN LISTS _license)
  if(_line MATCHES "^Copyright \\(c\\) (.+)$")
    set(_holder "${CMAKE_MATCH_1}")
  endif()
  if(_line MATCHES "^Permission is hereby granted")
    set(_started ON)
  endif()
  if(_started AND _line STREQUAL "")
    string(APPEND _body " .\n")
  elseif(_started)
    string(APPEND _body " ${_line}\n")
  endif()
endforeach()
set(_copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: vorlan
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${_holder}
License: Expat
Comment: The MIT licence of LICENSE, which Debian calls Expat.

License: Expat
${_body}")

# CHANGELOG.md (Keep a Changelog) as a Debian changelog: one entry per
# released section, newest first; "### Added" and its kin become
# "[ Added ]" lines, "- " items become "* " items, and the date becomes the
# entry's trailer. The newest entry must be this version.
function(weekday_of year month day out)  # 0 Sunday .. 6 Saturday
  set(_t 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR _m "${month} - 1")
  list(GET _t ${_m} _tm)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR _w "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${_tm} + ${day}) % 7")
  set(${out} ${_w} PARENT_SCOPE)
endfunction()

file(READ ${CPACK_VORLAN_SOURCE_DIR}/CHANGELOG.md _md)
string(REPLACE ";" "\\;" _md "${_md}")
string(REPLACE "\n" ";" _md "${_md}")
set(_days Sun Mon Tue Wed Thu Fri Sat)
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(_changelog "")
set(_entry "")       # the entry being collected
set(_trailer "")
set(_first_version "")
set(_in_release OFF)
macro(close_entry)
  if(_in_release)
    string(REGEX REPLACE "\n+$" "\n" _entry "${_entry}")
    string(APPEND _changelog "${_entry}\n${_trailer}\n")
  endif()
  set(_in_release OFF)
endmacro()
foreach(_line IN LISTS _md)
  if(_line MATCHES "^## \\[([0-9][^]]*)\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    set(_v ${CMAKE_MATCH_1})
    set(_y ${CMAKE_MATCH_2})
    set(_dd ${CMAKE_MATCH_4})
    math(EXPR _mo "${CMAKE_MATCH_3}")
    math(EXPR _d "${CMAKE_MATCH_4}")
    close_entry()
    set(_in_release ON)
    if(NOT _first_version)
      set(_first_version ${_v})
    endif()
    weekday_of(${_y} ${_mo} ${_d} _w)
    list(GET _days ${_w} _wd)
    math(EXPR _mi "${_mo} - 1")
    list(GET _months ${_mi} _mn)
    set(_entry "vorlan (${_v}) unstable; urgency=medium\n\n")
    set(_trailer " -- ${CPACK_PACKAGE_CONTACT}  ${_wd}, ${_dd} ${_mn} ${_y} 00:00:00 +0000\n")
  elseif(_line MATCHES "^## ")
    close_entry()  # [Unreleased] and anything else: not in the Debian changelog
  elseif(_in_release)
    if(_line MATCHES "^### (.*)$")
      string(APPEND _entry "  [ ${CMAKE_MATCH_1} ]\n")
    elseif(_line MATCHES "^- (.*)$")
      string(APPEND _entry "  * ${CMAKE_MATCH_1}\n")
    elseif(_line MATCHES "^  (.*)$")
      string(APPEND _entry "    ${CMAKE_MATCH_1}\n")
    elseif(_line STREQUAL "" AND NOT _entry MATCHES "(\n\n| \\]\n)$")
      string(APPEND _entry "\n")
    endif()
  endif()
endforeach()
close_entry()
if(NOT _first_version STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "CHANGELOG.md: the newest released section is '${_first_version}', "
                      "the packages are version ${CPACK_PACKAGE_VERSION}")
endif()
string(REGEX REPLACE "\n+$" "\n" _changelog "${_changelog}")

set(_work ${CPACK_TOPLEVEL_DIRECTORY}/vorlan-debian)
file(MAKE_DIRECTORY ${_work})
file(WRITE ${_work}/changelog "${_changelog}")
execute_process(COMMAND gzip -9nc ${_work}/changelog OUTPUT_FILE ${_work}/changelog.gz
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "gzip failed on the Debian changelog")
endif()

foreach(_component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${_component} _c)
  set(_package ${CPACK_DEBIAN_${_c}_PACKAGE_NAME})
  set(_doc ${CPACK_TEMPORARY_DIRECTORY}/${_component}/usr/share/doc/${_package})
  file(MAKE_DIRECTORY ${_doc})
  file(WRITE ${_doc}/copyright "${_copyright}")
  file(COPY_FILE ${_work}/changelog.gz ${_doc}/changelog.gz)
  file(CHMOD ${_doc}/copyright ${_doc}/changelog.gz
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

# The run-time packages' Depends: the versions of the libraries whose
# symbols each library uses, as dpkg-shlibdeps finds them (it reads
# debian/control from its working directory); the routines' library is
# found in its staged package, through its shlibs file. Plain libc6 for the
# routines without dpkg-dev (the analysis core then names its C++ run time
# and libvorlan0 plainly too).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS libc6)
set(CPACK_DEBIAN_ANALYSIS_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (>= ${CPACK_PACKAGE_VERSION})")
find_program(_shlibdeps dpkg-shlibdeps)
if(_shlibdeps)
  file(GLOB _routines_dir LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/runtime/usr/lib/*-*-*
                                                ${CPACK_TEMPORARY_DIRECTORY}/runtime/usr/lib)
  file(MAKE_DIRECTORY ${_work}/debian)
  set(_runtimes runtime)
  if("analysis" IN_LIST CPACK_COMPONENTS_ALL)
    list(APPEND _runtimes analysis)
  endif()
  foreach(_component IN LISTS _runtimes)
    string(TOUPPER ${_component} _c)
    file(GLOB _libs ${CPACK_TEMPORARY_DIRECTORY}/${_component}/usr/lib/*/lib*.so.*.*
                    ${CPACK_TEMPORARY_DIRECTORY}/${_component}/usr/lib/lib*.so.*.*)
    file(WRITE ${_work}/debian/control
         "Source: vorlan\n\nPackage: ${CPACK_DEBIAN_${_c}_PACKAGE_NAME}\nArchitecture: any\n")
    set(_search "")
    foreach(_d IN LISTS _routines_dir)
      list(APPEND _search -l${_d})
    endforeach()
    execute_process(COMMAND ${_shlibdeps} -O -L${CPACK_VORLAN_SHLIBS} ${_search} ${_libs}
                    WORKING_DIRECTORY ${_work}
                    OUTPUT_VARIABLE _out RESULT_VARIABLE _rc ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0 OR NOT _out MATCHES "shlibs:Depends=([^\n]+)")
      message(FATAL_ERROR "dpkg-shlibdeps failed on ${_libs}: ${_err}")
    endif()
    set(CPACK_DEBIAN_${_c}_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
  endforeach()
endif()
