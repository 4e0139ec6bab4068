#!/usr/bin/env bash
# The fixed fuzz run's status line does not depend on the machine's load:
# libFuzzer reports an input slower than -report_slow_units, and that
# report's own code (the file's name, built in a std::string) must not
# count as the target's coverage. A target of its own, built with clang as
# the fuzz build builds the real ones (C++20, which makes std::string's
# code the program's own, and the fuzz build's coverage flags, ARGS), is
# run over the same two inputs twice: with one of them reported as slow,
# and with none; the two status lines must be the same.
#   fuzz_coverage_test.sh [COVERAGE FLAGS...]
set -u
root=$(mktemp -d) || exit 1
trap 'rm -rf "$root"' EXIT

cat >"$root/target.cpp" <<'CPP'
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Never called: it only puts into the program the code of std::string
// that libFuzzer's report of a slow input calls, as the real targets'
// libraries do.
std::string target_Joined(const std::string &a, const char *b) {
    std::string s = a + b;
    s.replace(0, 1, b);
    s.reserve(100);
    return s;
}

// The input "slow" takes 1.2 s.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 4 && data[0] == 's' && data[1] == 'l' && data[2] == 'o' && data[3] == 'w') usleep(1200000);
    return 0;
}
CPP
mkdir -p "$root/inputs" "$root/kept"
printf 'slow' >"$root/inputs/slow"
printf 'fast' >"$root/inputs/fast"
if ! clang++ -std=c++20 -O2 -fsanitize=fuzzer "$@" "$root/target.cpp" -o "$root/target" 2>"$root/build.log"; then
    echo "FAILED: the target does not build"
    cat "$root/build.log"
    exit 1
fi
# run LIMIT: the inputs alone (no mutation), inputs slower than LIMIT
# seconds reported; the output in $root/LIMIT.log.
run() {
    "$root/target" -seed=1 -runs=0 -report_slow_units="$1" -artifact_prefix="$root/kept/" "$root/inputs" \
        >"$root/$1.log" 2>&1
}
run 1 && run 100 || { echo "FAILED: the target failed"; cat "$root"/*.log; exit 1; }
status_line() { grep -E '^#[0-9]+[[:space:]]+DONE' "$root/$1.log" | sed -E 's/[[:space:]]+exec\/s: .*//'; }
failures=0
grep -q '^Slowest unit: ' "$root/1.log" || { echo "FAILED: the slow input was not reported"; failures=1; }
if [ -z "$(status_line 1)" ] || [ "$(status_line 1)" != "$(status_line 100)" ]; then
    echo "FAILED: the status line depends on the report of a slow input:"
    echo "  reported:     $(status_line 1)"
    echo "  not reported: $(status_line 100)"
    failures=1
fi
[ "$failures" -eq 0 ] || exit 1
echo "passed"
