# Installs a build into a fresh prefix and checks what lands there: the program, which runs and
# prints its help, and the manual page, a copy of the one in the source tree.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=bin -DMANDIR=share/man -DPAGE=doc/sjgrep.1
#         [-DPROGRAM=sjgrep.exe] [-DEMULATOR=wine...] -P install_test.cmake
# PROGRAM is the program's file name (sjgrep unless given); EMULATOR, a command list, runs it
# (for a cross build).
cmake_minimum_required(VERSION 3.16)

foreach(name BUILD_DIR PREFIX BINDIR MANDIR PAGE)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "${name} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ended with ${status}:\n${out}${err}")
endif()

if(NOT PROGRAM)
  set(PROGRAM sjgrep)
endif()
set(program ${PREFIX}/${BINDIR}/${PROGRAM})
set(page ${PREFIX}/${MANDIR}/man1/sjgrep.1)
foreach(file ${program} ${page})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}\n${out}")
  endif()
endforeach()

file(READ ${page} installed_page)
file(READ ${PAGE} source_page)
if(NOT installed_page STREQUAL source_page)
  message(FATAL_ERROR "the installed manual page differs from ${PAGE}")
endif()

execute_process(COMMAND ${EMULATOR} ${program} -? RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed ${PROGRAM} -? ended with ${status}:\n${out}${err}")
endif()
if(NOT out MATCHES "^Usage: sjgrep ")
  message(FATAL_ERROR "the installed ${PROGRAM} -? printed:\n${out}")
endif()

file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed ${BINDIR}/${PROGRAM} and ${MANDIR}/man1/sjgrep.1; sjgrep -? runs")
