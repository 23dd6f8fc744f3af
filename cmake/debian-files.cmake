# The files a Debian package must carry beside the program, made from the
# project's own papers so that none of them is written twice: the
# machine-readable copyright from LICENSE, the Debian changelog from
# CHANGELOG.md, and the man page and the changelog compressed.

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set(NEXTLOGON_DEBIAN_DIR ${CMAKE_CURRENT_BINARY_DIR}/debian)

# copyright: the licence's text as a paragraph of the format, each line
# indented by one space and an empty line written " .". The licence is the
# one the format calls Expat (its "MIT" is ambiguous).
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
list(GET license_lines 2 license_holder_line)
string(REGEX REPLACE "^Copyright \\(c\\) " "" license_holder "${license_holder_line}")
set(license_text "")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    string(APPEND license_text " .\n")
  else()
    string(APPEND license_text " ${line}\n")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${NEXTLOGON_DEBIAN_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${NEXTLOGON_MAINTAINER}

Files: *
Copyright: ${license_holder}
License: Expat

License: Expat
${license_text}" @ONLY)

# changelog: each entry of CHANGELOG.md ("## [VERSION] - YYYY-MM-DD") in
# Debian's form, its lines indented as Debian's parser wants them: a list
# item becomes "  * ", its continuation four spaces, any other text two.
# An "Unreleased" entry is not a release and is left out.
function(nextlogon_debian_date iso result)
  # Debian's trailer wants the day of the week (Zeller's congruence).
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" matched "${iso}")
  if(NOT matched)
    message(FATAL_ERROR "CHANGELOG.md: \"${iso}\" is not a date as YYYY-MM-DD")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  set(y ${year})
  set(m ${month})
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} % 100 + (${y} % 100) / 4 + (${y} / 100) / 4 + 5 * (${y} / 100)) % 7")
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  set(${result} "${weekday_name}, ${CMAKE_MATCH_3} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# CMake's lists split at ";" and do not split inside "[...]": those three
# are held as control bytes while the text is a list of lines.
string(ASCII 1 semicolon)
string(ASCII 2 open)
string(ASCII 3 close)
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog_text)
string(REPLACE ";" "${semicolon}" changelog_text "${changelog_text}")
string(REPLACE "[" "${open}" changelog_text "${changelog_text}")
string(REPLACE "]" "${close}" changelog_text "${changelog_text}")
string(REPLACE "\n" ";" changelog_lines "${changelog_text}")
set(debian_changelog "")
set(entry_date "")
set(in_entry FALSE)
set(entry_body "")
macro(nextlogon_close_entry)
  if(in_entry)
    string(REGEX REPLACE "\n+$" "\n" entry_body "${entry_body}")
    string(APPEND debian_changelog "${entry_body}\n -- ${NEXTLOGON_MAINTAINER}  ${entry_date}\n\n")
  endif()
  set(in_entry FALSE)
  set(entry_body "")
endmacro()
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ${open}([^${close}]+)${close}( - ([0-9-]+))?")
    nextlogon_close_entry()
    if(NOT CMAKE_MATCH_1 STREQUAL "Unreleased")
      nextlogon_debian_date("${CMAKE_MATCH_3}" entry_date)
      string(APPEND debian_changelog
        "${PROJECT_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      set(in_entry TRUE)
    endif()
  elseif(NOT in_entry)
  elseif(line MATCHES "^### (.*)")
    string(APPEND entry_body "  ${CMAKE_MATCH_1}:\n")
  elseif(line MATCHES "^- (.*)")
    string(APPEND entry_body "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  +(.*)")
    string(APPEND entry_body "    ${CMAKE_MATCH_1}\n")
  elseif(line STREQUAL "")
    if(NOT entry_body STREQUAL "" AND NOT entry_body MATCHES "\n\n$")
      string(APPEND entry_body "\n")
    endif()
  else()
    string(APPEND entry_body "  ${line}\n")
  endif()
endforeach()
nextlogon_close_entry()
if(debian_changelog STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## [VERSION] - YYYY-MM-DD\"")
endif()
string(REGEX REPLACE "\n+$" "\n" debian_changelog "${debian_changelog}")
string(REPLACE "${semicolon}" ";" debian_changelog "${debian_changelog}")
string(REPLACE "${open}" "[" debian_changelog "${debian_changelog}")
string(REPLACE "${close}" "]" debian_changelog "${debian_changelog}")
file(CONFIGURE OUTPUT ${NEXTLOGON_DEBIAN_DIR}/changelog CONTENT "${debian_changelog}" @ONLY)

foreach(pair "changelog;${NEXTLOGON_DEBIAN_DIR}/changelog"
             "nextlogon.1;${CMAKE_CURRENT_BINARY_DIR}/nextlogon.1")
  list(GET pair 0 name)
  list(GET pair 1 source)
  add_custom_command(OUTPUT ${NEXTLOGON_DEBIAN_DIR}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${NEXTLOGON_DEBIAN_DIR}/${name}.gz
      -P ${PROJECT_SOURCE_DIR}/cmake/gzip-file.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/gzip-file.cmake VERBATIM)
endforeach()
add_custom_target(nextlogon_debian_files ALL DEPENDS
  ${NEXTLOGON_DEBIAN_DIR}/changelog.gz ${NEXTLOGON_DEBIAN_DIR}/nextlogon.1.gz)

install(FILES ${NEXTLOGON_DEBIAN_DIR}/nextlogon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${NEXTLOGON_DEBIAN_DIR}/copyright ${NEXTLOGON_DEBIAN_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${PROJECT_NAME})
