# One throwaway MariaDB server per ctest run (fixture "mariadb") for the test
# programs that need a database: tests/<dir>_sql folders, one program each.
set(KORVELL_MARIADB_DIR ${CMAKE_BINARY_DIR}/mariadb-test)
set(KORVELL_MARIADB_SCRIPT ${CMAKE_SOURCE_DIR}/tools/mariadb-test-server.sh)

function(korvell_sql_test_dir dir)
  korvell_test_program(${dir}_tests ${dir} ${ARGN})
  if(TARGET ${dir}_tests)
    korvell_discover_tests(${dir}_tests sql FIXTURES_REQUIRED mariadb
      ENVIRONMENT "KORVELL_MARIADB_INFO=${KORVELL_MARIADB_DIR}/connection.env")
  endif()
endfunction()

add_test(NAME mariadb_server_start COMMAND ${KORVELL_MARIADB_SCRIPT} start ${KORVELL_MARIADB_DIR})
set_tests_properties(mariadb_server_start PROPERTIES FIXTURES_SETUP mariadb TIMEOUT 120 LABELS sql)
add_test(NAME mariadb_server_stop COMMAND ${KORVELL_MARIADB_SCRIPT} stop ${KORVELL_MARIADB_DIR})
set_tests_properties(mariadb_server_stop PROPERTIES FIXTURES_CLEANUP mariadb TIMEOUT 60 LABELS sql)

korvell_sql_test_dir(libixo_sql ixo vos)
if(TARGET kvl)
  korvell_sql_test_dir(libkvl_sql kvl ixo vos)
endif()
if(TARGET korvelld_core)
  korvell_sql_test_dir(korvelld_sql korvelld_core kvl ixo vos)
endif()
if(TARGET korvell_core)
  korvell_sql_test_dir(korvell_sql korvell_core kvl ixo vos)
endif()
