#!/usr/bin/env bash
# Checks a plug-in DLL from its PE headers (objdump -p): it imports only
# Windows' own system libraries (the C++ runtime, libgcc and winpthread are
# linked in) and exports exactly one name, RegisterPlugIn, undecorated.
# Usage: check_dll.sh OBJDUMP DLL
set -euo pipefail

objdump="$1"
dll="$2"
headers="$("$objdump" -p "$dll")"

# Libraries every Windows installation has.
system_dlls=" kernel32.dll user32.dll oleaut32.dll ole32.dll ws2_32.dll advapi32.dll msvcrt.dll shell32.dll gdi32.dll comctl32.dll "

status=0
imports="$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')"
if [ -z "$imports" ]; then
  echo "FAIL: no import table found in $dll"
  status=1
fi
for lib in $imports; do
  case "$system_dlls" in
    *" $lib "*) ;;
    *) echo "FAIL: $dll imports $lib, which is not a Windows system library"; status=1 ;;
  esac
done

# The export table lists its names after "[Ordinal/Name Pointer] Table".
exports="$(printf '%s\n' "$headers" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p')"
if [ "$exports" != "RegisterPlugIn" ]; then
  echo "FAIL: $dll exports [$(printf '%s' "$exports" | tr '\n' ' ')] instead of exactly RegisterPlugIn"
  status=1
fi

if [ "$status" -eq 0 ]; then
  echo "$dll: imports $(printf '%s' "$imports" | tr '\n' ' ')- exports RegisterPlugIn"
fi
exit "$status"
