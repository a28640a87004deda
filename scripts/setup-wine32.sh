#!/usr/bin/env bash
# Makes this machine run Debian's 32-bit Wine loader (/usr/lib/wine/wine from
# wine32:i386), which the run-time tests of the 32-bit DLL need.
#
#  1. Installs wine32:i386 when missing (adding the i386 architecture).
#  2. Starts the loader (--version). Where the kernel runs 32-bit x86
#     programs, that is all.
#  3. Where it refuses them ("Exec format error": a kernel built with its
#     32-bit emulation off, booted without ia32_emulation=on), 32-bit x86
#     programs are handed to QEMU's user-mode emulator through binfmt_misc:
#     Debian's qemu-user, 8.1 or newer, is installed (from the release's
#     backports where the release itself has an older one: QEMU before 8.1
#     takes MAP_FIXED_NOREPLACE for a mere hint, and Wine, which reserves its
#     address space with it, then needs minutes to start and crashes), and
#     qemu-i386 is registered for i386 ELF programs. The 32-bit loader and the
#     32-bit programs it starts run emulated; 64-bit ones (the wineserver) run
#     natively.
#  4. Starts the loader again; when it still does not start, says why and
#     exits 1.
# Prints one line saying how 32-bit programs run here. Needs root (or sudo)
# for the installs and the registration.
# Usage: scripts/setup-wine32.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
loader=/usr/lib/wine/wine
binfmt=/proc/sys/fs/binfmt_misc
entry="$binfmt/qemu-i386"
# i386 ELF executables and shared objects (e_ident class 32-bit, little
# endian; e_type 2 or 3; e_machine 3), as binfmt_misc reads the escapes.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo -E); fi
apt=(apt-get -o DPkg::Lock::Timeout=900)
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "FAIL: this machine cannot run 32-bit programs: $*" >&2
  exit 1
}

# True when the QEMU at $1 is 8.1 or newer.
qemu_fit() {
  local version
  version="$("$1" --version 2>/dev/null | sed -n 's/.* version \([0-9][0-9.]*\).*/\1/p' | head -n1)"
  [ -n "$version" ] && dpkg --compare-versions "$version" ge 8.1
}

# Installs qemu-user 8.1 or newer: from the release when it has one, from its
# backports otherwise (backports stay pinned below the release, so nothing
# else is taken from there).
install_qemu() {
  if command -v qemu-i386 >/dev/null && qemu_fit "$(command -v qemu-i386)"; then return; fi
  "${as_root[@]}" "${apt[@]}" update -q
  local candidate codename mirror
  candidate="$(apt-cache policy qemu-user | sed -n 's/^ *Candidate: //p')"
  candidate="${candidate#*:}"
  if [ -n "$candidate" ] && [ "$candidate" != "(none)" ] &&
    dpkg --compare-versions "$candidate" ge 8.1; then
    "${as_root[@]}" "${apt[@]}" install -y -q --no-install-recommends qemu-user
    return
  fi
  codename="$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)"
  [ -n "$codename" ] || fail "no release code name in /etc/os-release to find qemu-user 8.1 or newer"
  # The mirror the release's own main component comes from.
  mirror="$(apt-cache policy | awk -v s="$codename/main" '$3 == s { print $2; exit }')"
  [ -n "$mirror" ] || fail "no Debian mirror for $codename in apt's sources to take qemu-user from"
  printf 'Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" "$codename" |
    "${as_root[@]}" tee "/etc/apt/sources.list.d/$codename-backports.sources" >/dev/null
  "${as_root[@]}" "${apt[@]}" update -q
  "${as_root[@]}" "${apt[@]}" install -y -q --no-install-recommends -t "$codename-backports" qemu-user
  qemu_fit "$(command -v qemu-i386)" || fail "qemu-user from $codename-backports is older than 8.1"
}

# Registers qemu-i386 for i386 programs (mounting binfmt_misc first where
# needed). F: the emulator is opened now, so the registration holds in every
# mount namespace and chroot.
register_qemu() {
  local qemu
  qemu="$(command -v qemu-i386)"
  if ! mountpoint -q "$binfmt"; then
    "${as_root[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" ||
      fail "binfmt_misc cannot be mounted at $binfmt to hand 32-bit programs to qemu-i386"
  fi
  if [ -f "$entry" ]; then
    if grep -qx "interpreter $qemu" "$entry" && qemu_fit "$qemu"; then
      echo 1 | "${as_root[@]}" tee "$entry" >/dev/null
      return
    fi
    echo -1 | "${as_root[@]}" tee "$entry" >/dev/null 2>&1 || true
  fi
  # Another run may register it at the same moment: then the entry is there.
  printf ':qemu-i386:M::%s:%s:%s:F' "$magic" "$mask" "$qemu" |
    "${as_root[@]}" tee "$binfmt/register" >/dev/null 2>&1 || [ -f "$entry" ] ||
    fail "qemu-i386 could not be registered in $binfmt for i386 programs"
}

# How a started loader runs: natively, or through the registered emulator.
report() {
  if [ -f "$entry" ] && grep -qx enabled "$entry"; then
    echo "32-bit programs run under $(sed -n 's/^interpreter //p' "$entry") ($1)"
  else
    echo "32-bit programs run natively ($1)"
  fi
}

if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
    "${as_root[@]}" "${apt[@]}" update -q
  fi
  "$root/scripts/install-deps.sh" wine32:i386
fi

# An emulator registered earlier that is too old for Wine is replaced.
if [ -f "$entry" ] && ! qemu_fit "$(sed -n 's/^interpreter //p' "$entry")"; then
  install_qemu
  register_qemu
fi

if out="$("$loader" --version 2>&1)"; then
  report "$out"
  exit 0
fi
case "$out" in
  *"Exec format error"*) ;;
  *) fail "$loader --version: $out" ;;
esac
echo "The kernel refuses 32-bit programs ($out); running them under qemu-i386"
install_qemu
register_qemu
out="$("$loader" --version 2>&1)" ||
  fail "$loader --version still fails with qemu-i386 registered: $out"
report "$out"
