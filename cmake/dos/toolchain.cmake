# The freestanding 16-bit DOS target: clang++ -m16 for a 386 in real mode,
# GNU ld with platform/dos/com.ld to an ELF file; cmake/dos/CMakeLists.txt
# turns that into a flat .COM image with objcopy. The compiler, its flags and
# the C++ headers are cmake/dos/flags.cmake's; the driver
# (cmake/dos_build.cmake) hands down the compiler and headers it found.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VBALLS_DOS_CLANGXX VBALLS_DOS_CXX_INCLUDES)

include(${CMAKE_CURRENT_LIST_DIR}/flags.cmake)
if(VBALLS_DOS_MISSING)
  message(FATAL_ERROR "The DOS target cannot be built: ${VBALLS_DOS_MISSING}. "
                      "${VBALLS_DOS_INSTALL_HINT}.")
endif()
set(CMAKE_CXX_COMPILER ${VBALLS_DOS_CLANGXX})
find_program(VBALLS_DOS_LD NAMES ld.bfd ld REQUIRED)
find_program(VBALLS_DOS_OBJCOPY NAMES objcopy REQUIRED)
set(CMAKE_OBJCOPY ${VBALLS_DOS_OBJCOPY})
set(CMAKE_LINKER ${VBALLS_DOS_LD})

list(JOIN VBALLS_DOS_TARGET_FLAGS " " CMAKE_CXX_FLAGS_INIT)
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")

# One command, no shell: the Makefile generators run a link rule's words
# as the arguments of a single program.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> -m elf_i386 -nostdlib --gc-sections --no-undefined --no-warn-rwx-segments <LINK_FLAGS> \
<OBJECTS> <LINK_LIBRARIES> -o <TARGET>")
