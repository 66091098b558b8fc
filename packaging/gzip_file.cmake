# Build step: compresses one file as Debian ships man pages and changelogs: gzip -9n,
# best compression and no name or time stamp in the header, so that the result
# depends on the contents alone. Expects HH_GZIP, HH_INPUT and HH_OUTPUT.
execute_process(COMMAND "${HH_GZIP}" -9n -c "${HH_INPUT}" OUTPUT_FILE "${HH_OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${HH_OUTPUT}")
  message(FATAL_ERROR "gzip -9n ${HH_INPUT} failed: ${result}")
endif()
