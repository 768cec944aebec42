# PELKOR_RELEASE: the version of debian/changelog's newest entry, the one place
# a release's version is written; PELKOR_RELEASE_NUMBER: its leading numbers,
# the form project() takes (0.1.0 of 0.1.0+git20261215.175943.e26f952).
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../debian/changelog" pelkor_changelog_head LIMIT_COUNT 1)
if(NOT pelkor_changelog_head MATCHES "^pelkor \\(([0-9]+(\\.[0-9]+)*)([^) ]*)\\) ")
  message(FATAL_ERROR "debian/changelog begins with no pelkor version: ${pelkor_changelog_head}")
endif()
set(PELKOR_RELEASE_NUMBER "${CMAKE_MATCH_1}")
set(PELKOR_RELEASE "${CMAKE_MATCH_1}${CMAKE_MATCH_3}")
