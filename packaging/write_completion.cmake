# Writes one shell's completion script as the built program prints it.
#   cmake -DPROGRAM=<pelkor> -DSHELL_NAME=<bash|zsh|fish> -DOUTPUT=<file> -P write_completion.cmake
# PROGRAM may be a list: an emulator and its arguments, then the program.
# A failed or empty run fails the build instead of installing an empty script;
# the file is replaced only once it is complete.
execute_process(
  COMMAND ${PROGRAM} completion ${SHELL_NAME}
  OUTPUT_FILE ${OUTPUT}.part
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} completion ${SHELL_NAME} failed (${status}): ${errors}")
endif()
file(SIZE ${OUTPUT}.part size)
if(size EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} completion ${SHELL_NAME} wrote nothing")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
