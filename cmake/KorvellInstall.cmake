# Install layout (cmake --install <build> [--prefix P], DESTDIR honoured):
#   <prefix>/bin/korvelld, korvell       the programs, with korvelld.qzv beside them
#   <prefix>/<libdir>/libvos.so.1 ...    the shared libraries, versioned
#   <prefix>/lib/systemd/system/         korvelld.service, naming <prefix>/bin/korvelld
#   <prefix>/share/man/man1, man8        korvell.1, korvelld.8
#   KORVELL_ROOT_DIR (/var/lib/korvell)  the product's root folder: "config" of the
#                                        service, "reports", "web", "plugins"
# The product configuration is written at install time for the installed root.
# The web console's files are installed by korvell/korvelld/CMakeLists.txt
# (web-folder), the classification modules written by tools/CMakeLists.txt
# (make-plugins).
# Programs find their libraries through a relative RUNPATH, so the tree can be
# moved as a whole (a staging folder works).
include(GNUInstallDirs)

set(KORVELL_ROOT_DIR "/var/lib/korvell" CACHE PATH
    "Product root folder written into the installed product configuration")
set(KORVELL_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Folder of the systemd unit, relative to the install prefix")

# Called once every target exists (end of the top-level CMakeLists.txt).
function(korvell_install_rules)
  file(RELATIVE_PATH bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")

  foreach(lib vos ixo kvl)
    set_target_properties(${lib} PROPERTIES
      VERSION ${PROJECT_VERSION}.0 SOVERSION ${PROJECT_VERSION_MAJOR}
      INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${lib} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
  endforeach()

  foreach(program korvelld korvell)
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()

  # The product configuration of the installed tree, written by the build's
  # own tool at install time (the prefix may be given to cmake --install).
  install(CODE "
    set(qzv \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/korvelld.qzv\")
    message(STATUS \"Writing the product configuration: \${qzv} (root folder ${KORVELL_ROOT_DIR})\")
    execute_process(COMMAND \"$<TARGET_FILE:make-product-config>\" \"\${qzv}\" \"${KORVELL_ROOT_DIR}\"
                            \"${KORVELL_ROOT_DIR}/web\" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"Cannot write the product configuration \${qzv}\")
    endif()
  ")

  # The unit names the installed program: the text of dist/korvelld.service,
  # written by the library's unit writer (the one the service installer uses),
  # so that a prefix with a blank or "%" is quoted as systemd reads it.
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KORVELL_SYSTEMD_UNIT_DIR}\")
    message(STATUS \"Installing: \${dir}/korvelld.service\")
    file(MAKE_DIRECTORY \"\${dir}\")
    execute_process(COMMAND \"$<TARGET_FILE:make-service-unit>\" \"\${dir}/korvelld.service\"
                            \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/korvelld\" -conf_name korvelld
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"Cannot write the unit \${dir}/korvelld.service\")
    endif()
  ")

  install(FILES ${CMAKE_SOURCE_DIR}/doc/korvell.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/doc/korvelld.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

  # The root folder and its "reports", so that a plain user's client finds them.
  install(DIRECTORY DESTINATION "${KORVELL_ROOT_DIR}/reports"
          DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()
