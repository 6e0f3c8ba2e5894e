# pellox_public_headers(<target>)
#
# Makes the headers of the calling folder (its *.h files, not those of its subfolders) reachable
# to <target> and to whatever links it, under their path from the top of the tree
# ("app/shell/Theme.h"), and nothing else. Each target gets a folder of its own in the build tree
# holding links to just those headers, so that a target can include only the headers of itself
# and of what it links: a header of a higher layer is not found, and the upward include fails to
# build.
function(pellox_public_headers target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()
