# Debian's hardening build flags, as dpkg-buildflags gives them with every hardening feature on
# (stack protector, format checks, _FORTIFY_SOURCE, full RELRO with immediate binding), for the
# builds that are shipped: the release build, and the one scripts/build.sh makes, which the
# Debian packages are made from (-DPELLOX_HARDENING=ON). The flags that are the build type's
# business (-g, -O2) and the prefix map tied to the folder cmake runs in are left out. Only
# optimised builds get them: _FORTIFY_SOURCE needs optimisation.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(pellox_hardening_default ON)
else()
  set(pellox_hardening_default OFF)
endif()
option(PELLOX_HARDENING "Build with Debian's hardening flags (dpkg-buildflags) when optimising"
  ${pellox_hardening_default})
if(PELLOX_HARDENING AND NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  message(WARNING "PELLOX_HARDENING needs an optimised build type; ${CMAKE_BUILD_TYPE} gets none")
endif()
if(PELLOX_HARDENING AND NOT PELLOX_FUZZ
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  find_program(PELLOX_DPKG_BUILDFLAGS dpkg-buildflags)
  if(PELLOX_DPKG_BUILDFLAGS)
    set(pellox_hardening)
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
          ${PELLOX_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^(-g[0-9]*|-O[0-9sgz]?|-f(file|debug|macro)-prefix-map=.*)$")
      set(pellox_hardening_${kind} ${flags})
      list(APPEND pellox_hardening ${flags})
    endforeach()
    add_compile_options(${pellox_hardening_CPPFLAGS}
      "$<$<COMPILE_LANGUAGE:C>:${pellox_hardening_CFLAGS}>"
      "$<$<COMPILE_LANGUAGE:CXX>:${pellox_hardening_CXXFLAGS}>")
    add_link_options(${pellox_hardening_LDFLAGS})
    list(REMOVE_DUPLICATES pellox_hardening)
    message(STATUS "Hardening flags: ${pellox_hardening}")
  else()
    message(STATUS "Hardening flags: none (no dpkg-buildflags)")
  endif()
endif()
