# pellox_public_headers(<target> [HEADERS <names...>])
#
# Makes the headers of the calling folder (its *.h files, not those of its subfolders; or only the
# named ones, for a folder that builds more than one target) reachable to <target> and to whatever
# links it, under their path from the top of the tree ("app/shell/Theme.h"), and nothing else.
# Each target gets a folder of its own in the build tree holding links to just those headers, so
# that a target can include only the headers of itself and of what it links: a header of a higher
# layer is not found, and the upward include fails to build.
function(pellox_public_headers target)
  cmake_parse_arguments(P "" "" "HEADERS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  if(P_HEADERS)
    list(TRANSFORM P_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE headers)
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${headers})
    if(NOT EXISTS ${header})
      message(FATAL_ERROR "pellox_public_headers(${target}): no header ${header}")
    endif()
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  endif()
endfunction()
