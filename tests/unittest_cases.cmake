# Read by CTest when it starts: one CTest entry per test case of a Python test module,
# so that a case that cannot run on this machine shows as skipped in the summary
# instead of hiding inside a passing module. The build lists the cases (list_cases.py);
# the including file sets module, list_file, runner (the command before the case id),
# environment, working_directory, labels, fixtures and timeout.

if(EXISTS ${list_file})
  file(STRINGS ${list_file} cases)
else()
  # Not built yet: one entry for the module, which runs all of its cases.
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
