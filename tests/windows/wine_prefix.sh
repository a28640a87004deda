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
exec "$wine" wineboot --init
