# The usage text that --help writes has one source, src/door/usage.txt: at
# configure time it becomes a C++ string in generated/usage.h, for the door
# and its test, and a section of the man page (NextlogonAddUsageToManPage).

set(NEXTLOGON_USAGE_FILE ${CMAKE_CURRENT_SOURCE_DIR}/src/door/usage.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NEXTLOGON_USAGE_FILE})
file(READ ${NEXTLOGON_USAGE_FILE} NEXTLOGON_USAGE)
if(NOT NEXTLOGON_USAGE MATCHES "\n$")
  message(FATAL_ERROR "${NEXTLOGON_USAGE_FILE} must end with a line end")
endif()

# A C++ string literal, a line at a time.
string(REGEX REPLACE "\n$" "" usage_cxx "${NEXTLOGON_USAGE}")
string(REPLACE "\\" "\\\\" usage_cxx "${usage_cxx}")
string(REPLACE "\"" "\\\"" usage_cxx "${usage_cxx}")
string(REPLACE "\n" "\\n\"\n    \"" usage_cxx "${usage_cxx}")
set(usage_header "// Generated from src/door/usage.txt when the build is configured.
#pragma once

namespace nextlogon {

// What --help writes.
inline constexpr char kUsage[] =
    \"${usage_cxx}\\n\";

}  // namespace nextlogon
")
# Written where it differs only, so that what includes it is not rebuilt.
function(NextlogonWriteIfChanged path content)
  file(WRITE ${path}.new "${content}")
  configure_file(${path}.new ${path} COPYONLY)
  file(REMOVE ${path}.new)
endfunction()
NextlogonWriteIfChanged(${CMAKE_CURRENT_BINARY_DIR}/generated/usage.h "${usage_header}")

# Puts the usage text, as roff, into the man page at MAN_PAGE (configured
# already) as its own section after DESCRIPTION.
function(NextlogonAddUsageToManPage man_page)
  string(REPLACE "\\" "\\e" usage_roff "${NEXTLOGON_USAGE}")
  string(REPLACE "-" "\\-" usage_roff "${usage_roff}")
  # A line that starts with a dot or a quote would be a request.
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" usage_roff "${usage_roff}")
  set(section ".SH USAGE\n.B nextlogon \\-\\-help\nwrites:\n.PP\n.nf\n${usage_roff}.fi\n")
  file(READ ${man_page} page)
  string(FIND "${page}" ".SH DESCRIPTION\n" description)
  if(description EQUAL -1)
    message(FATAL_ERROR "${man_page}: no DESCRIPTION section to put the usage text after")
  endif()
  string(SUBSTRING "${page}" ${description} -1 from_description)
  string(FIND "${from_description}" "\n.SH " next)
  if(next EQUAL -1)
    message(FATAL_ERROR "${man_page}: no section after DESCRIPTION to put the usage text before")
  endif()
  math(EXPR at "${description} + ${next} + 1")
  string(SUBSTRING "${page}" 0 ${at} before)
  string(SUBSTRING "${page}" ${at} -1 after)
  NextlogonWriteIfChanged(${man_page} "${before}${section}${after}")
endfunction()
