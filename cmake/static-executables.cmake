# Fully static executables that start on any x86-64 Linux, whatever its C
# library: the C and C++ runtimes and expat come in from Debian's static
# archives, fmt from its headers (cmake/fmt-header-only). -static-libstdc++
# alone is not enough: a build on Debian 12 still asks the system's glibc for
# symbol versions (GLIBC_2.34 and later) that older systems lack.
#
# The programs call no name service (no user, group or host look-ups), the one
# part of a static glibc that would still load shared libraries at run time.
#
# Linked as static PIE, so the hardened build keeps its address-space layout
# randomisation and its read-only relocations (-z relro -z now) in a static
# executable; the compiler flags of the hardening apply unchanged.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# Each program carries its own copy of the runtimes, so only what it calls is
# kept: link-time optimisation across the programs' code and fmt's headers,
# and the linker drops every section nothing reaches. This takes about a fifth
# off the stripped programs, which keeps the bundle and the archive under 2 MB.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)
if(CMAKE_POSITION_INDEPENDENT_CODE)
  # CMake links a position-independent executable with -pie, which would make
  # it ask for the system's loader again; static PIE takes its place.
  set(CMAKE_CXX_LINK_OPTIONS_PIE -fPIE -static-pie)
else()
  add_link_options(-static)
endif()
