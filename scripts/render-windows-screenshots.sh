#!/usr/bin/env bash
# Draws the native Win32 settings windows of the 64-bit Kestrava.dll under
# Wine on a private Xvfb into docs/screenshots/windows/ (settings-window.png,
# connection-window.png), filled from a sample INI file. Needs the Windows
# build (scripts/build-windows.sh --test, or at least its build-windows-x64
# tree) and the packages xvfb and imagemagick.
# Usage: scripts/render-windows-screenshots.sh [build-windows-x64]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-windows-x64}"
out="$root/docs/screenshots/windows"
"$root/scripts/install-deps.sh" xvfb imagemagick wine wine64
cmake --build "$build" --target kestrava-windowshots kestrava-testhost Kestrava -j "${KESTRAVA_BUILD_JOBS:-4}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/src/plugin/Kestrava.dll" "$work/"
winpath() {
  local path="Z:$1"
  printf '%s' "${path//\//\\}"
}

# The scene runs in the background; the pictures are taken once it has
# written where the windows are.
"$root/tests/windows/with_display.sh" "$build/wineprefix-display" /usr/lib/wine/wine64 \
  "$build/tests/windows/kestrava-windowshots.exe" "$(winpath "$build/tests/windows/kestrava-testhost.exe")" \
  "$(winpath "$work")" &
scene=$!
for _ in $(seq 1 600); do
  [ -s "$work/rects.txt" ] && break
  sleep 0.2
done
if [ ! -s "$work/rects.txt" ]; then
  echo "the windows did not appear" >&2
  kill "$scene" 2>/dev/null || true
  exit 1
fi
mkdir -p "$out"
# The display of the scene's Xvfb, from the Wine processes' environment.
pid="$(pgrep -n -f kestrava-windowshots.exe)"
DISPLAY="$(tr '\0' '\n' < "/proc/$pid/environ" | sed -n 's/^DISPLAY=//p')"
export DISPLAY
import -window root "$work/root.png"
while read -r name left top width height; do
  convert "$work/root.png" -crop "${width}x${height}+${left}+${top}" +repage "$out/$name.png"
  echo "$out/$name.png: ${width}x${height}"
done < "$work/rects.txt"
touch "$work/shot-done"
wait "$scene"
