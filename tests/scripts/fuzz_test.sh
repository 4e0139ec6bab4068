#!/usr/bin/env bash
# What scripts/fuzz says of its targets, on stand-ins for them: shell
# programs in a checkout of their own that print what a libFuzzer target
# prints and write what it writes, with cmake and the compilers stubbed
# out. One target passes, one finds a crash with a long AddressSanitizer
# report, one passes after an input slower than libFuzzer's report limit;
# --check TARGET runs that one alone.
#   fuzz_test.sh path/to/scripts
set -u
scripts=$1
root=$(mktemp -d) || exit 1
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

mkdir -p "$root/scripts" "$root/stubs" "$root/build" "$root/build-fuzz/bin"
cp "$scripts/fuzz" "$scripts/deps.sh" "$root/scripts/" || exit 1
for p in cmake ninja clang++ llvm-symbolizer oggenc; do
    printf '#!/bin/sh\nexit 0\n' >"$root/stubs/$p"
    chmod +x "$root/stubs/$p"
done
: >"$root/build/build.ninja"

# The stand-in target; what it does depends on its name.
cat >"$root/target" <<'EOF'
#!/bin/bash
prefix=
for a in "$@"; do
    case $a in -artifact_prefix=*) prefix=${a#*=} ;; esac
done
echo "INFO: Seed: 1"
case ${0##*/} in
fuzz_json)
    echo "#5000	DONE   cov: 10 ft: 20 corp: 5/50b lim: 4 exec/s: 1000 rss: 30Mb" ;;
fuzz_font_text)
    printf 'slow' >"${prefix}slow-unit-5ca1ab1e"
    echo "Slowest unit: 12 s:"
    echo "artifact_prefix='$prefix'; Test unit written to ${prefix}slow-unit-5ca1ab1e"
    echo "Base64: c2xvdw=="
    echo "#5000	DONE   cov: 10 ft: 20 corp: 5/50b lim: 4 exec/s: 1000 rss: 30Mb" ;;
fuzz_string_load)
    for i in $(seq 30); do echo "#$i	NEW    cov: $i ft: $i corp: $i/${i}b"; done
    echo "================================================================="
    echo "==4242==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011 at pc 0x1 bp 0x2 sp 0x3"
    echo "READ of size 1 at 0x602000000011 thread T0"
    echo "    #0 0x5555 in DecodeText runtime/rt_string.cpp:123:45"
    for i in $(seq 20); do echo "    #$i 0x5555 in caller$i"; done
    echo "SUMMARY: AddressSanitizer: heap-buffer-overflow runtime/rt_string.cpp:123:45 in DecodeText"
    echo "Shadow bytes around the buggy address:"
    for i in $(seq 40); do echo "  0x0c047fff800$i: fa fa 00 00"; done
    echo "==4242==ABORTING"
    echo "MS: 1 ChangeByte-; base unit: 0000000000000000000000000000000000000000"
    printf 'RIFF' >"${prefix}crash-c0ffee"
    echo "artifact_prefix='$prefix'; Test unit written to ${prefix}crash-c0ffee"
    echo "Base64: UklGRg=="
    exit 1 ;;
esac
EOF
for name in fuzz_json fuzz_font_text fuzz_string_load; do
    cp "$root/target" "$root/build-fuzz/bin/$name"
    chmod +x "$root/build-fuzz/bin/$name"
done

# fuzz ARGS...: runs the script; its output in $out, its status in $status.
fuzz() {
    out=$(cd "$root" && PATH=$root/stubs:$PATH scripts/fuzz "$@" 2>&1)
    status=$?
}
# has TEXT: the last output has a line holding TEXT.
has() { grep -q -F -e "$1" <<<"$out"; }

echo "--- --check json: that target alone"
fuzz --check json
[ "$status" -eq 0 ] || fail "status $status, not 0"
has "--- fuzz_json: " || fail "fuzz_json did not run"
if has fuzz_string_load || has fuzz_font_text; then fail "other targets ran"; fi
[ "$(tail -n 1 <<<"$out")" = "fuzz: all passed" ] || fail "the last line is not 'fuzz: all passed'"
[ "$status" -eq 0 ] || echo "$out"

