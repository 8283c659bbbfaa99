# Run by `cmake --install`: writes a program's .desktop file into share/applications of the
# prefix, with the installed program's path in place of @BIN@. The prefix is known only now
# (`--prefix` may move it), so the file cannot be made when the build is configured.
# Expects VD_TEMPLATE (the .desktop file with @BIN@) and VD_PROGRAM (the program's name in bin/).
set(program "${CMAKE_INSTALL_PREFIX}/bin/${VD_PROGRAM}")
# A path with a character the Exec key reserves is quoted, its ", `, $ and \ escaped; the key's
# value is then escaped once more as a string, which doubles each backslash.
if(program MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" program "${program}")
  string(REPLACE "\"" "\\\"" program "${program}")
  string(REPLACE "`" "\\`" program "${program}")
  string(REPLACE "$" "\\$" program "${program}")
  set(program "\"${program}\"")
  string(REPLACE "\\" "\\\\" program "${program}")
endif()
file(READ "${VD_TEMPLATE}" text)
string(REPLACE "@BIN@" "${program}" text "${text}")
get_filename_component(name "${VD_TEMPLATE}" NAME)
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${name}")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${text}")
