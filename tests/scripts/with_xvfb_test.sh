#!/usr/bin/env bash
# scripts/with-xvfb however it ends: its command ending by itself, or
# SIGTERM, SIGINT or SIGHUP sent to with-xvfb alone. Each time the command
# gets the signal, the command and the server are gone soon after,
# with-xvfb's status is the command's, and nothing of it is left in its
# temporary folder.
#   with_xvfb_test.sh path/to/with-xvfb
set -u
xvfb=$1
root=$(mktemp -d) || exit 1
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Each case's with-xvfb runs in a process group of its own, which a signal
# to this test's group (scripts/test ends an interrupted stage so) does not
# reach: when this test is ended, the case in flight gets SIGTERM, which
# ends its command and its server, and the test ends once it has ended.
case_pid=
ended() {
    trap '' INT TERM HUP
    if [ -n "$case_pid" ]; then
        kill -TERM "$case_pid" 2>/dev/null
        wait "$case_pid" 2>/dev/null
    fi
    rm -rf "$root"
    exit "$1"
}
trap 'ended 143' TERM
trap 'ended 130' INT
trap 'ended 129' HUP

# gone PID: the process has ended (a zombie has ended too).
gone() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ]
}
# server_of PID: the pid of the Xvfb that process PID started.
server_of() {
    local p stat fields
    for p in /proc/[0-9]*; do
        stat=$(cat "$p/stat" 2>/dev/null) || continue
        case $stat in *" (Xvfb) "*) ;; *) continue ;; esac
        read -r -a fields <<<"${stat##*) }"
        [ "${fields[1]}" = "$1" ] && echo "${p#/proc/}"
    done
}
# within WHAT CMD...: runs CMD every 50 ms until it succeeds, for up to 30 s
# (a deadline no passing run comes near); fails naming WHAT.
within() {
    local what=$1 n=0
    shift
    until "$@"; do
        n=$((n + 1))
        [ "$n" -lt 600 ] || { fail "timed out after 30 s waiting for $what"; return 1; }
        sleep 0.05
    done
}

# One case: SIGNAL is TERM, INT or HUP, sent to with-xvfb while its command
# sleeps, or "none" for a command that ends by itself with 7.
run_case() {
    local sig=$1 dir=$root/$1 pid child server status want left
    echo "--- $sig"
    mkdir -p "$dir/tmp"
    # The command notes its pid once it runs with a display, then sleeps, or
    # ends once told to.
    printf '%s\n' '[ -n "$DISPLAY" ] && echo $$ >"$1.part" && mv "$1.part" "$1"' \
        'if [ "$2" = none ]; then until [ -e "$1.end" ]; do sleep 0.05; done; exit 7; fi' \
        'exec sleep 600' >"$dir/command.sh"
    # A process group of its own, with the signal dispositions of a command
    # started from a terminal.
    set -m
    TMPDIR=$dir/tmp "$xvfb" sh "$dir/command.sh" "$dir/child" "$sig" </dev/null &
    pid=$!
    case_pid=$pid
    set +m
    within "the command to start" test -s "$dir/child" || { kill -KILL -- "-$pid" 2>/dev/null; return; }
    child=$(cat "$dir/child")
    server=$(server_of "$pid")
    [ -n "$server" ] || fail "no server beside the command"
    if [ "$sig" = none ]; then
        want=7
        : >"$dir/child.end"
    else
        kill -s "$sig" "$pid"
        want=$((128 + $(kill -l "$sig")))
    fi
    within "with-xvfb to end" gone "$pid"
    within "the command (pid $child) to end" gone "$child"
    [ -z "$server" ] || within "the server (pid $server) to end" gone "$server"
    if gone "$pid"; then
        wait "$pid"
        status=$?
        [ "$status" -eq "$want" ] || fail "with-xvfb ended with $status, not $want"
    fi
    left=$(ls -A "$dir/tmp")
    [ -z "$left" ] || fail "with-xvfb left in its temporary folder: $left"
    # Whatever a failing run left goes now (the server first, by SIGTERM,
    # which lets it remove its socket).
    if [ -n "$server" ] && ! gone "$server"; then
        kill -TERM "$server"
        within "the server to take SIGTERM" gone "$server"
    fi
    kill -KILL "$child" -- "-$pid" 2>/dev/null
    case_pid=
}

for sig in none TERM INT HUP; do
    run_case "$sig"
done
rm -rf "$root"
[ "$failures" -eq 0 ] || exit 1
echo "passed"
