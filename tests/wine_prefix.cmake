# Makes the Wine prefix before the tests that run the Windows program under
# Wine: made by the first of them, it would print Wine's own messages into
# that test's standard error. Run with WINE and PROGRAM set.
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "${PROGRAM} is missing: build it first (cmake --workflow --preset windows)")
endif()
execute_process(COMMAND "${WINE}" wineboot --init
  RESULT_VARIABLE status
  OUTPUT_VARIABLE said
  ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineboot failed (${status}): ${said}")
endif()
