#!/usr/bin/env bash
# Checks a 32-bit plug-in DLL from its disassembly: the export and every
# method of the plug-in object's IUnknown and IHostedPlugIn use stdcall, so
# each one pops exactly its own arguments ("ret $N", 4 bytes per argument,
# `this` and the result pointer included) and every return of it does so.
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
  "kestrava::TZERoriPlugIn::QueryInterface(_GUID const&, void**)=12"
  "kestrava::TZERoriPlugIn::AddRef()=4"
  "kestrava::TZERoriPlugIn::Release()=4"
  "kestrava::TZERoriPlugIn::IdentifierText(wchar_t**)=8"
  "kestrava::TZERoriPlugIn::ShortName(wchar_t**)=8"
  "kestrava::TZERoriPlugIn::VersionText(wchar_t**)=8"
  "kestrava::TZERoriPlugIn::DescriptionFor(wchar_t*, wchar_t**)=12"
  "kestrava::TZERoriPlugIn::MakerContact(wchar_t**)=8"
  "kestrava::TZERoriPlugIn::MakerHomePage(wchar_t**)=8"
  "kestrava::TZERoriPlugIn::LegalNotice(wchar_t**)=8"
  "kestrava::TZERoriPlugIn::RequiredHostVersion(wchar_t**)=8"
  "kestrava::TZERoriPlugIn::AttachHost(kestrava::IDMInterface*)=8"
  "kestrava::TZERoriPlugIn::OpenSettings(wchar_t*)=8"
  "kestrava::TZERoriPlugIn::PrepareUnload()=4"
  "kestrava::TZERoriPlugIn::HandleHostEvent(wchar_t*, wchar_t*, wchar_t**)=16"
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
if [ "$status" -eq 0 ]; then echo "$dll: the export and all ${#expected[@]} methods pop their own arguments"; fi
exit "$status"
