# Release builds take Debian's hardening flags, the ones dpkg-buildflags gives a package build:
# _FORTIFY_SOURCE, the strong stack protector, format checks, a read-only relocation table and,
# unless TEVLORA_BIND_NOW is off, immediate binding. They apply to every target: the program, the
# manifest transfer module, Weft, the benchmarks. Only the hardening is taken; the optimization
# and debug options stay CMake's, and no flag names a source folder, so that equal sources give
# equal objects in every checkout.
option(TEVLORA_BIND_NOW "Release builds resolve every symbol at start (-z now)" ON)

string(TOLOWER "${CMAKE_BUILD_TYPE}" hardening_build_type)
if(NOT hardening_build_type STREQUAL "release")
  return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "A Release build takes its hardening flags from dpkg-buildflags: "
    "install dpkg-dev (scripts/bootstrap does).")
endif()

set(hardening_features "hardening=+all")
if(NOT TEVLORA_BIND_NOW)
  string(APPEND hardening_features ",-bindnow")
endif()

function(debian_build_flags variable name)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
      "DEB_BUILD_MAINT_OPTIONS=${hardening_features} reproducible=-fixfilepath,-fixdebugpath"
      "DEB_${name}_MAINT_STRIP=-g -O2"
      ${DPKG_BUILDFLAGS} --get ${name}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${variable} ${flags} PARENT_SCOPE)
endfunction()

# dpkg-buildflags gives C and C++ the same hardening options; the C++ ones serve both languages.
debian_build_flags(hardening_cppflags CPPFLAGS)
debian_build_flags(hardening_cxxflags CXXFLAGS)
debian_build_flags(hardening_ldflags LDFLAGS)

add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
add_link_options(${hardening_ldflags})
message(STATUS "Hardening: ${hardening_cppflags} ${hardening_cxxflags} ${hardening_ldflags}")
