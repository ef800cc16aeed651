# The page's own edition of vballs: launcher/ and host/ on platform/web/,
# compiled by clang++ for the freestanding wasm32 target, linked by wasm-ld
# and made able to suspend by binaryen's wasm-opt --asyncify (the imports
# that wait are listed below). Sets VBALLS_WASM_MODULE to the module's path
# (empty when it is not built, and then VBALLS_WASM_SKIPPED says why).
#
# The C++ headers are the 32-bit libstdc++ ones that the DOS target uses
# (cmake/dos/flags.cmake): std::array, span, string_view and optional, and
# nothing of the library linked. The wasm32 target has no system headers of
# its own, so glibc's are searched last, for the few that libstdc++'s
# configuration includes.
option(VBALLS_WASM "Build the page's module vballs.wasm (needs clang++, wasm-ld and wasm-opt)" ON)
set(VBALLS_WASM_MODULE "")
set(VBALLS_WASM_SKIPPED "")
if(NOT VBALLS_WASM)
  set(VBALLS_WASM_SKIPPED "VBALLS_WASM is OFF")
  return()
endif()

include(${PROJECT_SOURCE_DIR}/cmake/dos/flags.cmake)
find_program(VBALLS_WASM_LD NAMES wasm-ld-14 wasm-ld DOC "wasm-ld (lld) for vballs.wasm")
find_program(VBALLS_WASM_OPT NAMES wasm-opt DOC "binaryen's wasm-opt, for Asyncify")
set(missing "")
if(VBALLS_DOS_MISSING)
  list(APPEND missing "${VBALLS_DOS_MISSING}")
endif()
if(NOT VBALLS_WASM_LD)
  list(APPEND missing "wasm-ld is not found (package lld)")
endif()
if(NOT VBALLS_WASM_OPT)
  list(APPEND missing "wasm-opt is not found (package binaryen)")
endif()
if(missing)
  string(REPLACE ";" ", and " VBALLS_WASM_SKIPPED "${missing}")
  if(VBALLS_DOS_MISSING)
    # The DOS target's own warning has named what is missing.
    message(STATUS "The page's module vballs.wasm is not built: ${VBALLS_WASM_SKIPPED}")
  else()
    message(WARNING "The page's module vballs.wasm is not built: ${VBALLS_WASM_SKIPPED}. "
                    "tools/install-deps.sh installs lld and binaryen "
                    "(or -DVBALLS_WASM=OFF leaves it out without this warning).")
  endif()
  return()
endif()

# As for DOS: no exceptions, RTTI, thread-safe statics or static
# destructors (they would need a runtime); every function in a section of
# its own for the linker to drop.
set(wasm_flags --target=wasm32 -std=c++20 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib
    -fno-threadsafe-statics -fno-c++-static-destructors -ffunction-sections -fdata-sections
    -Wall -Wextra ${VBALLS_WERROR_FLAG} -I${PROJECT_SOURCE_DIR})
foreach(dir IN LISTS VBALLS_DOS_CXX_INCLUDES)
  list(APPEND wasm_flags -isystem ${dir})
endforeach()
list(APPEND wasm_flags -idirafter /usr/include/x86_64-linux-gnu -idirafter /usr/include
     -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

file(GLOB wasm_platform_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/web/*.cpp)
# The PC's key table and code page, kept by the POSIX platform and
# freestanding, serve the page too.
set(wasm_sources ${VBALLS_HOST_SOURCES} ${VBALLS_LAUNCHER_SOURCES}
    ${PROJECT_SOURCE_DIR}/launcher/main.cpp ${wasm_platform_sources}
    ${PROJECT_SOURCE_DIR}/platform/posix/terminal/pc_keys.cpp ${PROJECT_SOURCE_DIR}/platform/posix/terminal/cp437.cpp)

set(wasm_dir ${CMAKE_BINARY_DIR}/web-module)
set(wasm_objects)
foreach(src IN LISTS wasm_sources)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
  set(obj ${wasm_dir}/objects/${rel}.o)
  get_filename_component(objdir ${obj} DIRECTORY)
  add_custom_command(
    OUTPUT ${obj}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
    COMMAND ${VBALLS_DOS_CLANGXX} ${wasm_flags} -MD -MF ${obj}.d -c ${src} -o ${obj}
    DEPENDS ${src}
    DEPFILE ${obj}.d
    COMMENT "wasm32: ${rel}"
    VERBATIM)
  list(APPEND wasm_objects ${obj})
endforeach()

# No import but those platform/web/imports.h declares: wasm-ld refuses any
# other undefined symbol.
set(VBALLS_WASM_MODULE ${wasm_dir}/vballs.wasm)
add_custom_command(
  OUTPUT ${VBALLS_WASM_MODULE}
  COMMAND ${VBALLS_WASM_LD} --no-entry --gc-sections -z stack-size=65536 -o ${wasm_dir}/vballs.raw.wasm
          ${wasm_objects}
  COMMAND ${VBALLS_WASM_OPT} -Os --asyncify --pass-arg=asyncify-imports@clock.wait,interpreter.run
          ${wasm_dir}/vballs.raw.wasm -o ${VBALLS_WASM_MODULE}
  DEPENDS ${wasm_objects}
  COMMENT "Linking the page's module vballs.wasm"
  VERBATIM)
add_custom_target(vballs_wasm ALL DEPENDS ${VBALLS_WASM_MODULE})
