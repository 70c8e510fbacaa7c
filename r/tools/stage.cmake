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
file(COPY "${REPO}/include/vorlan.h" DESTINATION "${DEST}/src/lib/include")
file(COPY "${REPO}/analysis/src/" DESTINATION "${DEST}/src/core"
     FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
file(COPY "${REPO}/analysis/include/vorlan_analysis.h" DESTINATION "${DEST}/src/core/include")
