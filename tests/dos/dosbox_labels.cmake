# Read by CTest after the DOSBox lane's tests are discovered: their labels,
# a list, which gtest_discover_tests' PROPERTIES would split.
if(vballs_dosbox_test_names)
  set_tests_properties(${vballs_dosbox_test_names} PROPERTIES LABELS "dosbox;artefact")
endif()
