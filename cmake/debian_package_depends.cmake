# Run by cpack before it makes a package: Depends from the program's
# libraries, Recommends from the dialog module's, as dpkg-shlibdeps names
# them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

function(whitetrim_shlibdeps binary result)
  set(work "${CPACK_WHITETRIM_WORK}")
  file(MAKE_DIRECTORY "${work}/debian")
  file(WRITE "${work}/debian/control" "")  # dpkg-shlibdeps wants one
  execute_process(COMMAND dpkg-shlibdeps -O "${binary}"
    WORKING_DIRECTORY "${work}"
    OUTPUT_VARIABLE found ERROR_VARIABLE problem RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE "${work}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps ${binary}: ${problem}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

whitetrim_shlibdeps("${CPACK_WHITETRIM_PROGRAM}" CPACK_DEBIAN_PACKAGE_DEPENDS)
if(CPACK_WHITETRIM_DIALOG_MODULE)
  whitetrim_shlibdeps("${CPACK_WHITETRIM_DIALOG_MODULE}" _module_depends)
  # What the program needs anyway is no recommendation.
  string(REPLACE ", " ";" _module_depends "${_module_depends}")
  string(REPLACE ", " ";" _program_depends "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
  set(_recommends "")
  foreach(_entry IN LISTS _module_depends)
    string(REGEX REPLACE " .*" "" _name "${_entry}")
    set(_needed FALSE)
    foreach(_program_entry IN LISTS _program_depends)
      string(REGEX REPLACE " .*" "" _program_name "${_program_entry}")
      if(_name STREQUAL _program_name)
        set(_needed TRUE)
      endif()
    endforeach()
    if(NOT _needed)
      list(APPEND _recommends "${_entry}")
    endif()
  endforeach()
  list(JOIN _recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
endif()
