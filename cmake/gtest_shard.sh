#!/usr/bin/env bash
# Runs one shard of a GoogleTest program as a CTest test: the shard's tests in
# one process, in shuffled order. When the process fails, every test of the
# shard that did not pass is named: the tests that failed or crashed are run
# again alone, each in a process of its own, so the report tells a test that
# fails by itself from one that fails only after others ran in the same
# process; the tests that a crash kept from running are run on in a further
# process.
#
#   gtest_shard.sh PROGRAM INDEX COUNT [COUNT_FILE]
#
# INDEX and COUNT select the shard: every COUNT-th test from the INDEX-th
# (counting from 0) in the program's written order, named by --gtest_filter.
# COUNT_FILE, when given, receives "<tests> <passed> <skipped>" for the test
# script to add up. The shuffle seed is printed; GTEST_RANDOM_SEED=<seed> repeats an
# order, GTEST_SHUFFLE=0 turns shuffling off, and VANDREL_GTEST_ARGS adds
# arguments (say --gtest_repeat=2). VANDREL_SHARD_TIMEOUT bounds each process
# (seconds, default 600): a test that hangs is stopped and named as well.
set -uo pipefail

program="$1"
index="$2"
count="$3"
count_file="${4:-}"
timeout_seconds="${VANDREL_SHARD_TIMEOUT:-600}"
shuffle="--gtest_shuffle"
[ "${GTEST_SHUFFLE:-1}" = 0 ] && shuffle=""
# GoogleTest's own sharding variables would split the shard again.
unset GTEST_SHARD_INDEX GTEST_TOTAL_SHARDS GTEST_SHUFFLE
extra=()
if [ -n "${VANDREL_GTEST_ARGS:-}" ]; then
  read -r -a extra <<< "$VANDREL_GTEST_ARGS"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/gtest_shard.XXXXXX")"
trap 'rm -rf "$work"' EXIT
name="$(basename "$program") shard $((index + 1))/$count"

# The tests of the shard, one "Suite.Name" a line: of the program's tests in
# their written order, every COUNT-th from the INDEX-th on.
list_tests() {
  "$program" --gtest_list_tests |
    awk -v index_="$index" -v count="$count" '
      /^[^ ]/ { sub(/ .*/, ""); suite = $0; next }
      /^  [^ ]/ { sub(/^  /, ""); sub(/ .*/, ""); name = suite $0
                  if (name ~ /(^|\.)DISABLED_/) next
                  if (n++ % count == index_) print name }'
}

# run_once LOG ARGS... : one process, its output in LOG; answers its exit code.
run_once() {
  local log="$1"
  shift
  timeout --signal=ABRT --kill-after=30 "$timeout_seconds" "$program" "$@" > "$log" 2>&1 < /dev/null
}

if ! list_tests > "$work/all" || [ ! -s "$work/all" ]; then
  if [ "$count" -gt 1 ] && [ ! -s "$work/all" ]; then
    echo "$name: no tests in this shard"
    [ -n "$count_file" ] && echo "0 0 0" > "$count_file"
    exit 0
  fi
  echo "$name: could not list the tests of $program" >&2
  exit 1
fi
total="$(wc -l < "$work/all")"

# First pass: the whole shard in one process.
if [ "$count" -gt 1 ]; then
  run_once "$work/pass1.log" $shuffle "${extra[@]}" --gtest_filter="$(paste -sd: "$work/all")"
else
  run_once "$work/pass1.log" $shuffle "${extra[@]}"
fi
code=$?
seed="$(sed -n 's/^Note: Randomizing tests. orders with a seed of \([0-9]*\).*/\1/p' "$work/pass1.log" | head -n 1)"
logs=("$work/pass1.log")

