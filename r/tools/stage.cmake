# Stages the R package for R CMD INSTALL and R CMD build: the package files
# of r/, a copy of the library's sources in src/lib and one of the analysis
# core's in src/core, as configure would copy them in a clone.
#   cmake -DREPO=<repository> -DDEST=<directory> -P stage.cmake
file(REMOVE_RECURSE "${DEST}")
file(MAKE_DIRECTORY "${DEST}/src")
foreach(f DESCRIPTION NAMESPACE LICENSE configure cleanup .Rbuildignore)
  file(COPY "${REPO}/r/${f}" DESTINATION "${DEST}")
endforeach()
foreach(d R man data tests vignettes inst)
  if(EXISTS "${REPO}/r/${d}")
    file(COPY "${REPO}/r/${d}" DESTINATION "${DEST}")
  endif()
endforeach()
file(GLOB glue "${REPO}/r/src/*.cpp" "${REPO}/r/src/*.h")
file(COPY ${glue} DESTINATION "${DEST}/src")
file(COPY "${REPO}/src/" DESTINATION "${DEST}/src/lib"
     FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
# Pragmas that silence a compiler's diagnostics are left out of the copy:
# R CMD check refuses them as non-portable, and they change no code.
file(GLOB_RECURSE copied "${DEST}/src/lib/*.cpp" "${DEST}/src/lib/*.h")
foreach(f ${copied})
  file(READ "${f}" text)
  if(text MATCHES "#pragma GCC diagnostic")
    string(REGEX REPLACE "#pragma GCC diagnostic[^\n]*\n" "" text "${text}")
    file(WRITE "${f}" "${text}")
  endif()
endforeach()
file(COPY "${REPO}/include/vorlan.h" DESTINATION "${DEST}/src/lib/include")
file(COPY "${REPO}/analysis/src/" DESTINATION "${DEST}/src/core"
     FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
file(COPY "${REPO}/analysis/include/vorlan_analysis.h" DESTINATION "${DEST}/src/core/include")
# The core's version is the project's.
file(STRINGS "${REPO}/CMakeLists.txt" project REGEX "^project\\(vorlan VERSION")
string(REGEX REPLACE ".*VERSION ([0-9.]+).*" "\\1" version "${project}")
file(WRITE "${DEST}/src/core/VERSION" "${version}\n")
# The conformance cases run by the tests, with the example data they name
# (../../examples/data from the cases).
if(EXISTS "${REPO}/tests/cases")
  file(COPY "${REPO}/tests/cases" DESTINATION "${DEST}/tests/testthat")
  file(COPY "${REPO}/examples/data" DESTINATION "${DEST}/tests/examples")
endif()
