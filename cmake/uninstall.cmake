# `cmake --build build --target uninstall` removes what `cmake --install build`
# put below the configured prefix (/usr/local unless CMAKE_INSTALL_PREFIX says
# otherwise).  cmake --install writes its list of files to install_manifest.txt,
# but every later install overwrites that list, a staged one included; so the last
# install rule keeps a copy of its own, and only for an install onto this
# machine at that prefix, never for a staged one (DESTDIR, as debhelper and the
# package checks install) or one elsewhere (--prefix).
# Included last from the top CMakeLists.txt, so that this rule runs after every
# other install rule.
set(PELKOR_INSTALLED_FILES "${PROJECT_BINARY_DIR}/installed_files.txt")
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
    list(JOIN CMAKE_INSTALL_MANIFEST_FILES \"\\n\" installed)
    file(WRITE \"${PELKOR_INSTALLED_FILES}\" \"\${installed}\\n\")
  endif()")

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DINSTALLED_FILES=${PELKOR_INSTALLED_FILES}
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall_files.cmake
  COMMENT "Removing what cmake --install put below ${CMAKE_INSTALL_PREFIX}"
  VERBATIM)
