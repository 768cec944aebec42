# Installs the files whose place depends on the prefix that is installed to,
# which `cmake --install --prefix` and the package build (debhelper, prefix /usr)
# choose only at install time:
#
#               prefix /usr (the package)       /usr/local             any other
#   bash        share/bash-completion/completions (bash-completion looks in every
#               share/ of XDG_DATA_DIRS, by default /usr/local/share and /usr/share)
#   zsh         share/zsh/vendor-completions    share/zsh/site-functions (same)
#   fish        share/fish/vendor_completions.d /etc/fish/completions  share/fish/vendor_completions.d
#   systemd     lib/systemd/system (systemd looks below /usr and /usr/local alike)
#
# /usr follows Debian; /usr/local uses the places that Debian's zsh and fish
# search without any set-up: zsh's function path holds only
# /usr/local/share/zsh/site-functions below /usr/local, and fish reads no
# directory below /usr/local unless XDG_DATA_DIRS is set, but always the
# administrator's /etc/fish/completions.
#
# Set by the install(CODE) that includes this file:
#   PELKOR_COMPLETION_DIR   the build's completion scripts (pelkor.bash, .zsh, .fish)
#   PELKOR_SYSTEMD_SOURCE   packaging/systemd in the source tree
#   PELKOR_STAGING_DIR      a build directory for the files made for this prefix
#   PELKOR_BINDIR, PELKOR_LIBEXECDIR, PELKOR_DATADIR   relative GNU install dirs

set(prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" prefix "${prefix}")
if(prefix STREQUAL "/usr")
  set(zsh_dir "${prefix}/${PELKOR_DATADIR}/zsh/vendor-completions")
  set(fish_dir "${prefix}/${PELKOR_DATADIR}/fish/vendor_completions.d")
elseif(prefix STREQUAL "/usr/local")
  set(zsh_dir "${prefix}/${PELKOR_DATADIR}/zsh/site-functions")
  set(fish_dir "/etc/fish/completions")
else()
  set(zsh_dir "${prefix}/${PELKOR_DATADIR}/zsh/site-functions")
  set(fish_dir "${prefix}/${PELKOR_DATADIR}/fish/vendor_completions.d")
endif()

if(PELKOR_COMPLETION_DIR)
  file(INSTALL "${PELKOR_COMPLETION_DIR}/pelkor.bash"
       DESTINATION "${prefix}/${PELKOR_DATADIR}/bash-completion/completions" RENAME pelkor)
  file(INSTALL "${PELKOR_COMPLETION_DIR}/pelkor.zsh" DESTINATION "${zsh_dir}" RENAME _pelkor)
  file(INSTALL "${PELKOR_COMPLETION_DIR}/pelkor.fish" DESTINATION "${fish_dir}" RENAME pelkor.fish)
endif()

# The failure hook names the installed program by its full path: a unit's
# ExecStart needs one, and the hook's PATH may lack the prefix.
set(PELKOR_PROGRAM "${prefix}/${PELKOR_BINDIR}/pelkor")
set(PELKOR_FAILURE_NOTIFY "${prefix}/${PELKOR_LIBEXECDIR}/pelkor/failure-notify")
# A directory of its own for each run: installs to several prefixes may run at once.
string(RANDOM LENGTH 12 run)
set(staging "${PELKOR_STAGING_DIR}/${run}")
configure_file("${PELKOR_SYSTEMD_SOURCE}/failure-notify.in" "${staging}/failure-notify" @ONLY)
configure_file("${PELKOR_SYSTEMD_SOURCE}/pelkor-failure@.service.in" "${staging}/pelkor-failure@.service" @ONLY)
file(INSTALL "${staging}/failure-notify" DESTINATION "${prefix}/${PELKOR_LIBEXECDIR}/pelkor"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(INSTALL "${staging}/pelkor-failure@.service" DESTINATION "${prefix}/lib/systemd/system"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE "${staging}")
