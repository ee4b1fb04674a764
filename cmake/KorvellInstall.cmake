# Install layout (cmake --install <build> [--prefix P], DESTDIR honoured):
#   <prefix>/bin/korvelld, korvell       the programs, with korvelld.qzv beside them
#   <prefix>/<libdir>/libvos.so.1 ...    the shared libraries, versioned
#   <prefix>/lib/systemd/system/         korvelld.service, naming <prefix>/bin/korvelld
#   <prefix>/share/man/man1, man8        korvell.1, korvelld.8
#   KORVELL_ROOT_DIR (/var/lib/korvell)  the product's root folder: "config" of the
#                                        service, "reports", "web", "plugins"
# The product configuration is written at install time for the installed root.
# Programs find their libraries through a relative RUNPATH, so the tree can be
# moved as a whole (a staging folder works).
include(GNUInstallDirs)

set(KORVELL_ROOT_DIR "/var/lib/korvell" CACHE PATH
    "Product root folder written into the installed product configuration")
set(KORVELL_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Folder of the systemd unit, relative to the install prefix")

# Build-tree folders that the build's own product configuration names (its
# root folder is the build folder; its web folder KORVELL_PRODUCT_WEB_DIR:
# tools/CMakeLists.txt).
set(KORVELL_BUILD_PLUGINS_DIR ${CMAKE_BINARY_DIR}/plugins)

# The web console's files: copied into the build tree's web folder and
# installed into the root folder's "web".
#   korvell_web_folder(<source folder>)
function(korvell_web_folder src)
  get_filename_component(src "${src}" ABSOLUTE)
  string(MAKE_C_IDENTIFIER "${src}" id)
  add_custom_target(web_folder_${id} ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${src}" "${KORVELL_PRODUCT_WEB_DIR}"
    COMMENT "Copying the web folder ${src}")
  install(DIRECTORY "${src}/" DESTINATION "${KORVELL_ROOT_DIR}/web" OPTIONAL)
endfunction()

# Plug-in data files (".qzv" modules): copied into the build tree's "plugins"
# and installed into the root folder's "plugins".
#   korvell_plugin_data(<file or folder> ...)
function(korvell_plugin_data)
  foreach(item ${ARGN})
    get_filename_component(item "${item}" ABSOLUTE)
    string(MAKE_C_IDENTIFIER "${item}" id)
    if(IS_DIRECTORY "${item}")
      add_custom_target(plugin_data_${id} ALL
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${item}" "${KORVELL_BUILD_PLUGINS_DIR}")
      install(DIRECTORY "${item}/" DESTINATION "${KORVELL_ROOT_DIR}/plugins" OPTIONAL)
    else()
      add_custom_target(plugin_data_${id} ALL
        COMMAND ${CMAKE_COMMAND} -E make_directory "${KORVELL_BUILD_PLUGINS_DIR}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${item}" "${KORVELL_BUILD_PLUGINS_DIR}")
      install(FILES "${item}" DESTINATION "${KORVELL_ROOT_DIR}/plugins" OPTIONAL)
    endif()
  endforeach()
endfunction()

# Called once every target exists (end of the top-level CMakeLists.txt).
function(korvell_install_rules)
  file(RELATIVE_PATH bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")

  foreach(lib vos ixo kvl)
    if(TARGET ${lib})
      set_target_properties(${lib} PROPERTIES
        VERSION ${PROJECT_VERSION}.0 SOVERSION ${PROJECT_VERSION_MAJOR}
        INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${lib} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
    endif()
  endforeach()

  foreach(program korvelld korvell)
    if(TARGET ${program})
      set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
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

  install(FILES ${CMAKE_SOURCE_DIR}/doc/korvell.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
  install(FILES ${CMAKE_SOURCE_DIR}/doc/korvelld.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 OPTIONAL)

  # The root folder and its "reports", so that a plain user's client finds them.
  install(DIRECTORY DESTINATION "${KORVELL_ROOT_DIR}/reports"
          DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

  if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/dist/web)
    korvell_web_folder(${CMAKE_SOURCE_DIR}/dist/web)
  endif()
  if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/dist/plugins)
    korvell_plugin_data(${CMAKE_SOURCE_DIR}/dist/plugins)
  endif()
endfunction()
