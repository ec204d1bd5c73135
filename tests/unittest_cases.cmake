# Run by CTest when it reads the test list: one CTest entry per test case of a Python
# test module, so that a case that cannot run on this machine shows as skipped in the
# summary instead of hiding inside a passing module. The including file sets
# module, python, runner (the command before the case id), environment,
# working_directory, labels, fixtures and timeout.

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment} ${python} list_cases.py ${module}
  WORKING_DIRECTORY ${working_directory}
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error RESULT_VARIABLE listing_status)
if(listing_status EQUAL 0)
  string(STRIP "${listing}" listing)
  string(REPLACE "\n" ";" cases "${listing}")
else()
  # The module does not load: one entry for it, which fails with the loader's report.
  set(cases ${module})
endif()

foreach(case IN LISTS cases)
  add_test(${case} ${runner} ${case})
  set_tests_properties(${case} PROPERTIES
    ENVIRONMENT "${environment}"
    WORKING_DIRECTORY ${working_directory}
    TIMEOUT ${timeout}
    SKIP_REGULAR_EXPRESSION "OK \\(skipped=[0-9]+\\)"
    LABELS "${labels}")
  if(fixtures)
    set_tests_properties(${case} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
  endif()
endforeach()
