# Tests of the pattern matcher: its own table of cases, and a case-by-case comparison with the
# reference engine of the list dialect, which is built from its sources when the tests run.
tarvik_add_test(engine-matcher-tests
    SOURCES PatternMatcherTest.cpp DialectTranslatorTest.cpp
    LIBS engine)

add_executable(matcher-oracle-comparison oracle/OracleComparison.cpp)
target_link_libraries(matcher-oracle-comparison PRIVATE engine)

set(TARVIK_REGEX_ORACLE_SOURCE "${CMAKE_SOURCE_DIR}/../shared/tools/regex-oracle"
    CACHE PATH "Folder holding build.sh and oracle.pas of the reference regex engine")
set(_matcher_oracle "${CMAKE_CURRENT_BINARY_DIR}/regex-oracle")

add_test(NAME BuildRegexOracle
    COMMAND ${CMAKE_COMMAND} "-DORACLE_SOURCE=${TARVIK_REGEX_ORACLE_SOURCE}"
            "-DORACLE_OUTPUT=${_matcher_oracle}"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/oracle/BuildOracle.cmake")
set_tests_properties(BuildRegexOracle PROPERTIES FIXTURES_SETUP RegexOracle)

add_test(NAME MatcherAgreesWithReferenceEngine
    COMMAND matcher-oracle-comparison "${_matcher_oracle}"
            "${CMAKE_CURRENT_SOURCE_DIR}/oracle/cases.txt")
set_tests_properties(MatcherAgreesWithReferenceEngine PROPERTIES
    FIXTURES_REQUIRED RegexOracle
    TIMEOUT 600)
