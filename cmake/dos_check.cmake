# Compiles every file of launcher/ and host/ for the freestanding 16-bit DOS
# target, so that a heap type, an exception or a platform header in the core
# fails the build. Objects are not linked: this is the compile check only.
# The target's compiler, flags and headers are those of VBALLS.COM
# (cmake/dos/flags.cmake); without them the check is left out, with the
# configure's one message about the DOS target.
include(${PROJECT_SOURCE_DIR}/cmake/dos/flags.cmake)
if(VBALLS_DOS_MISSING)
  vballs_dos_report_missing()
  return()
endif()
set(VBALLS_DOS_CHECK_FLAGS -std=c++20 -Os ${VBALLS_DOS_TARGET_FLAGS} -Wall -Wextra
    ${VBALLS_WERROR_FLAG} -I${PROJECT_SOURCE_DIR})

set(VBALLS_DOS_OBJECTS)
foreach(src IN LISTS VBALLS_HOST_SOURCES VBALLS_LAUNCHER_SOURCES)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
  set(obj ${CMAKE_BINARY_DIR}/dos-check/${rel}.o)
  get_filename_component(objdir ${obj} DIRECTORY)
  add_custom_command(
    OUTPUT ${obj}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
    COMMAND ${VBALLS_DOS_CLANGXX} ${VBALLS_DOS_CHECK_FLAGS} -MD -MF ${obj}.d -c ${src} -o ${obj}
    DEPENDS ${src}
    # The compiler's own list of the headers, which both generators read
    # (Ninja ignores IMPLICIT_DEPENDS, so a changed header left old objects).
    DEPFILE ${obj}.d
    COMMENT "DOS target: ${rel}"
    VERBATIM)
  list(APPEND VBALLS_DOS_OBJECTS ${obj})
endforeach()
find_program(VBALLS_NM NAMES nm REQUIRED)
set(VBALLS_DOS_STAMP ${CMAKE_BINARY_DIR}/dos-check/symbols.stamp)
add_custom_command(
  OUTPUT ${VBALLS_DOS_STAMP}
  COMMAND ${CMAKE_COMMAND} -DNM=${VBALLS_NM} "-DOBJECTS=${VBALLS_DOS_OBJECTS}"
          -P ${PROJECT_SOURCE_DIR}/cmake/dos_symbols.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${VBALLS_DOS_STAMP}
  DEPENDS ${VBALLS_DOS_OBJECTS} ${PROJECT_SOURCE_DIR}/cmake/dos_symbols.cmake
  COMMENT "DOS target: checking what the core needs from outside"
  VERBATIM)
add_custom_target(dos_check ALL DEPENDS ${VBALLS_DOS_STAMP})
