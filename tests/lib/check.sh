# Sourced by the test scripts (sh or bash): `check NAME COMMAND...` runs COMMAND and prints
# "PASS NAME" or "FAIL NAME", counting the failures in $failures; a script ends with
# `[ $failures -eq 0 ]`, so that every check runs and any one failing fails the test.
failures=0
check() {
    _check_name=$1
    shift
    if "$@"; then echo "PASS $_check_name"; else echo "FAIL $_check_name"; failures=$((failures + 1)); fi
}