# Tests with an outcome in a log: passed (or skipped) and failed.
outcomes() {
  # A test's own output may leave a line open, so a marker counts anywhere
  # in a line; a name has a dot ("[  FAILED  ] 2 tests, listed below" has none).
  sed -n 's/.*\[       OK \] \([^ ,]*\.[^ ,]*\).*/pass \1/p; s/.*\[  SKIPPED \] \([^ ,]*\.[^ ,]*\).*/skip \1/p;
          s/.*\[  FAILED  \] \([^ ,]*\.[^ ,]*\).*/fail \1/p' "$@"
}
# The test a log was in the middle of when its process ended.
unfinished() {
  awk '/\[ RUN      \] / { sub(/.*\[ RUN      \] /, ""); current = $1; next }
       /\[       OK \] |\[  FAILED  \] |\[  SKIPPED \] / { current = "" }
       END { if (current != "") print current }' "$1"
}

# Distinct tests of an outcome (pass, skip or fail) in the logs given.
count_of() {
  local kind="$1"
  shift
  outcomes "$@" | sed -n "s/^$kind //p" | sort -u | wc -l
}

if [ "$code" -eq 0 ]; then
  passed="$(count_of pass "$work/pass1.log")"
  skipped="$(count_of skip "$work/pass1.log")"
  echo "$name: $total tests, $passed passed, $skipped skipped${seed:+ (shuffle seed $seed)}"
  [ -n "$count_file" ] && echo "$total $passed $skipped" > "$count_file"
  exit 0
fi

# The process failed. While a process ends before its tests have all run (a
# crash, a sanitizer report, a hang), the test it was in is taken as failed
# and the rest run on in a further process.
: > "$work/crashed"
round=1
while :; do
  log="${logs[${#logs[@]} - 1]}"
  stuck="$(unfinished "$log")"
  [ -n "$stuck" ] && echo "$stuck" >> "$work/crashed"
  outcomes "${logs[@]}" | sed 's/^[a-z]* //' | cat - "$work/crashed" | sort -u > "$work/done"
  sort "$work/all" | comm -23 - "$work/done" > "$work/left"
  [ -z "$stuck" ] || [ ! -s "$work/left" ] && break
  round=$((round + 1))
  run_once "$work/pass$round.log" $shuffle "${extra[@]}" --gtest_filter="$(paste -sd: "$work/left")"
  logs+=("$work/pass$round.log")
done

outcomes "${logs[@]}" | sed -n 's/^fail //p' | cat - "$work/crashed" | sort -u > "$work/failed"
passed="$(count_of pass "${logs[@]}")"
skipped="$(count_of skip "${logs[@]}")"
[ -n "$count_file" ] && echo "$total $passed $skipped" > "$count_file"

echo "$name: $total tests, $passed passed, $skipped skipped; the process failed (exit code $code)${seed:+, shuffle seed $seed}"
if [ ! -s "$work/failed" ]; then
  # Every test passed: the fault lies after them (a leak report at exit, say).
  echo "every test passed; the process failed after them. The end of its output:"
  awk '/^\[==========\] .* ran\./ { keep = 1 } keep' "$work/pass1.log" | tail -n 200
  exit 1
fi

echo "Run again alone, each in a process of its own:"
summary=()
while read -r test; do
  echo
  echo "=== $test"
  if run_once "$work/alone.log" --gtest_filter="$test" "${extra[@]}"; then
    cat "$work/alone.log" | tail -n 5
    summary+=("FAILED TEST $test: passes alone, fails after other tests in the same process")
    # Its output in the shared process shows what went wrong there.
    for l in "${logs[@]}"; do
      awk -v t="$test" '$0 ~ "^\\[ RUN      \\] " t "$" { keep = 1 } keep { print }
           keep && ($0 ~ "^\\[  FAILED  \\] " t " " || $0 ~ "^\\[       OK \\] " t " ") { exit }' "$l" | tail -n 150
    done
  else
    tail -n 300 "$work/alone.log"
    summary+=("FAILED TEST $test: fails alone too")
  fi
done < "$work/failed"

echo
printf '%s\n' "${summary[@]}"
if [ "$count" -gt 1 ]; then
  echo "Repeat the shard's order: GTEST_RANDOM_SEED=${seed:-0} $program --gtest_shuffle --gtest_filter=$(paste -sd: "$work/all")"
else
  echo "Repeat the shard's order: GTEST_RANDOM_SEED=${seed:-0} $program --gtest_shuffle"
fi
exit 1
