# The identity every Windows executable carries: a version resource with the
# project's version and the application's icon group, made once from icons/
# at build time by icoutils' icotool.
#   onsetra_windows_identity(TARGET "File description")
find_program(ONSETRA_ICOTOOL icotool REQUIRED)
set(ONSETRA_WINDOWS_ICON ${PROJECT_BINARY_DIR}/windows-identity/onsetra.ico)
set(icon_pngs "")
foreach(size 16 24 32 48 64)
  list(APPEND icon_pngs ${PROJECT_SOURCE_DIR}/icons/onsetra-${size}.png)
endforeach()
# The 256-pixel image stays PNG inside the icon, as Windows expects at that size.
set(icon_large ${PROJECT_SOURCE_DIR}/icons/onsetra-256.png)
add_custom_command(
  OUTPUT ${ONSETRA_WINDOWS_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/windows-identity
  COMMAND ${ONSETRA_ICOTOOL} --create --output=${ONSETRA_WINDOWS_ICON} ${icon_pngs}
          --raw=${icon_large}
  DEPENDS ${icon_pngs} ${icon_large}
  COMMENT "Making the icon group from icons/"
  VERBATIM)
add_custom_target(onsetra_windows_icon DEPENDS ${ONSETRA_WINDOWS_ICON})

function(onsetra_windows_identity target description)
  set(ONSETRA_EXECUTABLE ${target})
  set(ONSETRA_EXECUTABLE_DESCRIPTION ${description})
  set(resource ${PROJECT_BINARY_DIR}/windows-identity/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows-identity.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
  set_source_files_properties(${resource} PROPERTIES OBJECT_DEPENDS ${ONSETRA_WINDOWS_ICON})
  add_dependencies(${target} onsetra_windows_icon)
  # For the test that reads the resource back (tests/windows).
  set_property(TARGET ${target} PROPERTY ONSETRA_FILE_DESCRIPTION "${description}")
endfunction()
