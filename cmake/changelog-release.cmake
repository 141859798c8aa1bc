# The release is written down once, in the newest entry of packaging/changelog:
# its version, its Debian revision and its date. Read before project(), so the
# project's version is that one; the programs, the Windows resources, the
# packages, the AppStream metadata and the archive names all take it from
# there. Sets ONSETRA_RELEASE_VERSION (1.2.3), ONSETRA_DEBIAN_REVISION (the
# part after the last hyphen) and ONSETRA_RELEASE_DATE (YYYY-MM-DD, UTC as
# written in the entry's trailer line).
set(ONSETRA_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog)
cmake_path(NORMAL_PATH ONSETRA_CHANGELOG)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ONSETRA_CHANGELOG})

file(STRINGS ${ONSETRA_CHANGELOG} changelog_heads REGEX "^[a-z0-9][a-z0-9.+-]* \\(")
list(GET changelog_heads 0 newest_head)
if(NOT newest_head MATCHES "^[a-z0-9.+-]+ \\(([0-9]+\\.[0-9]+\\.[0-9]+)-([0-9A-Za-z.+~]+)\\)")
  message(FATAL_ERROR "${ONSETRA_CHANGELOG}: the newest entry's version is not "
                      "MAJOR.MINOR.PATCH-REVISION: ${newest_head}")
endif()
set(ONSETRA_RELEASE_VERSION ${CMAKE_MATCH_1})
set(ONSETRA_DEBIAN_REVISION ${CMAKE_MATCH_2})

# The first trailer line belongs to the newest entry:
#  -- Name <address>  Wed, 16 Dec 2026 12:00:00 +0000
file(STRINGS ${ONSETRA_CHANGELOG} changelog_trailers REGEX "^ -- ")
list(GET changelog_trailers 0 newest_trailer)
if(NOT newest_trailer MATCHES
   "  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${ONSETRA_CHANGELOG}: the newest entry's trailer has no date: "
                      "${newest_trailer}")
endif()
set(release_day ${CMAKE_MATCH_1})
set(release_year ${CMAKE_MATCH_3})
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND month_names ${CMAKE_MATCH_2} release_month)
if(release_month EQUAL -1)
  message(FATAL_ERROR "${ONSETRA_CHANGELOG}: unknown month in ${newest_trailer}")
endif()
math(EXPR release_month "${release_month} + 1")
foreach(part release_day release_month)
  string(LENGTH "${${part}}" digits)
  if(digits EQUAL 1)
    set(${part} 0${${part}})
  endif()
endforeach()
set(ONSETRA_RELEASE_DATE ${release_year}-${release_month}-${release_day})
