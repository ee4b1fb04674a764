# The install test: cmake --install into a staging folder, then run the tree.
# Its runs install from the same build folder, so they take turns.
korvell_test_dir(install process kvl ixo vos PROPERTIES RESOURCE_LOCK korvell_install)
target_compile_definitions(install_tests PRIVATE KORVELL_CMAKE_COMMAND="${CMAKE_COMMAND}")
add_dependencies(install_tests korvelld korvell make-product-config make-service-unit make-plugins)
