#!/usr/bin/env bash
# Checks the packages scripts/package.sh left in dist/:
#   the zip: exactly README.txt, LICENSE.txt and the two DLLs; the texts as
#     Notepad shows them (UTF-8 with a byte-order mark, CR LF); each DLL read
#     back from its PE image: machine, exports, version resource;
#   the .deb: its files and dependencies, and lintian (no errors).
# With --install (as root, as CI does) it also installs the .deb with
# apt-get, runs the installed kestrava-host (--version, --help, its manual
# page, and a headless run with the installed plug-in against the scripted
# OSCAR server), removes it again, and checks that a user's settings stayed.
# The checking programs come from the test build (BUILD_DIR, default build).
# Usage: scripts/check-packages.sh [--install]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
install=0
if [ "${1:-}" = "--install" ]; then install=1; fi
version="$(sed -n 's/^project(Kestrava VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
legal="Copyright (C) 2026 The Kestrava developers"
build="${BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs="${KESTRAVA_BUILD_JOBS:-$(nproc)}"
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

"$root/scripts/install-deps.sh" unzip lintian man-db file
if [ ! -x "$build/tests/release/kestrava-check-dll" ] ||
  [ ! -x "$build/tests/release/release_installed_test" ]; then
  cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" -j "$jobs" --target kestrava-check-dll release_installed_test

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The Windows zip.
zip_file="$root/dist/Kestrava-$version-windows.zip"
if [ ! -f "$zip_file" ]; then
  fail "no $zip_file (scripts/package.sh)"
else
  listed="$(unzip -Z1 "$zip_file" | sort | tr '\n' ' ')"
  [ "$listed" = "LICENSE.txt README.txt x64/Kestrava.dll x86/Kestrava.dll " ] ||
    fail "the zip holds [$listed]"
  unzip -q "$zip_file" -d "$work/zip"
  for text in README.txt LICENSE.txt; do
    file="$work/zip/$text"
    [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" = "efbbbf" ] || fail "$text has no UTF-8 byte-order mark"
    lines="$(wc -l <"$file")"
    crlf="$(grep -c $'\r$' "$file" || true)"
    if [ "$lines" -eq 0 ] || [ "$lines" != "$crlf" ]; then
      fail "$text: $crlf of $lines lines end in CR LF"
    fi
    iconv -f UTF-8 -t UTF-16 "$file" >/dev/null || fail "$text is not UTF-8"
  done
  grep -q "Kestrava $version" "$work/zip/README.txt" || fail "README.txt does not name version $version"
  grep -q "Copyright (C) 2026 The Kestrava developers" "$work/zip/LICENSE.txt" || fail "LICENSE.txt has no copyright line"
  for arch in x86 x64; do
    "$build/tests/release/kestrava-check-dll" "$work/zip/$arch/Kestrava.dll" "$arch" "$version" "$legal" ||
      fail "$arch/Kestrava.dll"
  done
fi

# The Debian package, as files.
deb="$(find "$root/dist" -maxdepth 1 -name "kestrava_${version}_*.deb" -print -quit 2>/dev/null || true)"
if [ -z "$deb" ]; then
  fail "no dist/kestrava_${version}_*.deb (scripts/package.sh)"
  exit 1
fi
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
plugin_dir="/usr/lib/$multiarch/kestrava/plugins"
contents="$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')"
for path in /usr/bin/kestrava-host "$plugin_dir/libKestrava.so" \
  /usr/lib/systemd/user/kestrava-host.service /usr/share/man/man1/kestrava-host.1.gz \
  /usr/share/doc/kestrava/README.md /usr/share/doc/kestrava/copyright \
  /usr/share/doc/kestrava/changelog.gz; do
  printf '%s\n' "$contents" | grep -qx "$path" || fail "the .deb has no $path"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb's version is $(dpkg-deb -f "$deb" Version)"
depends="$(dpkg-deb -f "$deb" Depends)"
for dependency in aria2 libqt6core6 libqt6widgets6 libqt6network6 libc6 libstdc++6; do
  case ", $depends," in
    *", $dependency"[\ ,]*) ;;
    *) fail "the .deb does not depend on $dependency (Depends: $depends)" ;;
  esac
done
dpkg-deb -x "$deb" "$work/deb"
grep -q '^ExecStart=/usr/bin/kestrava-host --headless$' "$work/deb/usr/lib/systemd/user/kestrava-host.service" ||
  fail "the unit does not start /usr/bin/kestrava-host"
lintian_out="$(lintian --tag-display-limit 0 "$deb" || true)"
printf '%s\n' "$lintian_out"
if printf '%s\n' "$lintian_out" | grep -q '^E: '; then fail "lintian reports errors"; fi

# The Debian package, installed and run.
if [ "$install" -eq 1 ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo -E); fi
  export DEBIAN_FRONTEND=noninteractive
  lock=(-o DPkg::Lock::Timeout=900)
  "${as_root[@]}" apt-get "${lock[@]}" install -y -q --no-install-recommends "$deb"
  # A user's settings, as an earlier run would have left them.
  home="$work/home"
  mkdir -p "$home/.local/share/kestrava" "$home/.config/kestrava"
  printf '[ICQ]\r\nUIN=700001\r\n' >"$home/.local/share/kestrava/Kestrava.INI"
  printf 'download-dir = ~/Downloads\n' >"$home/.config/kestrava/kestrava-host.conf"
  settings_before="$(cd "$home" && find . -type f -exec sha256sum {} + | sort)"

  reported="$(HOME="$home" /usr/bin/kestrava-host --version)"
  [ "$reported" = "kestrava-host $version" ] || fail "installed kestrava-host --version says '$reported'"
  HOME="$home" /usr/bin/kestrava-host --help | grep -q -- '--headless' || fail "installed kestrava-host --help"
  man -w kestrava-host >/dev/null || fail "man finds no kestrava-host page"
  MANWIDTH=80 man kestrava-host 2>/dev/null | grep -q "kestrava-host $version" || fail "the manual page does not show version $version"
  KESTRAVA_INSTALLED_HOST=/usr/bin/kestrava-host KESTRAVA_REQUIRE_PEERS=1 QT_QPA_PLATFORM=offscreen \
    "$build/tests/release/release_installed_test" || fail "the installed kestrava-host's headless run"
  # Nothing of a user's was written into the system's plug-in folder.
  left="$(find "$plugin_dir" -mindepth 1 ! -name libKestrava.so)"
  [ -z "$left" ] || fail "files written into $plugin_dir: $left"

  "${as_root[@]}" apt-get "${lock[@]}" remove -y -q kestrava
  [ ! -e /usr/bin/kestrava-host ] || fail "/usr/bin/kestrava-host is still there after removal"
  [ ! -e "/usr/lib/$multiarch/kestrava" ] || fail "/usr/lib/$multiarch/kestrava is still there after removal"
  settings_after="$(cd "$home" && find . -type f -exec sha256sum {} + | sort)"
  [ "$settings_before" = "$settings_after" ] || fail "removing the package changed a user's settings"
fi

if [ "$status" -eq 0 ]; then
  echo "packages of version $version: checked"
fi
exit "$status"
