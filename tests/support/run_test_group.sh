#!/bin/sh
# run_test_group.sh <log> <program> <argument>...: runs some tests of a GoogleTest program in one
# process, its output (standard output and error together) into <log> and its exit status into
# <log>.status, for the CTest entries of its tests to read (see quillomar_discover_tests). Passes
# however the tests went: each test's own entry tells that, and <log>.status is checked by the
# group's exit entry. Prints the output as well, for `ctest -V`.
log=$1
shift
mkdir -p "$(dirname "$log")" || exit 1
rm -f "$log" "$log.status"
"$@" --gtest_color=no > "$log" 2>&1
echo $? > "$log.status"
cat "$log"
exit 0
