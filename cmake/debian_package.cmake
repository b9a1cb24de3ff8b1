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
