# The man page has one source, docs/nextlogon.1.in, for every platform: what
# holds on one platform only stands between the comment lines
#   .\" {posix   or   .\" {windows
#   ...
#   .\" }
# and the build keeps the blocks of the platform it builds for (windows for
# a Windows door, posix for every other), so that what both share is
# written once and the Windows archive's manual tells the Windows rules.

# Writes OUTPUT: SOURCE configured (@VAR@), with PLATFORM's blocks kept and
# the other's taken out.
function(NextlogonSelectManPagePlatform source output platform)
  file(READ ${source} page)
  set(kept "")
  set(line_number 0)
  set(inside "")
  # CMake's lists split at ";" and not inside "[...]": each held as a
  # control byte while the page is a list of lines.
  string(ASCII 1 semicolon)
  string(ASCII 2 open)
  string(ASCII 3 close)
  string(REPLACE ";" "${semicolon}" page "${page}")
  string(REPLACE "[" "${open}" page "${page}")
  string(REPLACE "]" "${close}" page "${page}")
  string(REGEX REPLACE "\n$" "" page "${page}")
  string(REPLACE "\n" ";" lines "${page}")
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(line MATCHES "^\\.\\\\\" {(.*)$")
      if(NOT inside STREQUAL "")
        message(FATAL_ERROR "${source}:${line_number}: a block inside the ${inside} block")
      endif()
      set(inside "${CMAKE_MATCH_1}")
      if(NOT inside MATCHES "^(posix|windows)$")
        message(FATAL_ERROR "${source}:${line_number}: no platform \"${inside}\" (posix or windows)")
      endif()
    elseif(line MATCHES "^\\.\\\\\" }")
      if(inside STREQUAL "")
        message(FATAL_ERROR "${source}:${line_number}: the end of a block that was not begun")
      endif()
      set(inside "")
    elseif(inside STREQUAL "" OR inside STREQUAL platform)
      string(APPEND kept "${line}\n")
    endif()
  endforeach()
  if(NOT inside STREQUAL "")
    message(FATAL_ERROR "${source}: the ${inside} block does not end")
  endif()
  string(REPLACE "${semicolon}" ";" kept "${kept}")
  string(REPLACE "${open}" "[" kept "${kept}")
  string(REPLACE "${close}" "]" kept "${kept}")
  file(WRITE ${output}.selected "${kept}")
  configure_file(${output}.selected ${output} @ONLY)
  file(REMOVE ${output}.selected)
endfunction()

# The man page of this build, at OUTPUT, with the usage text in it.
function(NextlogonConfigureManPage source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  if(WIN32)
    set(platform windows)
  else()
    set(platform posix)
  endif()
  NextlogonSelectManPagePlatform(${source} ${output} ${platform})
  NextlogonAddUsageToManPage(${output})
endfunction()
