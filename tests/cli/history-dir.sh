#!/bin/sh
# FLASHTOOL_HISTORY_DIR naming a relative folder is refused out loud, before anything else:
# the history would follow the working folder, or land in the user's own place, where a
# program over emulated drives must never write. Every front-end ends with one line and exit
# 1 (and --json's document), takes no lock, leaves --trace's file alone and asks no drive
# anything; an absolute folder is still taken. The native program is only asked --history,
# which never opens a drive.
#   history-dir.sh FLASHTOOL-EMULATED FLASHTOOL
set -u
emulated=$1 native=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/../lib/check.sh"
mkdir "$scratch/home"
export HOME="$scratch/home"
unset XDG_STATE_HOME
export QT_QPA_PLATFORM=offscreen
cd "$scratch" || exit 1
line() {
    echo "$1: FLASHTOOL_HISTORY_DIR must name a folder by its absolute path, not 'runs'"
}
name=$(basename "$emulated")

echo "an earlier run" > trace.txt
FLASHTOOL_HISTORY_DIR=runs "$emulated" --update 0 --yes --trace=trace.txt \
    </dev/null >out.txt 2>err.txt
status=$?
check "update: exit 1" [ $status -eq 1 ]
check "update: the one line on standard error" [ "$(cat err.txt)" = "$(line "$name")" ]
check "update: nothing sent, the trace file untouched" [ "$(cat trace.txt)" = "an earlier run" ]

FLASHTOOL_HISTORY_DIR=runs "$emulated" --list --json </dev/null >out.txt 2>err.txt
status=$?
check "list --json: exit 1" [ $status -eq 1 ]
check "list --json: the document says why" sh -c \
    "grep -q '\"exitStatus\": 1' out.txt && grep -qF \"\\\"error\\\": \\\"FLASHTOOL_HISTORY_DIR must name\" out.txt"

# The windows: bounded, since one that opened would wait at its notice.
FLASHTOOL_HISTORY_DIR=runs timeout 30 "$emulated" </dev/null >out.txt 2>err.txt
status=$?
check "emulated window: exit 1 before the window" [ $status -eq 1 ]
check "emulated window: the one line" [ "$(cat err.txt)" = "$(line "$name")" ]

FLASHTOOL_HISTORY_DIR=runs "$native" --history </dev/null >out.txt 2>err.txt
status=$?
check "native --history: exit 1" [ $status -eq 1 ]
check "native --history: the one line" [ "$(cat err.txt)" = "$(line "$(basename "$native")")" ]

check "nothing made in the working folder or the home" sh -c \
    "[ ! -e runs ] && [ -z \"\$(ls -A home)\" ]"

FLASHTOOL_HISTORY_DIR="$scratch/absolute" "$emulated" --history </dev/null >out.txt 2>err.txt
status=$?
check "an absolute folder is taken" [ $status -eq 0 ]
[ $failures -eq 0 ]