for mode in --check 1; do
    echo "--- $mode: a crash and a slow input"
    rm -f "$root"/build-fuzz/crash-* "$root"/build-fuzz/slow-unit-* "$root"/build-fuzz/*.log
    fuzz $mode
    [ "$status" -eq 1 ] || fail "status $status, not 1"
    [ "$(tail -n 1 <<<"$out")" = "fuzz: FAILED: fuzz_string_load" ] || fail "the last line does not name fuzz_string_load alone"
    # The report's head (what was accessed, and where) and its end (the input).
    for line in "==4242==ERROR: AddressSanitizer: heap-buffer-overflow" "#0 0x5555 in DecodeText" \
        "Test unit written to build-fuzz/crash-c0ffee" "the failing input is build-fuzz/crash-c0ffee"; do
        has "$line" || fail "no line with: $line"
    done
    # The whole log, where the failure line names it.
    log=$(grep '^fuzz_string_load FAILED' <<<"$out" | grep -o 'build-fuzz/[^ ]*\.log')
    if [ -z "$log" ]; then
        fail "the failure line names no log in build-fuzz/"
    else
        (cd "$root" && build-fuzz/bin/fuzz_string_load -artifact_prefix=build-fuzz/ >"$root/string_load.log")
        cmp -s "$root/$log" "$root/string_load.log" || fail "$log is not the target's whole output"
    fi
    [ "$(grep -c 'slow-unit' <<<"$out")" -eq 1 ] || fail "not one line for the slow input"
    grep 'slow-unit' <<<"$out" | grep -q '^fuzz_font_text: .*12 s.* build-fuzz/slow-unit-5ca1ab1e$' ||
        fail "the slow input's line does not name the target, its time and its path"
    [ "$failures" -eq 0 ] || echo "$out"
done

# A signal to the script alone while it builds: the build (here a cmake
# that goes on until it is ended, with a child of its own) ends with the
# script, at once, and nothing runs on.
mkdir -p "$root/slowstubs"
cat >"$root/slowstubs/cmake" <<STUB
#!/bin/sh
case "\$*" in
*"--build build-fuzz"*)
    sleep 600 &
    echo \$! >"$root/sleeper"
    echo \$\$ >"$root/building"
    wait ;;
esac
exit 0
STUB
chmod +x "$root/slowstubs/cmake"
# gone PID: that process has ended (a zombie has ended too).
gone() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ]
}
for sig in INT TERM; do
    echo "--- SIG$sig to the script alone while it builds"
    rm -f "$root/building" "$root/sleeper"
    # With job control on, the script starts in a process group of its own
    # and with SIGINT at its default (a shell without job control starts
    # its background jobs with SIGINT ignored).
    set -m
    (cd "$root" && PATH=$root/slowstubs:$root/stubs:$PATH exec scripts/fuzz --check) >"$root/out" 2>&1 &
    pid=$!
    set +m
    for _ in $(seq 600); do
        [ -s "$root/building" ] && [ -s "$root/sleeper" ] && break
        sleep 0.1
    done
    [ -s "$root/building" ] || fail "the build did not start"
    kill -"$sig" "$pid"
    for _ in $(seq 300); do
        gone "$pid" && break
        sleep 0.1
    done
    if ! gone "$pid"; then
        fail "still running 30 s after SIG$sig"
        kill -KILL -- "-$pid" 2>/dev/null
    fi
    wait "$pid"
    status=$?
    expected=$((128 + $(kill -l "$sig")))
    [ "$status" -eq "$expected" ] || fail "status $status, not $expected"
    for p in $(cat "$root/building" "$root/sleeper" 2>/dev/null); do
        gone "$p" || { fail "the build's process $p outlived the script"; kill -KILL "$p"; }
    done
    ! grep -q 'fuzz: all passed' "$root/out" || fail "the run went on to its end"
    [ "$failures" -eq 0 ] || cat "$root/out"
done

rm -rf "$root"
[ "$failures" -eq 0 ] || exit 1
echo "passed"
