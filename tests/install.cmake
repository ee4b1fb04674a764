# The install test: cmake --install into a staging folder, then run the tree.
# Its runs install from the same build folder, so they take turns.
file(GLOB install_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/install/*.cpp)
if(install_srcs AND TARGET korvelld AND TARGET korvell)
  add_executable(install_tests ${install_srcs})
  target_link_libraries(install_tests PRIVATE kvl ixo vos GTest::gtest GTest::gtest_main)
  target_include_directories(install_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/common)
  target_compile_definitions(install_tests PRIVATE
    KORVELL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KORVELL_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KORVELL_CMAKE_COMMAND="${CMAKE_COMMAND}")
  add_dependencies(install_tests korvelld korvell make-product-config)
  gtest_discover_tests(install_tests DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600 RESOURCE_LOCK korvell_install)
endif()
