# Compiles every file of launcher/ and host/ for the freestanding 16-bit DOS
# target, so that a heap type, an exception or a platform header in the core
# fails the build. Objects are not linked: this is the compile check only.
find_program(VBALLS_CLANGXX NAMES clang++-14 clang++)
if(NOT VBALLS_CLANGXX)
  message(FATAL_ERROR "clang++ is needed for the DOS compile check (VBALLS_DOS_CHECK=OFF skips it)")
endif()
set(VBALLS_DOS_FLAGS
    -std=c++20 -Os -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib
    -fno-pic -fno-threadsafe-statics -fno-c++-static-destructors
    -fno-asynchronous-unwind-tables -fno-stack-protector -Wall -Wextra ${VBALLS_WERROR_FLAG}
    -I${PROJECT_SOURCE_DIR})
file(GLOB VBALLS_DOS_CXX_VERSIONS LIST_DIRECTORIES true /usr/include/c++/[0-9]*)
list(SORT VBALLS_DOS_CXX_VERSIONS COMPARE NATURAL ORDER DESCENDING)
list(GET VBALLS_DOS_CXX_VERSIONS 0 VBALLS_DOS_CXX_DIR)
get_filename_component(VBALLS_DOS_CXX_VERSION ${VBALLS_DOS_CXX_DIR} NAME)
set(VBALLS_DOS_MULTILIB /usr/include/x86_64-linux-gnu/c++/${VBALLS_DOS_CXX_VERSION}/32)
if(NOT EXISTS ${VBALLS_DOS_MULTILIB})
  message(FATAL_ERROR "The DOS compile check needs g++-multilib (apt-get install g++-multilib)")
endif()
list(APPEND VBALLS_DOS_FLAGS -isystem ${VBALLS_DOS_CXX_DIR} -isystem ${VBALLS_DOS_MULTILIB})

set(VBALLS_DOS_OBJECTS)
foreach(src IN LISTS VBALLS_HOST_SOURCES VBALLS_LAUNCHER_SOURCES)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
  set(obj ${CMAKE_BINARY_DIR}/dos-check/${rel}.o)
  get_filename_component(objdir ${obj} DIRECTORY)
  add_custom_command(
    OUTPUT ${obj}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
    COMMAND ${VBALLS_CLANGXX} ${VBALLS_DOS_FLAGS} -c ${src} -o ${obj}
    DEPENDS ${src}
    IMPLICIT_DEPENDS CXX ${src}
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
