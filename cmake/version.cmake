# PELKOR_VERSION: the version the package and the man page carry.
#
#   at the release tag v<version>       <version>, debian/changelog's newest entry
#   any other commit                    <version>+git<YYYYMMDD>.<HHMMSS>.<commit>
#   a source tree without git           the changelog's newest entry as it is
#   -DPELKOR_VERSION=<version>          that version (the Debian build gives its
#                                       changelog's, which scripts/build-deb
#                                       writes for a commit between releases)
#
# The commit's date and time (UTC) come before its name, so that Debian orders
# builds of two commits by when they were made, also two of one day, and every
# one of them after the release it follows and before the next
# (0.1.0 < 0.1.0+git20261215.093000.1a2b3c4 < 0.1.0+git20261215.175943.e26f952 < 0.1.1).
# The commit's name is cut to a fixed length, so that every clone of the
# repository gives the same version.
#
#   cmake -P cmake/version.cmake        prints the version of the sources around it
if(CMAKE_SCRIPT_MODE_FILE)
  get_filename_component(PROJECT_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  include("${CMAKE_CURRENT_LIST_DIR}/changelog_version.cmake")
endif()

if(PELKOR_VERSION)
  message(STATUS "pelkor version: ${PELKOR_VERSION} (given)")
  return()
endif()
set(PELKOR_VERSION "${PELKOR_RELEASE}")

find_package(Git QUIET)
if(GIT_FOUND)
  # Only the repository of these sources counts, not one that a tarball was
  # unpacked into.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE top_level OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE not_a_repository ERROR_QUIET)
  if(NOT not_a_repository)
    file(REAL_PATH "${top_level}" top_level)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_dir)
  endif()
  if(NOT not_a_repository AND top_level STREQUAL source_dir)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --exact-match --match "v${PELKOR_RELEASE}" HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE not_at_release)
    if(not_at_release)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0
                ${GIT_EXECUTABLE} log -1 --format=%cd.%H --date=format-local:%Y%m%d.%H%M%S
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE no_commit ERROR_QUIET)
      if(NOT no_commit AND commit MATCHES "^([0-9]+\\.[0-9]+)\\.([0-9a-f]+)$")
        string(SUBSTRING "${CMAKE_MATCH_2}" 0 7 name)
        set(PELKOR_VERSION "${PELKOR_RELEASE}+git${CMAKE_MATCH_1}.${name}")
      endif()
    endif()
    # A commit, a checkout or a new tag configures again, so that the version
    # never stays behind the sources.
    if(NOT CMAKE_SCRIPT_MODE_FILE)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path HEAD --git-path logs/HEAD --git-path refs/tags
                              --git-path packed-refs
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE git_paths OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      string(REPLACE "\n" ";" git_paths "${git_paths}")
      foreach(path IN LISTS git_paths)
        cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
        if(EXISTS "${path}")
          set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
        endif()
      endforeach()
    endif()
  endif()
endif()
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${PELKOR_VERSION}")
else()
  message(STATUS "pelkor version: ${PELKOR_VERSION}")
  # debian/changelog is read at configure time: a new entry configures again.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/debian/changelog")
endif()
