# Each library shows its users only its own headers, under their room's path
# from src/ ("picture/read/PictureReader.h"): a folder of the build tree holds
# links to just the headers the library lists, and that folder is the
# library's include root. A library sees its own headers and those of the
# libraries it links, so an include across an arrow the layering forbids does
# not compile.
function(vuridev_include_root target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.h$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE absolute)
    # Headers the build generates stay the library's own.
    string(FIND "${absolute}" "${PROJECT_SOURCE_DIR}/src/" at)
    if(NOT at EQUAL 0)
      continue()
    endif()
    cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/src
      OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${absolute} ${root}/${relative} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
