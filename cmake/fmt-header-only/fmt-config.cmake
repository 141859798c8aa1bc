# Debian's fmt headers, compiled into each program (FMT_HEADER_ONLY): libfmt-dev
# ships fmt as a shared library only, which a fully static executable cannot
# take. The static preset points fmt_DIR here; the Windows build does the same
# with its own copy of the headers (scripts/windows/build-deps.sh).
if(NOT TARGET fmt::fmt)
  find_path(ONSETRA_FMT_INCLUDE_DIR fmt/format-inl.h REQUIRED)
  add_library(fmt::fmt INTERFACE IMPORTED)
  set_target_properties(fmt::fmt PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${ONSETRA_FMT_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS "FMT_HEADER_ONLY=1")
endif()
set(fmt_FOUND TRUE)
