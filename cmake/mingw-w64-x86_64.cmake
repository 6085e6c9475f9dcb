# Cross compiling for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
# The -posix compilers are named: their thread model has std::thread and std::mutex, and the
# unsuffixed names may point to the -win32 variant, which lacks them. Everything is linked
# statically, so that sjgrep.exe imports only KERNEL32 and msvcrt. The test programs run
# through wine (gtest_discover_tests and ctest use the emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SJGREP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SJGREP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SJGREP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SJGREP_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SJGREP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# wine-run.sh starts each program again when wine could not start it at all.
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
