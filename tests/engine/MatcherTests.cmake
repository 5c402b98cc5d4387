# Tests of the pattern matcher.
tarvik_add_test(engine-matcher-tests
    SOURCES PatternMatcherTest.cpp
    LIBS engine)
