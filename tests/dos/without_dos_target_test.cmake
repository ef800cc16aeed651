cmake_minimum_required(VERSION 3.25)
# The project configured where the DOS target cannot be built: clang++
# missing, then g++-multilib's 32-bit headers missing. Each time the
# configure succeeds, says so once, naming what is missing and how to
# install it, and keeps the POSIX programs while VBALLS.COM, the core's DOS
# check, vballs.wasm and the lanes that run them are left out, those lanes'
# tests skipped with the reason. Configure only, in a scratch directory.
# Run as: cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DGENERATOR=... -DCXX_COMPILER=... -P
set(message_start "The DOS target is not built: ")

function(fail what)
  message(FATAL_ERROR "${what}\n--- the configure's output:\n${output}")
endfunction()

# configure(EXPECTED_MISSING ARGS...): configures the scratch directory with
# ARGS and checks the outcome above; EXPECTED_MISSING is a regular
# expression for what the message must name as missing.
function(configure expected_missing)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH_DIR} -G ${GENERATOR}
            -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DVBALLS_TESTS=ON -DVBALLS_BENCH=OFF
            -DVBALLS_DOS=ON -DVBALLS_DOS_CHECK=ON ${ARGN}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE rc)
  set(output "${output}" PARENT_SCOPE)
  if(NOT rc EQUAL 0)
    fail("The configure failed (${rc}) for ${ARGN}")
  endif()

  # CMake wraps a warning's lines; the message is read with them joined.
  string(REGEX REPLACE "\n  " " " joined "${output}")
  string(REGEX MATCHALL "${message_start}" starts "${joined}")
  list(LENGTH starts count)
  if(NOT count EQUAL 1)
    fail("The DOS target's message is given ${count} times, not once, for ${ARGN}")
  endif()
  string(REGEX MATCH "${message_start}[^\n]*" text "${joined}")
  if(NOT text MATCHES "${expected_missing}")
    fail("The message does not say that ${expected_missing}: ${text}")
  endif()
  if(NOT text MATCHES "tools/install-deps\\.sh installs clang and g\\+\\+-multilib")
    fail("The message does not say how to install what is missing: ${text}")
  endif()

  file(STRINGS ${SCRATCH_DIR}/CMakeFiles/TargetDirectories.txt target_dirs)
  foreach(target vballs vballs-shell)
    if(NOT target_dirs MATCHES "/${target}\\.dir(;|$)")
      fail("The POSIX program ${target} is not in the build")
    endif()
  endforeach()
  foreach(target vballs_dos dos_check)
    if(target_dirs MATCHES "/${target}\\.dir(;|$)")
      fail("The build still has the DOS target's ${target}")
    endif()
  endforeach()

  # The lanes that need VBALLS.COM: each present only as a test that skips
  # and says why.
  execute_process(
    COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${SCRATCH_DIR} -L "^(dosbox|freedos|web)$" -V
    OUTPUT_VARIABLE lanes ERROR_VARIABLE lanes RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("The VBALLS.COM lanes do not pass as skipped (${rc}):\n${lanes}")
  endif()
  foreach(test vballs_dosbox_tests_not_built vballs_freedos_tests_not_built vballs_web_not_built
          vballs_wasm_not_built)
    if(NOT lanes MATCHES "${test} [.]*[*]+Skipped")
      fail("${test} is not skipped:\n${lanes}")
    endif()
  endforeach()
  if(NOT lanes MATCHES "VBALLS\\.COM is not built here \\([^\n]*${expected_missing}")
    fail("The DOSBox and FreeDOS lanes do not give the reason:\n${lanes}")
  endif()
  if(NOT lanes MATCHES " 0 tests failed out of 4\n")
    fail("The VBALLS.COM lanes hold more than their four skipped tests:\n${lanes}")
  endif()
endfunction()

file(REMOVE_RECURSE ${SCRATCH_DIR})
configure("clang\\+\\+ is not found \\(VBALLS_DOS_CLANGXX is /nonexistent/clang\\+\\+\\)"
          -DVBALLS_DOS_CLANGXX=/nonexistent/clang++)
# The same directory again, the compiler searched for as usual, the headers
# named where there are none.
configure("the C\\+\\+ header directory /nonexistent/c\\+\\+ is not found"
          -UVBALLS_DOS_CLANGXX -DVBALLS_DOS_CXX_INCLUDES=/nonexistent/c++)
file(REMOVE_RECURSE ${SCRATCH_DIR})
