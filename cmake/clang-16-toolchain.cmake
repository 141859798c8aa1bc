# clang 16 on this machine, for the builds that need clang rather than g++:
# the libFuzzer targets (`fuzz` preset) and clang-tidy's compile commands
# (`lint` preset).
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)

# libstdc++ 12 offers <expected> only when __cpp_concepts is 202002L, and clang
# announces that value only from clang 19, although clang 16 already implements
# what <expected> needs (conditionally trivial special members, P0848). Drop
# this once these builds use clang 19 or later.
set(CMAKE_CXX_FLAGS_INIT "-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L")
