# Run by CTest as it starts (see quillomar_discover_tests in tests/CMakeLists.txt), whenever the
# test program is newer than the entries written for it: asks the program for its tests and writes
# the CTest entries into GROUPS_FILE.
#
# Expects: PROGRAM, WORKING_DIRECTORY, GROUPS_FILE, LABELS (a list, may be empty), SUPPORT (the
# folder of the scripts below), GROUPING: SUITE (the tests of a suite share a process) or PROGRAM
# (all of them share one), and SEPARATE: the suites whose tests each have a process of their own,
# "*" for all of them.
#
# Each test is an entry named as GoogleTest names it (Suite.Test, Prefix/Suite.Test/Case), which
# passes, fails or is skipped as the test did. A group of tests that share a process adds two:
#   <program>:<suite>       runs the group (run_test_group.sh), its output into a log; always passes
#   <program>:<suite>:exit  fails if the program's exit status was not 0 (test_group_exit.sh)
# (<program> and <program>:exit where the program is one group), and each test's entry prints the
# test's part of that log (test_result.awk). CTest runs the first before and the second after the
# tests' entries, also when only some of them are asked for. The suites of one test share a group,
# <program>:SuitesOfOneTest. A group of one test is a single entry that runs the program, as does a
# test that has a process of its own.

# CTest reads this with no policies set.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Could not list the tests of ${PROGRAM} (${status}):\n${listing}${errors}")
endif()

# One line a suite ("Suite." or "Prefix/Suite.", maybe followed by "  # TypeParam = ..."), then one
# a test, indented by two spaces (maybe followed by "  # GetParam() = ..."). The comments are
# dropped: only names are kept, and no name holds a bracket or a semicolon.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("tests_of_${suite}")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$" AND DEFINED suite)
    list(APPEND "tests_of_${suite}" "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

get_filename_component(program_name "${PROGRAM}" NAME)
set(script "")

function(is_disabled test result)
  if(test MATCHES "(^|/)DISABLED_|\\.DISABLED_")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Appends the properties every entry has, and DISABLED for a disabled test, to the script.
function(add_properties name disabled)
  string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES\n"
    "  WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] LABELS [==[${LABELS}]==])\n")
  if(disabled)
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
  set(script "${script}" PARENT_SCOPE)
endfunction()

# A test run in a process of its own, disabled ones included so that each entry runs its test:
# CTest is told which are disabled instead.
function(add_single test)
  is_disabled("${test}" disabled)
  string(APPEND script "add_test([==[${test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${test}]==]"
    " --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([==[${test}]==] PROPERTIES SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
  add_properties("${test}" ${disabled})
  set(script "${script}" PARENT_SCOPE)
endfunction()

# The tests TESTS, run together in one process with the given GoogleTest filter.
function(add_group group filter tests)
  list(LENGTH tests count)
  if(count EQUAL 0)
    return()
  elseif(count EQUAL 1)
    add_single("${tests}")
    set(script "${script}" PARENT_SCOPE)
    return()
  endif()
  set(enabled 0)
  foreach(test IN LISTS tests)
    is_disabled("${test}" disabled)
    if(NOT disabled)
      math(EXPR enabled "${enabled} + 1")
    endif()
  endforeach()
  if(group STREQUAL "")
    set(log "${WORKING_DIRECTORY}/test-logs/${program_name}/all.log")
    set(run "${program_name}")
  else()
    string(REPLACE "/" "_" log_name "${group}")
    set(log "${WORKING_DIRECTORY}/test-logs/${program_name}/${log_name}.log")
    set(run "${program_name}:${group}")
  endif()
  set(exit "${run}:exit")
  if(enabled GREATER 0)
    string(APPEND script
      "add_test([==[${run}]==] sh [==[${SUPPORT}/run_test_group.sh]==] [==[${log}]==] [==[${PROGRAM}]==]"
      " ${filter})\n"
      "set_tests_properties([==[${run}]==] PROPERTIES FIXTURES_SETUP [==[${run}]==] COST ${enabled})\n"
      "add_test([==[${exit}]==] sh [==[${SUPPORT}/test_group_exit.sh]==] [==[${log}]==])\n"
      "set_tests_properties([==[${exit}]==] PROPERTIES FIXTURES_CLEANUP [==[${run}]==])\n")
    add_properties("${run}" FALSE)
    add_properties("${exit}" FALSE)
  endif()
  foreach(test IN LISTS tests)
    is_disabled("${test}" disabled)
    string(APPEND script
      "add_test([==[${test}]==] awk -v [==[test=${test}]==] -f [==[${SUPPORT}/test_result.awk]==] [==[${log}]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES FIXTURES_REQUIRED [==[${run}]==] SKIP_RETURN_CODE 77)\n")
    add_properties("${test}" ${disabled})
  endforeach()
  set(script "${script}" PARENT_SCOPE)
endfunction()

set(shared)
foreach(suite IN LISTS suites)
  if(SEPARATE STREQUAL "*" OR suite IN_LIST SEPARATE)
    foreach(test IN LISTS "tests_of_${suite}")
      add_single("${test}")
    endforeach()
  else()
    list(APPEND shared "${suite}")
  endif()
endforeach()

if(GROUPING STREQUAL "PROGRAM")
  set(all)
  set(filter)
  foreach(suite IN LISTS shared)
    list(APPEND all ${tests_of_${suite}})
    list(APPEND filter "${suite}.*")
  endforeach()
  list(JOIN filter ":" filter)
  add_group("" "[==[--gtest_filter=${filter}]==]" "${all}")
else()
  # The suites of one test share a group, as a process for each would cost more than its test.
  set(lone)
  foreach(suite IN LISTS shared)
    list(LENGTH "tests_of_${suite}" count)
    if(count EQUAL 1)
      list(APPEND lone ${tests_of_${suite}})
    else()
      add_group("${suite}" "[==[--gtest_filter=${suite}.*]==]" "${tests_of_${suite}}")
    endif()
  endforeach()
  list(JOIN lone ":" filter)
  add_group("SuitesOfOneTest" "[==[--gtest_filter=${filter}]==]" "${lone}")
endif()

file(WRITE "${GROUPS_FILE}" "${script}")
cmake_policy(POP)
