#!/bin/sh
# test_group_exit.sh <log>: whether the process that ran a group of tests (see run_test_group.sh)
# ended well. It fails when the program's exit status was not 0, whether a test failed or
# something went wrong outside the tests (a leak found at exit, a crash after the last test),
# printing what the program printed after its last test, or its last lines.
log=$1
status=$(cat "$log.status" 2>/dev/null)
if [ -z "$status" ]; then
    echo "The program did not finish (stopped, or timed out); the end of its output ($log):"
    tail -n 40 "$log" 2>/dev/null
    exit 1
fi
[ "$status" = 0 ] && exit 0
echo "The program ended with exit status $status; its whole output is in $log. What it printed"
echo "after its tests:"
if grep -q '^\[==========\] ' "$log"; then
    awk '/^\[==========\] / { n = NR } { line[NR] = $0 } END { for (i = n; i <= NR; i++) print line[i] }' "$log"
else
    tail -n 40 "$log"
fi
exit 1
