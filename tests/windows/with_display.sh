#!/usr/bin/env bash
# Runs a Windows program under Wine with a display: Wine makes no top-level
# window without one. It starts a private Xvfb, uses a Wine prefix of its own
# (made on first use; Wine draws the window captions itself, as there is no
# window manager), runs the command, then stops that prefix's Wine server and
# the Xvfb.
# Usage: with_display.sh PREFIX WINE PROGRAM [ARGS...]   (WINE: the loader,
# wine64 or the 32-bit wine; WINEARCH=win32 in the environment for a 32-bit
# prefix)
# Without Xvfb the run is skipped (exit 77), or fails when
# KESTRAVA_REQUIRE_PEERS=1 (as in CI).
set -euo pipefail

prefix="$1"
wine="$2"
shift 2
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver || true)"

if ! command -v Xvfb >/dev/null 2>&1; then
  if [ "${KESTRAVA_REQUIRE_PEERS:-}" = "1" ]; then
    echo "FAIL: Xvfb is missing (Debian package xvfb)"
    exit 1
  fi
  echo "SKIP: Xvfb is missing (Debian package xvfb)"
  exit 77
fi

display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  if [ -n "$wineserver" ]; then WINEPREFIX="$prefix" "$wineserver" -k >/dev/null 2>&1 || true; fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 1 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "FAIL: Xvfb did not start"
  exit 1
fi
DISPLAY=":$(head -n1 "$display_file")"
export DISPLAY
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ ! -f "$prefix/system.reg" ]; then
  if ! made="$("$(dirname "${BASH_SOURCE[0]}")/wine_prefix.sh" "$wine")"; then
    echo "$made"
    exit 1
  fi
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # Wine's own fonts (Debian's fonts-wine: Tahoma, Marlett for the caption
  # buttons, ...) are not found from Debian's install path; the prefix's font
  # folder is searched, so they are put there.
  if [ -d /usr/share/wine/fonts ]; then
    mkdir -p "$prefix/drive_c/windows/Fonts"
    cp -n /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
  fi
  "$wineserver" -w
fi

set +e
"$wine" "$@"
status=$?
set -e
exit "$status"
