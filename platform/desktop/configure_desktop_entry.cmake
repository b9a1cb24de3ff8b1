# Run at install time: writes the desktop entry, with the installed
# program's path on its Exec line, straight to its installed place (no file
# in the build folder that two installs to different prefixes would share).
# Takes WHITETRIM_BINDIR and WHITETRIM_APPLICATIONS_DIR (each absolute, or
# relative to the install prefix) and WHITETRIM_DESKTOP_TEMPLATE.
foreach(_dir BINDIR APPLICATIONS_DIR)
  set(_path "${WHITETRIM_${_dir}}")
  if(NOT IS_ABSOLUTE "${_path}")
    set(_path "${CMAKE_INSTALL_PREFIX}/${_path}")
  endif()
  set(_${_dir} "${_path}")
endforeach()
set(_program "${_BINDIR}/whitetrim")

# The path is one quoted Exec argument: a backslash, double quote, backtick
# or dollar in it takes a backslash before it; then every backslash is
# doubled again, as in any desktop-entry string.
string(REPLACE "\\" "\\\\" _program "${_program}")
string(REPLACE "\"" "\\\"" _program "${_program}")
string(REPLACE "`" "\\`" _program "${_program}")
string(REPLACE "$" "\\$" _program "${_program}")
string(REPLACE "\\" "\\\\" _program "${_program}")
set(WHITETRIM_EXEC "\"${_program}\"")

set(_entry "$ENV{DESTDIR}${_APPLICATIONS_DIR}/whitetrim.desktop")
message(STATUS "Installing: ${_entry}")
# Readable by all whatever the checkout's mode (a clone made under umask 002
# has its template group-writable).
configure_file("${WHITETRIM_DESKTOP_TEMPLATE}" "${_entry}" @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_entry}")
