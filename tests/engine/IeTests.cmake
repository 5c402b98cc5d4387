# The in-memory URL cache, for every test that sweeps the Internet Explorer store.
add_library(fake_url_cache STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeUrlCache.cpp)
target_include_directories(fake_url_cache PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(fake_url_cache PUBLIC platform)

tarvik_add_test(engine-ie-tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/InternetExplorerSweepTest.cpp
    LIBS engine fake_url_cache GTest::gmock)
