# Builds the reference engine of the list dialect. Run as
#   cmake -DORACLE_SOURCE=<folder of build.sh> -DORACLE_OUTPUT=<program> -P BuildOracle.cmake
if(EXISTS "${ORACLE_OUTPUT}" AND NOT "${ORACLE_SOURCE}/oracle.pas" IS_NEWER_THAN "${ORACLE_OUTPUT}")
    return()
endif()
if(NOT EXISTS "${ORACLE_SOURCE}/build.sh")
    message(FATAL_ERROR "The reference engine's sources are missing: no ${ORACLE_SOURCE}/build.sh")
endif()
find_program(FPC fpc)
if(NOT FPC)
    message(FATAL_ERROR "The Free Pascal compiler (fpc) is not installed, so the reference engine "
                        "cannot be built. Install fp-compiler and fp-units-base (scripts/setup.sh).")
endif()
execute_process(COMMAND sh "${ORACLE_SOURCE}/build.sh" "${ORACLE_OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Building the reference engine failed (is fp-units-base installed?)")
endif()
