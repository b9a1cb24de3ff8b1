# `cpack -G DEB` in the build folder makes whitetrim_VERSION_ARCH.deb: the
# program, its dialog module, the manual page and the desktop entry, under
# /usr. The program's libraries are its dependencies; the dialog module's
# (GTK) are only recommended, since the program runs without them. Both lists
# come from dpkg-shlibdeps, run when the package is made
# (debian_package_depends.cmake).
set(CPACK_PACKAGE_NAME whitetrim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "whitetrim")
set(CPACK_PACKAGE_CONTACT "whitetrim maintainers <whitetrim@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trim the white margin off pictures")
set(CPACK_PACKAGE_DESCRIPTION
  "whitetrim finds the smallest rectangle holding every pixel of a picture that\n"
  "is not pure white and writes it beside the picture as ~NAME. It reads BMP,\n"
  "PNG, JPEG and ICO files and writes BMP, PNG or JPEG, as the name says.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Read by debian_package_depends.cmake when cpack runs.
# The program and the module sit at the top of the build folder.
set(CPACK_WHITETRIM_PROGRAM "${CMAKE_BINARY_DIR}/whitetrim")
set(CPACK_WHITETRIM_DIALOG_MODULE "")
if(TARGET whitetrim_gtk)
  set(CPACK_WHITETRIM_DIALOG_MODULE "${CMAKE_BINARY_DIR}/libwhitetrim-gtk.so")
endif()
set(CPACK_WHITETRIM_WORK "${CMAKE_BINARY_DIR}/_CPack_Packages/shlibdeps")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/debian_package_depends.cmake")
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# Every Debian package's documentation folder holds its copyright file and
# its changelog; the version has no Debian revision, so the package is
# native and the changelog is changelog.gz in Debian's format: one entry for
# this version, dated as the manual page is, so that the package made from
# one source is the same whenever it is made.
include(GNUInstallDirs)
set(_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/whitetrim)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${_doc_dir})

# The date of `.TH ... "YYYY-MM-DD"` as Debian's changelog writes it
# ("Mon, 14 Dec 2026 00:00:00 +0000"), without the locale's names.
file(STRINGS ${CMAKE_SOURCE_DIR}/docs/whitetrim.1.in _title REGEX "^\\.TH " LIMIT_COUNT 1)
if(NOT _title MATCHES "\"([0-9][0-9][0-9][0-9])-0?([0-9]+)-0?([0-9]+)\"")
  message(FATAL_ERROR "no date on the .TH line of docs/whitetrim.1.in")
endif()
set(_year ${CMAKE_MATCH_1})
set(_month ${CMAKE_MATCH_2})
set(_day ${CMAKE_MATCH_3})
# Days since 1970-01-01 (a Thursday), counting years from March so that a
# leap day ends its year.
if(_month LESS_EQUAL 2)
  math(EXPR _march_year "${_year} - 1")
  math(EXPR _march_month "${_month} + 9")
else()
  set(_march_year ${_year})
  math(EXPR _march_month "${_month} - 3")
endif()
math(EXPR _day_of_year "(153 * ${_march_month} + 2) / 5 + ${_day} - 1")
math(EXPR _days "${_march_year} * 365 + ${_march_year} / 4 - ${_march_year} / 100 + ${_march_year} / 400 + ${_day_of_year} - 719468")
math(EXPR _weekday "(${_days} + 4) % 7")
set(_weekday_names Sun Mon Tue Wed Thu Fri Sat)
list(GET _weekday_names ${_weekday} _weekday_name)
math(EXPR _month_index "${_month} - 1")
set(_month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET _month_names ${_month_index} _month_name)
if(_day LESS 10)
  set(_day "0${_day}")
endif()
set(WHITETRIM_RELEASE_TIME "${_weekday_name}, ${_day} ${_month_name} ${_year} 00:00:00 +0000")

configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
  ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
  COMMAND sh -c "gzip -9 -n -c changelog > changelog.gz"
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/debian
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz DESTINATION ${_doc_dir})
