# `cpack` in the 64-bit Windows build folder makes, from the install rules:
#   whitetrim-VERSION-win64.exe  the installer (NSIS; its script is
#                                cmake/windows/NSIS.template.in)
#   whitetrim-VERSION-win64.zip  the program to run from anywhere, with its
#                                README and licence
# `cpack -G NSIS` or `cpack -G ZIP` makes one of them.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_PACKAGE_NAME whitetrim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the whitetrim authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trim the white margin off pictures")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_SYSTEM_NAME win32)
endif()
set(CPACK_PACKAGE_FILE_NAME whitetrim-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_INSTALL_DIRECTORY whitetrim)
set(CPACK_STRIP_FILES ON)
# The installer is made for 64-bit Windows only (its own code is 64-bit, as
# these machines run no 32-bit code); the 32-bit program comes as a zip.
if(CPACK_SYSTEM_NAME STREQUAL "win64")
  set(CPACK_GENERATOR NSIS ZIP)
else()
  set(CPACK_GENERATOR ZIP)
endif()
set(CPACK_SOURCE_GENERATOR "")
# Read by the installer's script.
set(CPACK_WHITETRIM_ICON "${PROJECT_SOURCE_DIR}/data/icons/whitetrim.ico")
set(CPACK_WHITETRIM_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
# CPack takes our NSIS.template.in before its own.
set(CPACK_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/windows")
include(CPack)
