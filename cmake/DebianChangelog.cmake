# Writes CHANGELOG.md as a Debian changelog: one entry per "## VERSION
# (YYYY-MM-DD)" heading, each "- " item of it a "  * " line.
#
# An "## Unreleased" section is left out: it belongs to no package yet.
#
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=tessivar
#         -DMAINTAINER="Name <mail>" -P cmake/DebianChangelog.cmake
file(STRINGS ${CHANGELOG} lines)
set(out "")
set(version "")
set(date "")

# Closes the entry of `version`, if one is open.
macro(close_entry)
  if(version)
    string(APPEND out "\n -- ${MAINTAINER}  ${date}\n\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9]+)-([0-9]+)-([0-9]+)\\)$")
    close_entry()
    set(version ${CMAKE_MATCH_1})
    # RFC 5322 dates, as dpkg writes them; the weekday of that date.
    execute_process(COMMAND date -u -d "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}"
                            "+%a, %d %b %Y 00:00:00 +0000"
                    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND out "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
  elseif(line STREQUAL "## Unreleased")
    close_entry()
    set(version "")
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${CHANGELOG}: a version heading without its date: ${line}")
  elseif(version AND line MATCHES "^- (.*)$")
    string(APPEND out "  * ${CMAKE_MATCH_1}\n")
  elseif(version AND line MATCHES "^  +(.*)$")
    string(APPEND out "    ${CMAKE_MATCH_1}\n")
  elseif(version AND NOT line STREQUAL "")
    string(APPEND out "  ${line}\n")
  endif()
endforeach()
close_entry()
if(NOT out)
  message(FATAL_ERROR "${CHANGELOG} holds no version heading")
endif()
string(REGEX REPLACE "\n+$" "\n" out "${out}")
file(WRITE ${OUTPUT} "${out}")
