# awk -v test=<test> -f test_result.awk <log>: the result of one test of a group that ran in one
# process (see run_test_group.sh): prints what the test printed, from GoogleTest's "[ RUN      ]"
# line to its result line, and ends with 0 when it passed, 77 when it was skipped and 1 when it
# failed, drew a report from ThreadSanitizer, did not finish (the program ended during it: a crash,
# a sanitizer's report, a timeout) or did not run. An awk program rather than a shell script, as
# CTest starts one for each test.
#
# What a library prints without a line break runs into the lines GoogleTest prints: its marks are
# looked for at the end of a line ("[ RUN      ] <test>") or anywhere in it (the result).

function ends(text) { return length($0) >= length(text) && substr($0, length($0) - length(text) + 1) == text }
function has(text) { return index($0, text) > 0 }

BEGIN {
    output = ARGV[1]
    if ((getline status < (output ".status")) <= 0) status = "none: it was stopped"
    if ((getline line < output) < 0) {
        print test " did not run: the run of its group left no output (" output ")"
        failed_to_start = 1
        exit 1
    }
    close(output)
    state = "waiting"
}

state == "waiting" && ends("[ RUN      ] " test) { state = "running" }
state == "running" {
    print
    # ThreadSanitizer lets the program go on after a report and fails it only at its end.
    if (has("WARNING: ThreadSanitizer: ")) raced = 1
    if (has("[       OK ] " test " (")) state = "passed"
    else if (has("[  SKIPPED ] " test " (")) state = "skipped"
    else if (has("[  FAILED  ] " test " (") || has("[  FAILED  ] " test ", where ")) state = "failed"
    if (state != "running") {
        if (raced && state != "failed") state = "raced"
        exit
    }
}
# The test running at the moment, for a test that never started.
/\[ RUN      \] [^ ]+$/ { current = substr($0, index($0, "[ RUN      ] ") + 13) }
/\[       OK \] |\[  SKIPPED \] |\[  FAILED  \] / { current = "" }

END {
    if (failed_to_start) exit 1
    if (state == "passed") exit 0
    if (state == "skipped") exit 77
    if (state == "failed") exit 1
    if (state == "raced") {
        print "ThreadSanitizer reported on " test
        exit 1
    }
    if (state == "running") print "The program ended during " test " (exit status " status ")"
    else if (current != "") print test " did not run: the program ended during " current " (exit status " status ")"
    else print test " did not run (exit status " status ")"
    exit 1
}
