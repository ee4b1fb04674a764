# Browser tests of the web console: GoogleTest scenarios that start a real
# korvelld and drive the Debian chromium through Playwright (playwright-core
# from npm, installed by the web_npm_setup fixture into <build>/web-tests).
find_program(KORVELL_NODE node)
find_program(KORVELL_NPM npm)
if(NOT TARGET korvelld_core OR NOT KORVELL_NODE OR NOT KORVELL_NPM)
  message(STATUS "Browser tests: node, npm or the server core missing, not built")
  return()
endif()
set(KORVELL_WEB_TESTS_DIR ${CMAKE_BINARY_DIR}/web-tests)
add_test(NAME web_npm_setup COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/web/setup.sh ${KORVELL_WEB_TESTS_DIR})
set_tests_properties(web_npm_setup PROPERTIES FIXTURES_SETUP web_npm TIMEOUT 600)

file(GLOB web_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.cpp)
add_executable(web_tests ${web_test_sources})
target_link_libraries(web_tests PRIVATE korvelld_core kvl ixo vos GTest::gtest GTest::gtest_main)
target_include_directories(web_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/common)
target_compile_definitions(web_tests PRIVATE
  KORVELL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KORVELL_BINARY_DIR="${CMAKE_BINARY_DIR}"
  KORVELL_WEB_TESTS_DIR="${KORVELL_WEB_TESTS_DIR}" KORVELL_NODE="${KORVELL_NODE}")
gtest_discover_tests(web_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED web_npm)
