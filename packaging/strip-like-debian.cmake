# Run by CPack on its staging folder before the packages are made: strips the
# installed programs' .comment and .note sections (compiler version strings
# that no program reads), as Debian's own packaging (dh_strip) does; CPack's
# own strip keeps them.
find_program(strip_executable strip REQUIRED)
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*/usr/bin/*")
foreach(program IN LISTS programs)
  execute_process(
    COMMAND ${strip_executable} --remove-section=.comment --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
