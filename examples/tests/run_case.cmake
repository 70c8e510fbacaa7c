# Runs PROGRAM with ARGS (both |-separated) and checks its exit status
# against STATUS and its output (stdout and stderr together) against PATTERN.
string(REPLACE "|" ";" _command "${PROGRAM}|${ARGS}")
list(FILTER _command EXCLUDE REGEX "^$")
execute_process(COMMAND ${_command} RESULT_VARIABLE _status
  OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _status STREQUAL "${STATUS}")
  message(FATAL_ERROR "exit status ${_status}, expected ${STATUS}; output:\n${_out}")
endif()
if(NOT _out MATCHES "${PATTERN}")
  message(FATAL_ERROR "output does not match '${PATTERN}':\n${_out}")
endif()
message(STATUS "exit status ${_status}; output matches '${PATTERN}'")
