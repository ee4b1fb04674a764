# One throwaway MariaDB server per ctest run (fixture "mariadb") for the test
# programs that need a database: tests/<dir>_sql folders, one program each.
set(KORVELL_MARIADB_DIR ${CMAKE_BINARY_DIR}/mariadb-test)
set(KORVELL_MARIADB_SCRIPT ${CMAKE_SOURCE_DIR}/tools/mariadb-test-server.sh)

# The tests of a tests/<dir>_sql folder need the fixture and are told where
# the server listens.
set(KORVELL_MARIADB_TEST_PROPERTIES FIXTURES_REQUIRED mariadb
    ENVIRONMENT "KORVELL_MARIADB_INFO=${KORVELL_MARIADB_DIR}/connection.env")

add_test(NAME mariadb_server_start COMMAND ${KORVELL_MARIADB_SCRIPT} start ${KORVELL_MARIADB_DIR})
set_tests_properties(mariadb_server_start PROPERTIES FIXTURES_SETUP mariadb TIMEOUT 120 LABELS sql)
add_test(NAME mariadb_server_stop COMMAND ${KORVELL_MARIADB_SCRIPT} stop ${KORVELL_MARIADB_DIR})
set_tests_properties(mariadb_server_stop PROPERTIES FIXTURES_CLEANUP mariadb TIMEOUT 60 LABELS sql)

korvell_test_dir(libixo_sql sql ixo vos PROPERTIES ${KORVELL_MARIADB_TEST_PROPERTIES})
korvell_test_dir(libkvl_sql sql kvl ixo vos PROPERTIES ${KORVELL_MARIADB_TEST_PROPERTIES})
korvell_test_dir(korvelld_sql sql korvelld_core kvl ixo vos PROPERTIES ${KORVELL_MARIADB_TEST_PROPERTIES})
korvell_test_dir(korvell_sql sql korvell_core kvl ixo vos PROPERTIES ${KORVELL_MARIADB_TEST_PROPERTIES})
