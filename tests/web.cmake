# Browser tests of the web console: GoogleTest scenarios that start a real
# korvelld and drive the Debian chromium through Playwright (playwright-core
# from npm, installed by the web_npm_setup fixture into <build>/web-tests).
# Required unless KORVELL_BROWSER_TESTS is OFF.
if(NOT KORVELL_BROWSER_TESTS)
  message(STATUS "Browser tests: left out (KORVELL_BROWSER_TESTS=OFF)")
  return()
endif()
foreach(tool node:nodejs npm:npm chromium:chromium)
  string(REPLACE ":" ";" tool ${tool})
  list(GET tool 0 program)
  list(GET tool 1 package)
  string(TOUPPER ${program} var)
  find_program(KORVELL_${var} ${program})
  if(NOT KORVELL_${var} OR NOT EXISTS "${KORVELL_${var}}")
    korvell_missing_for_group(KORVELL_BROWSER_TESTS "Browser tests: no ${program} (${KORVELL_${var}})" ${package})
  endif()
endforeach()
set(KORVELL_WEB_TESTS_DIR ${CMAKE_BINARY_DIR}/web-tests)
add_test(NAME web_npm_setup COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/web/setup.sh ${KORVELL_WEB_TESTS_DIR})
set_tests_properties(web_npm_setup PROPERTIES FIXTURES_SETUP web_npm TIMEOUT 600 LABELS browser)

korvell_test_dir(web browser korvelld_core kvl ixo vos PROPERTIES FIXTURES_REQUIRED web_npm)
target_compile_definitions(web_tests PRIVATE
  KORVELL_WEB_TESTS_DIR="${KORVELL_WEB_TESTS_DIR}" KORVELL_NODE="${KORVELL_NODE}")
# The action test exports to the run's MariaDB server (tests/mariadb.cmake).
# A list does not pass through gtest_discover_tests' properties: the two
# fixtures are set by a file that ctest reads after the discovered tests.
set(web_fixtures_file ${CMAKE_CURRENT_BINARY_DIR}/web_tests_fixtures.cmake)
file(WRITE ${web_fixtures_file}
  "foreach(test IN LISTS web_tests_TESTS)\n"
  "  set_tests_properties(\"\${test}\" PROPERTIES FIXTURES_REQUIRED \"web_npm;mariadb\"\n"
  "    ENVIRONMENT \"KORVELL_MARIADB_INFO=${KORVELL_MARIADB_DIR}/connection.env;KORVELL_CHROMIUM=${KORVELL_CHROMIUM}\")\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${web_fixtures_file})
