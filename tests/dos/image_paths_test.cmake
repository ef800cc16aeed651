# VBALLS.COM holds no path of the tree it was built in: the source file
# names its steps record start at the tree's top, so the image is the same
# wherever the tree lies. cmake -DIMAGE=... -DTREE=... -P image_paths_test.cmake
file(STRINGS ${IMAGE} texts)
foreach(text IN LISTS texts)
  string(FIND "${text}" "${TREE}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${IMAGE} holds the tree's path ${TREE}: \"${text}\"")
  endif()
endforeach()
string(FIND "${texts}" "launcher/" named)
if(named EQUAL -1)
  message(FATAL_ERROR "${IMAGE} names no launcher/ source file: no step's place recorded?")
endif()
