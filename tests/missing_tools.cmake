# Stands in for a real-file test whose tools are not installed (MISSING):
# a failure under CI, where the test command has installed them all, and
# a loud skip elsewhere.
if(DEFINED ENV{CI})
  message(FATAL_ERROR "not installed: ${MISSING}")
endif()
message("SKIPPED: not installed: ${MISSING}")
