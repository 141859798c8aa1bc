# Hardens the build as Debian hardens its packages: the compiler and linker
# flags dpkg-buildflags gives for DEB_BUILD_MAINT_OPTIONS=hardening=+all
# (fortify, stack protector, format checks, relro and bind-now), taken from
# dpkg-buildflags itself so they follow the machine's dpkg. Only what the
# hardening features add is kept, the difference between hardening=+all and
# hardening=-all: optimisation and debug information stay the build type's.
# PIE is the compiler's default on Debian (dpkg-buildflags adds nothing for
# it); the build asks for it all the same, so it holds on any compiler.
# _FORTIFY_SOURCE needs optimisation: the presets that set ONSETRA_HARDEN
# build with -O2.
find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags REQUIRED)

function(onsetra_hardening_flags kind result)
  foreach(setting all_on all_off)
    if(setting STREQUAL all_on)
      set(options hardening=+all)
    else()
      set(options hardening=-all)
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${options}
              ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(${setting} UNIX_COMMAND "${flags}")
  endforeach()
  if(all_off)
    list(REMOVE_ITEM all_on ${all_off})
  endif()
  set(${result} ${all_on} PARENT_SCOPE)
endfunction()

onsetra_hardening_flags(CPPFLAGS hardening_cppflags)
onsetra_hardening_flags(CXXFLAGS hardening_cxxflags)
onsetra_hardening_flags(LDFLAGS hardening_ldflags)
add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
add_link_options(${hardening_ldflags})
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
list(JOIN hardening_cppflags " " shown_cppflags)
list(JOIN hardening_cxxflags " " shown_cxxflags)
list(JOIN hardening_ldflags " " shown_ldflags)
message(STATUS "Hardened as Debian builds: ${shown_cppflags} ${shown_cxxflags} ${shown_ldflags}, PIE")
