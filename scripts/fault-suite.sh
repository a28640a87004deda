#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/..
# The network fault suite: the bot against the scripted OSCAR server while
# the network fails under it, each case in network namespaces of its own
# (veth pairs, nftables; loopback-range addresses only), all cases side by
# side. Prints each case's figure and a table at the end; exits non-zero
# when a case fails. Needs root (ip netns) and a built tree; installs
# iproute2, nftables, microsocks, aria2 and procps when missing.
#
#   scripts/fault-suite.sh [--build DIR] [--windows-build DIR] [--keep]
#                          [CASE...]
#
# --build: the Linux build tree (default build/; the suite's programs are
# built there when missing). --windows-build: the x64 Windows build with its
# test host (default build-windows-x64/, made by scripts/build-windows.sh).
# CASE: run only these (names as in the table). --keep: keep the cases'
# folders (logs, the bot's files) even when every case passed.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$ROOT/build"
winbuild="$ROOT/build-windows-x64"
keep=0
selected=()
while (($#)); do
  case "$1" in
    --build) build="$(realpath "$2")"; shift 2 ;;
    --windows-build) winbuild="$(realpath "$2")"; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n "3,18p" "$0"; exit 0 ;;
    *) selected+=("$1"); shift ;;
  esac
done

# name | minute | case function and arguments. "60s" cases run the real
# kestrava-host with its own minute; a number is the host's minute in ms in
# kestrava-fault-bot; "wine" is the x64 DLL in the Windows test host.
CASES=(
  "drop-direct-keepalive-off|60s|case_drop direct 0 60s"
  "drop-direct-keepalive-on|10000|case_drop direct 1 10000"
  "drop-socks5-keepalive-off|10000|case_drop socks5 0 10000"
  "drop-socks5-keepalive-on|60s|case_drop socks5 1 60s"
  "drop-wine-x64-keepalive-off|wine|case_drop direct 0 wine"
  "drop-wine-x64-keepalive-on|wine|case_drop direct 1 wine"
  "server-restart|60s|case_restart 60s"
  "server-refuses-3-minutes|10000|case_refused 10000"
  "login-server-silent|10000|case_silent_login 10000"
  "proxy-dies-and-returns|10000|case_proxy_death 10000"
)

if [ "$(id -u)" -ne 0 ]; then
  echo "fault-suite: needs root (network namespaces)" >&2
  exit 1
fi
"$ROOT/scripts/install-deps.sh" iproute2 nftables microsocks aria2 procps

FAULT_SERVER="$build/tests/faults/kestrava-fault-server"
FAULT_BOT="$build/tests/faults/kestrava-fault-bot"
HOST_PROGRAM="$build/host/kestrava-host"
PLUGIN_SO="$build/src/plugin/libKestrava.so"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  echo "fault-suite: no build tree at $build (build first, e.g. scripts/test.sh)" >&2
  exit 1
fi
cmake --build "$build" -j "${KESTRAVA_BUILD_JOBS:-4}" \
  --target kestrava-fault-server kestrava-fault-bot kestrava-host Kestrava > /dev/null
WINE64=/usr/lib/wine/wine64
TESTHOST_EXE="$winbuild/tests/windows/kestrava-testhost.exe"
PLUGIN_DLL="$winbuild/src/plugin/Kestrava.dll"
export ROOT FAULT_SERVER FAULT_BOT HOST_PROGRAM PLUGIN_SO WINE64 TESTHOST_EXE PLUGIN_DLL

# shellcheck source=tests/faults/lib.sh
source "$ROOT/tests/faults/lib.sh"
# shellcheck source=tests/faults/cases.sh
source "$ROOT/tests/faults/cases.sh"

# Namespaces of runs that were killed before they could clean up (their
# runner's process is gone): named "kf-<pid>-...".
for ns in $(ip netns list | awk '$1 ~ /^kf-[0-9]+-/ { print $1 }'); do
  pid="${ns#kf-}"
  pid="${pid%%-*}"
  if ! kill -0 "$pid" 2> /dev/null; then ip netns del "$ns" 2> /dev/null || true; fi
done

