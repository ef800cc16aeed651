# Builds VBALLS.COM, the native DOS program, beside the POSIX build: an
# external project for the 16-bit target (cmake/dos/) whenever clang++ and
# the 32-bit C++ headers of g++-multilib are there. Sets VBALLS_DOS_COM to
# the program's path (empty when it is not built) and, with the tests, the
# DOS test programs' directory in VBALLS_DOS_TEST_PROGRAMS_DIR.
include(ExternalProject)

option(VBALLS_DOS "Build VBALLS.COM for DOS (needs clang++ and g++-multilib)" ON)
set(VBALLS_DOS_COM "")
set(VBALLS_DOS_TEST_PROGRAMS_DIR "")
if(NOT VBALLS_DOS)
  return()
endif()

find_program(VBALLS_DOS_CLANGXX NAMES clang++-14 clang++)
file(GLOB dos_cxx_versions LIST_DIRECTORIES true /usr/include/c++/[0-9]*)
list(SORT dos_cxx_versions COMPARE NATURAL ORDER DESCENDING)
set(dos_cxx_includes "")
foreach(dir IN LISTS dos_cxx_versions)
  get_filename_component(version ${dir} NAME)
  set(multilib /usr/include/x86_64-linux-gnu/c++/${version}/32)
  if(EXISTS ${multilib}/bits/c++config.h)
    set(dos_cxx_includes "${dir};${multilib}")
    break()
  endif()
endforeach()
if(NOT VBALLS_DOS_CLANGXX OR NOT dos_cxx_includes)
  message(STATUS "VBALLS.COM is not built: it needs clang++ and g++-multilib "
                 "(tools/install-deps.sh installs them)")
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
string(REPLACE ";" "|" dos_cxx_includes_arg "${dos_cxx_includes}")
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
