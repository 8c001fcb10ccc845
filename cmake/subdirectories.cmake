# Adds each folder beside the calling CMakeLists.txt that has a CMakeLists.txt of its own, so a
# new folder of tests, tools or benchmarks needs no line elsewhere. A macro, so that the folders
# are added in the caller's own scope.
macro(miravue_add_subdirectories)
  file(GLOB miravue_subdirectory_entries LIST_DIRECTORIES true CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(miravue_subdirectory ${miravue_subdirectory_entries})
    if(IS_DIRECTORY ${miravue_subdirectory} AND EXISTS ${miravue_subdirectory}/CMakeLists.txt)
      add_subdirectory(${miravue_subdirectory})
    endif()
  endforeach()
endmacro()
