# The freestanding 16-bit DOS target: clang++ -m16 for a 386 in real mode,
# GNU ld with platform/dos/com.ld to an ELF file; cmake/dos/CMakeLists.txt
# turns that into a flat .COM image with objcopy.
# VBALLS_DOS_CLANGXX and VBALLS_DOS_CXX_INCLUDES come from the driver
# (cmake/dos_build.cmake); without them the usual names are searched.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VBALLS_DOS_CLANGXX VBALLS_DOS_CXX_INCLUDES)

if(NOT VBALLS_DOS_CLANGXX)
  find_program(VBALLS_DOS_CLANGXX NAMES clang++-14 clang++ REQUIRED)
endif()
set(CMAKE_CXX_COMPILER ${VBALLS_DOS_CLANGXX})
find_program(VBALLS_DOS_LD NAMES ld.bfd ld REQUIRED)
find_program(VBALLS_DOS_OBJCOPY NAMES objcopy REQUIRED)
set(CMAKE_OBJCOPY ${VBALLS_DOS_OBJCOPY})
set(CMAKE_LINKER ${VBALLS_DOS_LD})

# The 32-bit libstdc++ headers of g++-multilib give std::array, span,
# string_view and optional; nothing of the library itself is linked.
if(NOT VBALLS_DOS_CXX_INCLUDES)
  file(GLOB versions LIST_DIRECTORIES true /usr/include/c++/[0-9]*)
  list(SORT versions COMPARE NATURAL ORDER DESCENDING)
  list(GET versions 0 cxx_dir)
  get_filename_component(cxx_version ${cxx_dir} NAME)
  set(VBALLS_DOS_CXX_INCLUDES
      ${cxx_dir} /usr/include/x86_64-linux-gnu/c++/${cxx_version}/32)
endif()
set(includes "")
foreach(dir IN LISTS VBALLS_DOS_CXX_INCLUDES)
  string(APPEND includes " -isystem ${dir}")
endforeach()

# C++ for real mode: no exceptions, RTTI, PIC, thread-safe statics or
# static destructors (they would need a runtime), no unwind tables, every
# function and object in a section of its own for the linker to drop.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -nostdlib \
-fno-threadsafe-statics -fno-c++-static-destructors -fno-asynchronous-unwind-tables \
-fno-unwind-tables -fno-stack-protector -ffunction-sections -fdata-sections${includes}")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")

# One command, no shell: the Makefile generators run a link rule's words
# as the arguments of a single program.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> -m elf_i386 -nostdlib --gc-sections --no-undefined --no-warn-rwx-segments <LINK_FLAGS> \
<OBJECTS> <LINK_LIBRARIES> -o <TARGET>")
