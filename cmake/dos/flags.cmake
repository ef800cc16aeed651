# The freestanding 16-bit DOS target, for the three places that compile for
# it: the DOS programs' toolchain (cmake/dos/toolchain.cmake), the driver
# that builds them beside the POSIX build (cmake/dos_build.cmake) and the
# core's compile check (cmake/dos_check.cmake). Sets
#   VBALLS_DOS_CLANGXX       the compiler: clang++-14, else clang++ on the PATH
#                            (a cache entry: -DVBALLS_DOS_CLANGXX=... names another)
#   VBALLS_DOS_CXX_INCLUDES  the C++ headers: the newest libstdc++ under
#                            /usr/include/c++ whose 32-bit configuration
#                            (g++-multilib) is there, unless given with -D
#   VBALLS_DOS_TARGET_FLAGS  the flags of every compile for the target
#   VBALLS_DOS_MISSING       what of the compiler and headers is missing,
#                            empty when both are there
# and defines vballs_dos_report_missing(), the configure's one message
# about it.

find_program(VBALLS_DOS_CLANGXX NAMES clang++-14 clang++
             DOC "clang++ for the 16-bit DOS target (VBALLS.COM and the core's DOS check)")

# The 32-bit libstdc++ headers of g++-multilib give std::array, span,
# string_view and optional; nothing of the library itself is linked.
if(NOT VBALLS_DOS_CXX_INCLUDES)
  file(GLOB vballs_dos_versions LIST_DIRECTORIES true /usr/include/c++/[0-9]*)
  list(SORT vballs_dos_versions COMPARE NATURAL ORDER DESCENDING)
  foreach(vballs_dos_dir IN LISTS vballs_dos_versions)
    get_filename_component(vballs_dos_version ${vballs_dos_dir} NAME)
    set(vballs_dos_multilib /usr/include/x86_64-linux-gnu/c++/${vballs_dos_version}/32)
    if(EXISTS ${vballs_dos_multilib}/bits/c++config.h)
      set(VBALLS_DOS_CXX_INCLUDES ${vballs_dos_dir} ${vballs_dos_multilib})
      break()
    endif()
  endforeach()
endif()

set(VBALLS_DOS_MISSING "")
if(NOT VBALLS_DOS_CLANGXX)
  list(APPEND VBALLS_DOS_MISSING "clang++ is not found (neither clang++-14 nor clang++)")
elseif(NOT EXISTS "${VBALLS_DOS_CLANGXX}" OR IS_DIRECTORY "${VBALLS_DOS_CLANGXX}")
  list(APPEND VBALLS_DOS_MISSING "clang++ is not found (VBALLS_DOS_CLANGXX is ${VBALLS_DOS_CLANGXX})")
endif()
if(NOT VBALLS_DOS_CXX_INCLUDES)
  list(APPEND VBALLS_DOS_MISSING
       "the 32-bit C++ headers of g++-multilib are not found (no /usr/include/x86_64-linux-gnu/c++/<version>/32 for a /usr/include/c++/<version>)")
else()
  foreach(vballs_dos_dir IN LISTS VBALLS_DOS_CXX_INCLUDES)
    if(NOT IS_DIRECTORY "${vballs_dos_dir}")
      list(APPEND VBALLS_DOS_MISSING "the C++ header directory ${vballs_dos_dir} is not found")
    endif()
  endforeach()
endif()
string(REPLACE ";" ", and " VBALLS_DOS_MISSING "${VBALLS_DOS_MISSING}")

# C++ for real mode: no exceptions, RTTI, PIC, thread-safe statics or
# static destructors (they would need a runtime), no unwind tables, every
# function and object in a section of its own for the linker to drop.
set(VBALLS_DOS_TARGET_FLAGS
    -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -nostdlib
    -fno-threadsafe-statics -fno-c++-static-destructors -fno-asynchronous-unwind-tables
    -fno-unwind-tables -fno-stack-protector -ffunction-sections -fdata-sections)
foreach(vballs_dos_dir IN LISTS VBALLS_DOS_CXX_INCLUDES)
  list(APPEND VBALLS_DOS_TARGET_FLAGS -isystem ${vballs_dos_dir})
endforeach()
# A stage step records its source file's name (__builtin_FILE) for the error
# report's address: named from the tree's top, VBALLS.COM is the same
# wherever the tree lies, and a deep checkout cannot push it over its size.
get_filename_component(vballs_dos_tree ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
list(APPEND VBALLS_DOS_TARGET_FLAGS -fmacro-prefix-map=${vballs_dos_tree}/=)

set(VBALLS_DOS_INSTALL_HINT "tools/install-deps.sh installs clang and g++-multilib")

# Once in a configure, whichever of the driver and the check asks first.
function(vballs_dos_report_missing)
  get_property(reported GLOBAL PROPERTY vballs_dos_missing_reported)
  if(reported OR NOT VBALLS_DOS_MISSING)
    return()
  endif()
  set_property(GLOBAL PROPERTY vballs_dos_missing_reported TRUE)
  message(WARNING
    "The DOS target is not built: ${VBALLS_DOS_MISSING}. Without it there is no VBALLS.COM, "
    "no DOS compile check of launcher/ and host/, and no DOSBox, FreeDOS or browser tests; "
    "the POSIX programs build all the same. ${VBALLS_DOS_INSTALL_HINT} "
    "(or -DVBALLS_DOS=OFF -DVBALLS_DOS_CHECK=OFF leaves the DOS target out without this warning).")
endfunction()
