# The install test: cmake --install into a staging folder, then run the tree.
# Its runs install from the same build folder, so they take turns.
if(TARGET korvelld AND TARGET korvell)
  korvell_test_program(install_tests install kvl ixo vos)
endif()
if(TARGET install_tests)
  target_compile_definitions(install_tests PRIVATE KORVELL_CMAKE_COMMAND="${CMAKE_COMMAND}")
  add_dependencies(install_tests korvelld korvell make-product-config make-service-unit make-plugins)
  korvell_discover_tests(install_tests process RESOURCE_LOCK korvell_install)
endif()