run="$$-$(od -An -N2 -tx2 /dev/urandom | tr -d ' ')"
out="$(mktemp -d /tmp/kestrava-faults.XXXXXX)"
started=$(now_ms)
names=()
declare -A case_pid=()

stop_cases() {
  local pid
  for pid in "${case_pid[@]}"; do kill -TERM "$pid" 2> /dev/null || true; done
  for pid in "${case_pid[@]}"; do wait "$pid" 2> /dev/null || true; done
  # Whatever a case could not clean up itself.
  local ns
  for ns in $(ip netns list | awk -v p="kf-$run-" 'index($1, p) == 1 { print $1 }'); do
    for pid in $(ip netns pids "$ns" 2> /dev/null); do kill -KILL "$pid" 2> /dev/null || true; done
    ip netns del "$ns" 2> /dev/null || true
  done
}
trap stop_cases EXIT
trap 'exit 130' INT TERM

for entry in "${CASES[@]}"; do
  IFS='|' read -r name minute call <<< "$entry"
  if ((${#selected[@]})) && [[ " ${selected[*]} " != *" $name "* ]]; then continue; fi
  if [ "$minute" = wine ] && { [ ! -f "$TESTHOST_EXE" ] || [ ! -f "$PLUGIN_DLL" ] || [ ! -x "$WINE64" ]; }; then
    mkdir -p "$out/$name"
    printf 'FAIL|missing the x64 Windows build or wine64|-|%s (scripts/build-windows.sh)\n' \
      "$winbuild" > "$out/$name/result"
    names+=("$name")
    continue
  fi
  mkdir -p "$out/$name"
  (
    set +e
    CASE_DIR="$out/$name"
    CASE_NS="kf-$run-$name"
    trap case_cleanup EXIT
    trap 'exit 143' INT TERM
    # shellcheck disable=SC2086 # the function and its arguments
    $call
  ) > "$out/$name/output" 2>&1 &
  names+=("$name")
  case_pid[$name]=$!
  echo "started $name (minute $minute)"
done

# Each case's figure as it ends.
declare -A reported=()
while :; do
  running=0
  for name in "${names[@]}"; do
    [ -z "${reported[$name]:-}" ] || continue
    pid="${case_pid[$name]:-}"
    if [ -n "$pid" ] && alive "$pid"; then
      running=1
      continue
    fi
    [ -f "$out/$name/result" ] ||
      echo "FAIL|the case ended without a result|-|see $out/$name" > "$out/$name/result"
    IFS='|' read -r verdict figure _ < "$out/$name/result"
    echo "$((($(now_ms) - started) / 1000)) s: $name: $verdict: $figure"
    reported[$name]=1
  done
  ((running)) || break
  sleep 1
done
for pid in "${case_pid[@]}"; do wait "$pid" 2> /dev/null || true; done
case_pid=()

passed=0
failed=0
echo
echo "Fault suite, $((($(now_ms) - started) / 1000)) s in all:"
echo
echo "| case | minute | figure | limit | result |"
echo "|---|---|---|---|---|"
for entry in "${CASES[@]}"; do
  IFS='|' read -r name minute _ <<< "$entry"
  [ -f "$out/$name/result" ] || continue
  IFS='|' read -r verdict figure limit detail < "$out/$name/result"
  case "$minute" in
    60s) minute="60 s (kestrava-host)" ;;
    wine) minute="6 s (test host, wine64)" ;;
    *) minute="$((minute / 1000)) s" ;;
  esac
  echo "| $name | $minute | $figure${detail:+ ($detail)} | $limit | $verdict |"
  if [ "$verdict" = PASS ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo
for name in "${names[@]}"; do
  if ! grep -q '^PASS' "$out/$name/result"; then
    echo "--- $name: $out/$name/case.log"
    tail -n 30 "$out/$name/case.log" 2> /dev/null || true
    tail -n 10 "$out/$name/output" 2> /dev/null || true
  fi
done
echo "faults: $passed passed, $failed failed"
if ((failed == 0 && keep == 0)); then
  rm -rf "$out"
else
  echo "The cases' folders: $out"
fi
((failed == 0))
