# Builds VBALLS.COM, the native DOS program, beside the POSIX build: an
# external project for the 16-bit target (cmake/dos/) whenever the target's
# compiler and C++ headers (cmake/dos/flags.cmake) are there. Sets
# VBALLS_DOS_COM to the program's path (empty when it is not built, and then
# VBALLS_DOS_SKIPPED says why) and, with the tests, the DOS test programs'
# directory in VBALLS_DOS_TEST_PROGRAMS_DIR.
include(ExternalProject)

option(VBALLS_DOS "Build VBALLS.COM for DOS (needs clang++ and g++-multilib)" ON)
set(VBALLS_DOS_COM "")
set(VBALLS_DOS_TEST_PROGRAMS_DIR "")
set(VBALLS_DOS_SKIPPED "")
if(NOT VBALLS_DOS)
  set(VBALLS_DOS_SKIPPED "VBALLS_DOS is OFF")
  return()
endif()

include(${PROJECT_SOURCE_DIR}/cmake/dos/flags.cmake)
if(VBALLS_DOS_MISSING)
  set(VBALLS_DOS_SKIPPED "${VBALLS_DOS_MISSING}")
  vballs_dos_report_missing()
  return()
endif()

set(dos_binary_dir ${CMAKE_BINARY_DIR}/dos)
set(VBALLS_DOS_COM ${dos_binary_dir}/VBALLS.COM)
set(dos_byproducts ${VBALLS_DOS_COM})
set(dos_test_programs OFF)
if(VBALLS_TESTS)
  set(dos_test_programs ON)
  set(VBALLS_DOS_TEST_PROGRAMS_DIR ${dos_binary_dir}/test-programs)
endif()
string(REPLACE ";" "|" dos_cxx_includes_arg "${VBALLS_DOS_CXX_INCLUDES}")
ExternalProject_Add(vballs_dos
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/dos
  BINARY_DIR ${dos_binary_dir}
  LIST_SEPARATOR |
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/dos/toolchain.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DVBALLS_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DVBALLS_DOS_CLANGXX=${VBALLS_DOS_CLANGXX}
    -DVBALLS_DOS_CXX_INCLUDES=${dos_cxx_includes_arg}
    -DVBALLS_DOS_TEST_PROGRAMS=${dos_test_programs}
    -DVBALLS_WERROR=${VBALLS_WERROR}
  # The inner build tracks its own sources; a few jobs suffice for it.
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 4
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${dos_byproducts})
