# cpp-httplib for the Windows build of the player service.
#
# Debian's libcpp-httplib-dev is the Linux build of the library: a declarations-only header
# and a shared object. A MinGW build needs the library's single-header form, which is what
# Debian builds that package from. So the cross build takes the header out of the source
# package of the very version installed for Linux (scripts/setup --windows enables Debian's
# source index), and both targets serve with the same HTTP code, Debian's patches included.
#
# Defines the target miravue_httplib.
set(MIRAVUE_HTTPLIB_DIR ${CMAKE_BINARY_DIR}/cpp-httplib)
if(NOT EXISTS ${MIRAVUE_HTTPLIB_DIR}/httplib.h)
  execute_process(COMMAND dpkg-query -W -f=\${Version} libcpp-httplib-dev
                  OUTPUT_VARIABLE httplib_version RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR httplib_version STREQUAL "")
    message(FATAL_ERROR "libcpp-httplib-dev is not installed: run scripts/setup --windows")
  endif()
  set(work ${CMAKE_BINARY_DIR}/cpp-httplib-source)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(COMMAND apt-get source -qq cpp-httplib=${httplib_version}
                  WORKING_DIRECTORY ${work} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(GLOB header ${work}/cpp-httplib-*/httplib.h)
  if(NOT status EQUAL 0 OR NOT header)
    message(FATAL_ERROR "could not fetch the source of cpp-httplib ${httplib_version} "
                        "(scripts/setup --windows enables Debian's source index):\n${output}")
  endif()
  file(COPY ${header} DESTINATION ${MIRAVUE_HTTPLIB_DIR})
  file(REMOVE_RECURSE ${work})
  message(STATUS "cpp-httplib ${httplib_version}: single header from Debian's source package")
endif()

add_library(miravue_httplib INTERFACE)
# A system include: the library's own warnings are not ours to fix.
target_include_directories(miravue_httplib SYSTEM INTERFACE ${MIRAVUE_HTTPLIB_DIR})
target_link_libraries(miravue_httplib INTERFACE ws2_32)
