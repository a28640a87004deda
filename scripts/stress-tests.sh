#!/usr/bin/env bash
# Runs the whole test suite of a built tree several times under load, to
# find the tests that fail only now and then (a race, a fixed sleep, a port
# taken by another process):
#   scripts/stress-tests.sh [rounds]     (default: 5 rounds)
#   BUILD_DIR=build-windows-x64 scripts/stress-tests.sh    a Windows build under Wine
#   taskset -c 0,1 scripts/stress-tests.sh                 confined to two cores
# Each round runs every test of an already built tree at twice as many
# parallel jobs as the machine (or the taskset) has cores, in random order.
# In the Linux tree the Windows build's tests are left out (their own trees
# run them); in a Windows tree (scripts/build-windows.sh) all of them run. At the end it
# prints, for each test that ever failed, how often, and exits non-zero if
# any did. Environment: BUILD_DIR (default build), JOBS (default twice the
# cores), LOG_DIR (default a new temporary folder; each round's output is
# kept there).
set -euo pipefail
cd "$(dirname "$0")/.."

rounds="${1:-5}"
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [rounds]   (rounds: a positive whole number)" >&2
  exit 2
fi
BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(($(nproc) * 2))}"
LOG_DIR="${LOG_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/kestrava-stress.XXXXXX")}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export KESTRAVA_REQUIRE_PEERS="${KESTRAVA_REQUIRE_PEERS:-1}"

if [[ ! -f "$BUILD_DIR/CTestTestfile.cmake" ]]; then
  echo "no built tree in $BUILD_DIR: build it first (README, \"Test it\")" >&2
  exit 2
fi
mkdir -p "$LOG_DIR"
exclude=(-E '^Windows\.')
if grep -q '^CMAKE_TOOLCHAIN_FILE:.*mingw' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null; then exclude=(); fi

declare -A failures=()
failed_rounds=0
for ((round = 1; round <= rounds; round++)); do
  failed_list="$BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
  rm -f "$failed_list"
  log="$LOG_DIR/round-$round.log"
  start=$SECONDS
  if ctest --test-dir "$BUILD_DIR" -j "$JOBS" --schedule-random --output-on-failure \
    "${exclude[@]}" >"$log" 2>&1; then
    echo "round $round of $rounds: passed ($((SECONDS - start)) s)"
    continue
  fi
  failed_rounds=$((failed_rounds + 1))
  names=()
  if [[ -f "$failed_list" ]]; then
    # Lines of "<number>:<test name>".
    while IFS=: read -r _ name; do
      [[ -n "$name" ]] || continue
      names+=("$name")
      failures["$name"]=$((${failures["$name"]:-0} + 1))
    done <"$failed_list"
  fi
  if ((${#names[@]} == 0)); then
    names=("(ctest itself, see the log)")
    failures["${names[0]}"]=$((${failures["${names[0]}"]:-0} + 1))
  fi
  echo "round $round of $rounds: FAILED ($((SECONDS - start)) s): ${names[*]}  ($log)"
done

echo
echo "$rounds rounds at -j$JOBS, $failed_rounds with a failure; logs in $LOG_DIR"
if ((${#failures[@]} == 0)); then
  echo "no test failed"
  exit 0
fi
echo "tests that failed (rounds out of $rounds):"
for name in "${!failures[@]}"; do
  printf '%6d  %s\n' "${failures[$name]}" "$name"
done | sort -rn
exit 1
