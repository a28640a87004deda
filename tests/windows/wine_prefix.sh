#!/usr/bin/env bash
# Makes a Windows build's private Wine prefix (Wine's first start), after
# checking that this machine starts the Wine loader at all. The 32-bit loader
# needs a kernel that runs 32-bit x86 programs, or an emulator registered for
# them (scripts/setup-wine32.sh); without either its tests fail here, saying
# so, instead of each failing on its own without a reason.
# WINEPREFIX, and WINEARCH for a 32-bit prefix, come from the environment.
# Usage: wine_prefix.sh WINE
set -uo pipefail

wine="$1"
if ! version="$("$wine" --version 2>&1)"; then
  echo "FAIL: the Wine loader $wine does not start: $version"
  case "$version" in
    *"Exec format error"*)
      echo "This machine cannot run 32-bit programs: the kernel refuses them (its 32-bit" \
        "emulation is off; see dmesg) and no emulator is registered for them in binfmt_misc." \
        "scripts/setup-wine32.sh registers Debian's qemu-user for them." ;;
  esac
  exit 1
fi
echo "$version"

# Wine's first start in a new prefix has failed once on a busy machine
# ("could not load kernel32.dll" two seconds in) and not again in many tries:
# a failed start is shown, the prefix's Wine server stopped and the half-made
# prefix removed, and the start tried once more.
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver || true)"
for attempt in 1 2; do
  if output="$("$wine" wineboot --init 2>&1)"; then
    [ -z "$output" ] || echo "$output"
    exit 0
  fi
  echo "$output"
  echo "Wine's first start in $WINEPREFIX failed (attempt $attempt of 2)"
  if [ -n "$wineserver" ]; then "$wineserver" -k >/dev/null 2>&1 || true; fi
  rm -rf "$WINEPREFIX"
done
echo "FAIL: Wine could not make the prefix $WINEPREFIX"
exit 1
