#!/usr/bin/env bash
# Checks a 32-bit plug-in DLL from its disassembly: the export and every
# entry of the plug-in object's method table (IUnknown and IHostedPlugIn)
# use stdcall, so each one pops exactly the words its caller pushed ("ret
# $N", 4 bytes per word: the object, for a text method the hidden result
# pointer beside it, and the declared parameters), and every return of it
# does so.
# Usage: check_stdcall.sh OBJDUMP DLL
set -euo pipefail

objdump="$1"
dll="$2"
listing="$(mktemp)"
trap 'rm -f "$listing"' EXIT
"$objdump" -d --demangle --no-show-raw-insn "$dll" > "$listing"

# Function (as objdump prints it after demangling) and the bytes it pops.
expected=(
  "RegisterPlugIn=4"
  "kestrava::PlugInEntry::QueryInterface(void*, _GUID const*, void**)=12"
  "kestrava::PlugInEntry::AddRef(void*)=4"
  "kestrava::PlugInEntry::Release(void*)=4"
  "kestrava::PlugInEntry::IdentifierText(void*, void*)=8"
  "kestrava::PlugInEntry::ShortName(void*, void*)=8"
  "kestrava::PlugInEntry::VersionText(void*, void*)=8"
  "kestrava::PlugInEntry::DescriptionFor(void*, void*, wchar_t*)=12"
  "kestrava::PlugInEntry::MakerContact(void*, void*)=8"
  "kestrava::PlugInEntry::MakerHomePage(void*, void*)=8"
  "kestrava::PlugInEntry::LegalNotice(void*, void*)=8"
  "kestrava::PlugInEntry::RequiredHostVersion(void*, void*)=8"
  "kestrava::PlugInEntry::AttachHost(void*, kestrava::IDMInterface*)=8"
  "kestrava::PlugInEntry::OpenSettings(void*, wchar_t*)=8"
  "kestrava::PlugInEntry::PrepareUnload(void*)=4"
  "kestrava::PlugInEntry::HandleHostEvent(void*, void*, wchar_t*, wchar_t*)=16"
)

status=0
for entry in "${expected[@]}"; do
  name="${entry%=*}"
  bytes="${entry##*=}"
  # The function's blocks run from its label to the next blank line; the
  # label may carry the stdcall decoration "@N", and a ".cold" part split
  # off by the optimiser counts too.
  block="$(awk -v name="$name" '
    /^[0-9a-f]+ <.*>:$/ {
      label = $0
      sub(/^[0-9a-f]+ </, "", label)
      sub(/>:$/, "", label)
      sub(/\.cold$/, "", label)
      sub(/@[0-9]+$/, "", label)
      inside = (label == name)
      next
    }
    /^$/ { inside = 0 }
    inside { print }' "$listing")"
  if [ -z "$block" ]; then
    echo "FAIL: $name is not in the disassembly of $dll"
    status=1
    continue
  fi
  rets="$(printf '%s\n' "$block" | { grep -E $'\t''ret' || true; } | sed -E 's/.*\tret[lw]?[[:space:]]*//' | sort -u)"
  want="\$$(printf '0x%x' "$bytes")"
  if [ "$rets" != "$want" ]; then
    echo "FAIL: $name returns with [$(printf '%s' "$rets" | tr '\n' ' ')], expected ret $want"
    status=1
  fi
done
if [ "$status" -eq 0 ]; then echo "$dll: the export and all $((${#expected[@]} - 1)) methods pop their own arguments"; fi
exit "$status"
