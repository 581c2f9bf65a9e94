# Writes OUT, one "QZ_AGENT_TABLE(<name>)" line per MIB table that the agent's
# sources (the files listed in LIST, one path a line) define, so that the
# table tests take their list from the sources and a new table joins them.
#   cmake -DLIST=<file> -DOUT=<file> -P agent_tables.cmake
# A table is a qz_table_t defined at namespace scope, one definition a line:
#   qz_table_t <name> = {...
# Any other way of defining one stops the build, rather than leave it out.
file(STRINGS "${LIST}" sources)
set(lines "")
foreach(src ${sources})
  file(READ "${src}" text)
  string(REGEX MATCHALL "(^|\n)qz_table_t[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*=" defs "${text}")
  string(REGEX MATCHALL "qz_table_t[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[={]" any "${text}")
  list(LENGTH defs n_defs)
  list(LENGTH any n_any)
  if(NOT n_defs EQUAL n_any)
    message(FATAL_ERROR "${src}: a qz_table_t is defined in a form the table list does not read; "
                        "define it as \"qz_table_t <name> = {\" at the start of a line")
  endif()
  foreach(def ${defs})
    string(REGEX REPLACE "^\n?qz_table_t[ \t]+([A-Za-z_][A-Za-z0-9_]*).*" "\\1" name "${def}")
    string(APPEND lines "QZ_AGENT_TABLE(${name})\n")
  endforeach()
endforeach()
if(lines STREQUAL "")
  message(FATAL_ERROR "no qz_table_t found in the sources of ${LIST}")
endif()
set(text "/* Generated from the agent's sources by agent_tables.cmake. */\n${lines}")
# rewritten only when it changes, so that an unrelated edit rebuilds nothing
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE "${OUT}" "${text}")
endif()
