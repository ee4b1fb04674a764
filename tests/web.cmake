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
# The action test exports to the run's MariaDB server (tests/mariadb.cmake).
# A list does not pass through gtest_discover_tests' properties: the two
# fixtures are set by a file that ctest reads after the discovered tests.
set(web_fixtures_file ${CMAKE_CURRENT_BINARY_DIR}/web_tests_fixtures.cmake)
file(WRITE ${web_fixtures_file}
  "foreach(test IN LISTS web_tests_TESTS)\n"
  "  set_tests_properties(\"\${test}\" PROPERTIES FIXTURES_REQUIRED \"web_npm;mariadb\"\n"
  "    ENVIRONMENT \"KORVELL_MARIADB_INFO=${KORVELL_MARIADB_DIR}/connection.env\")\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${web_fixtures_file})
