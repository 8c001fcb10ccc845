# The licence notices of everything a build ships (data/licenses/make_notices.py): the Debian
# package's copyright file, and the file beside the Windows programs that the installer also
# shows. The page's npm packages are read once the service is built, which installs them.
#
#   miravue_add_notices(OUTPUT file [WINDOWS_RUNTIME mingw-copyright-file])
function(miravue_add_notices)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;WINDOWS_RUNTIME" "")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The host's header: a cross build compiles the same one.
  find_file(MIRAVUE_JSON_HEADER nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(windows_arguments)
  if(arg_WINDOWS_RUNTIME)
    set(windows_arguments --windows-runtime ${arg_WINDOWS_RUNTIME})
  endif()
  set(script ${PROJECT_SOURCE_DIR}/data/licenses/make_notices.py)
  add_custom_command(
    OUTPUT ${arg_OUTPUT}
    COMMAND ${Python3_EXECUTABLE} ${script} --out ${arg_OUTPUT} --maintainer ${MIRAVUE_MAINTAINER}
            --license ${PROJECT_SOURCE_DIR}/LICENSE
            --httplib ${PROJECT_SOURCE_DIR}/third_party/cpp-httplib
            --json-header ${MIRAVUE_JSON_HEADER} --npm-dir ${MIRAVUE_PAGE_NPM_DIR}
            ${windows_arguments}
    DEPENDS ${script} ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/third_party/cpp-httplib/LICENSE
            ${PROJECT_SOURCE_DIR}/service/pages/page/package-lock.json miravue-player-service
    COMMENT "Writing the licence notices"
    VERBATIM)
endfunction()
