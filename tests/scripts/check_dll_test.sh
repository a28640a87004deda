#!/usr/bin/env bash
# tests/windows/check_dll.sh against stand-in objdump outputs: a clean DLL
# passes; a DLL that imports the C++ runtime, winpthread or libgcc, exports
# a decorated or a second name, or has no import table fails.
# Usage: tests/scripts/check_dll_test.sh <project root>
set -euo pipefail
root="$1"
check="$root/tests/windows/check_dll.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The stand-in prints the file named after the DLL argument.
cat > "$work/objdump" <<'STUB'
#!/usr/bin/env bash
cat "$2"
STUB
chmod +x "$work/objdump"

# Writes a stand-in `objdump -p` output with the given imports and exports.
fixture() {
  local name="$1" imports="$2" exports="$3"
  {
    echo "Kestrava.dll:     file format pei-x86-64"
    echo "The Import Tables (interpreted .idata section contents)"
    for lib in $imports; do
      printf '\tDLL Name: %s\n\tvma:  Hint/Ord Member-Name Bound-To\n\n' "$lib"
    done
    echo "The Export Tables (interpreted .edata section contents)"
    echo "[Ordinal/Name Pointer] Table"
    local i=0
    for e in $exports; do
      printf '\t[%4d] %s\n' "$i" "$e"
      i=$((i + 1))
    done
    echo
  } > "$work/$name"
}

failures=0
expect() {
  local want="$1" name="$2"
  if "$check" "$work/objdump" "$work/$name" > "$work/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: expected $want, got $got"
    cat "$work/out"
    failures=$((failures + 1))
  fi
}

fixture clean "KERNEL32.dll msvcrt.dll OLEAUT32.dll USER32.dll WS2_32.dll" "RegisterPlugIn"
expect pass clean
fixture cxx-runtime "KERNEL32.dll libstdc++-6.dll" "RegisterPlugIn"
expect fail cxx-runtime
fixture winpthread "KERNEL32.dll libwinpthread-1.dll" "RegisterPlugIn"
expect fail winpthread
fixture libgcc "KERNEL32.dll libgcc_s_dw2-1.dll" "RegisterPlugIn"
expect fail libgcc
fixture decorated "KERNEL32.dll" "RegisterPlugIn@4"
expect fail decorated
fixture two-exports "KERNEL32.dll" "RegisterPlugIn _ZN8kestrava12CreatePlugInEPPNS_13IHostedPlugInE"
expect fail two-exports
fixture no-exports "KERNEL32.dll" ""
expect fail no-exports
fixture no-imports "" "RegisterPlugIn"
expect fail no-imports

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "check_dll.sh: every case as expected"
