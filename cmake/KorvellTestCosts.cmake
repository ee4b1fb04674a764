# Read by ctest after the discovered tests: the long tests get their COST, so
# that a run without ctest's cost data starts them first.
#   KORVELL_TEST_PROGRAMS  the test programs (their <program>_TESTS lists)
#   KORVELL_TEST_COSTS     pairs of a whole-name regular expression and seconds
set(korvell_all_tests)
foreach(program IN LISTS KORVELL_TEST_PROGRAMS)
  list(APPEND korvell_all_tests ${${program}_TESTS})
endforeach()
set(korvell_costs ${KORVELL_TEST_COSTS})
while(korvell_costs)
  list(POP_FRONT korvell_costs pattern seconds)
  foreach(test IN LISTS korvell_all_tests)
    if(test MATCHES "^${pattern}$")
      set_tests_properties("${test}" PROPERTIES COST ${seconds})
    endif()
  endforeach()
endwhile()
