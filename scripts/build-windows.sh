#!/usr/bin/env bash
# Cross-builds the plug-in for Windows with Debian's mingw-w64 and leaves
#   dist/windows/x86/Kestrava.dll   (32-bit hosts)
#   dist/windows/x64/Kestrava.dll   (64-bit hosts)
# Installs the cross compilers (and Wine and Xvfb, for the Windows tests;
# the settings-window tests need a display) when missing.
# With --test it also builds the Windows tests and runs them with ctest: the
# static checks of both DLLs, and the unit tests of each build under Wine:
# the 64-bit build under wine64, the 32-bit one under wine32's loader
# (scripts/setup-wine32.sh makes this machine run it first: natively, or
# under qemu-i386 where the kernel refuses 32-bit programs).
# Usage: scripts/build-windows.sh [--test] [build-type]   (default Release)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
run_tests=0
if [ "${1:-}" = "--test" ]; then
  run_tests=1
  shift
fi
build_type="${1:-Release}"

"$root/scripts/install-deps.sh" \
  cmake ninja-build \
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64 \
  googletest wine wine64 xvfb imagemagick
# When this machine cannot run 32-bit programs at all, the 32-bit build's
# tests fail, saying why; the 64-bit build and its tests still run.
if [ "$run_tests" -eq 1 ] && ! "$root/scripts/setup-wine32.sh"; then
  echo "The 32-bit Windows tests will fail: this machine cannot run 32-bit programs (above)" >&2
fi
failed=()

jobs="${KESTRAVA_BUILD_JOBS:-$(nproc)}"
for arch in x86 x64; do
  case "$arch" in
    x86) toolchain="toolchain-mingw-i686.cmake"; prefix="i686-w64-mingw32" ;;
    x64) toolchain="toolchain-mingw-x86_64.cmake"; prefix="x86_64-w64-mingw32" ;;
  esac
  build="$root/build-windows-$arch"
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
    -DKESTRAVA_WERROR=ON
  if [ "$run_tests" -eq 1 ]; then
    cmake --build "$build" -j "$jobs"
    ctest --test-dir "$build" -j "$jobs" --output-on-failure || failed+=("$arch")
  else
    cmake --build "$build" -j "$jobs" --target Kestrava
  fi
  # The shipped DLL without its symbol table (the export table stays).
  mkdir -p "$root/dist/windows/$arch"
  "$prefix-strip" -o "$root/dist/windows/$arch/Kestrava.dll" "$build/src/plugin/Kestrava.dll"
  echo "dist/windows/$arch/Kestrava.dll: $(stat -c %s "$root/dist/windows/$arch/Kestrava.dll") bytes"
done
if ((${#failed[@]})); then
  echo "Windows tests failed: ${failed[*]}" >&2
  exit 1
fi
