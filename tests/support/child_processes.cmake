# The children of tests and benchmarks that go with them however they end
# (child_process.h, exit_cleanup.h): a library of its own, as the
# benchmarks build without the tests too.
if(NOT TARGET vballs_child_processes)
  add_library(vballs_child_processes STATIC
    ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exit_cleanup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_words.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tree_removal.cpp)
  target_include_directories(vballs_child_processes PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(vballs_child_processes PUBLIC Threads::Threads)
endif()
