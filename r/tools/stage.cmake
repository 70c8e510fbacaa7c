# Stages the R package for R CMD INSTALL and R CMD build: the package files
# of r/ and a copy of the library's sources in src/lib, as configure would
# copy them in a clone.
#   cmake -DREPO=<repository> -DDEST=<directory> -P stage.cmake
file(REMOVE_RECURSE "${DEST}")
file(MAKE_DIRECTORY "${DEST}/src")
foreach(f DESCRIPTION NAMESPACE LICENSE configure cleanup .Rbuildignore)
  file(COPY "${REPO}/r/${f}" DESTINATION "${DEST}")
endforeach()
foreach(d R man data tests)
  file(COPY "${REPO}/r/${d}" DESTINATION "${DEST}")
endforeach()
file(GLOB glue "${REPO}/r/src/*.cpp" "${REPO}/r/src/*.h")
file(COPY ${glue} DESTINATION "${DEST}/src")
file(COPY "${REPO}/src/" DESTINATION "${DEST}/src/lib"
     FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
file(COPY "${REPO}/include/vorlan.h" DESTINATION "${DEST}/src/lib/include")
