#!/usr/bin/env bash
# The project's version (CMakeLists.txt) is the one kestrava-host reports, the
# one on its manual page, and the one in the README's package names; and the
# manual page lists every option --help shows.
# Usage: version_agrees_test.sh VERSION KESTRAVA-HOST MANPAGE SOURCE-DIR
set -euo pipefail

version="$1"
host="$2"
manpage="$3"
source="$4"
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

reported="$(env -u DISPLAY -u WAYLAND_DISPLAY "$host" --version)"
[ "$reported" = "kestrava-host $version" ] || fail "kestrava-host --version says '$reported', not 'kestrava-host $version'"

title="$(grep -m1 '^\.TH ' "$manpage")"
case "$title" in
  *"kestrava-host $version"*) ;;
  *) fail "the manual page's title line '$title' does not name version $version" ;;
esac

# Every long option of --help is on the manual page (written \-\-name there).
options="$(env -u DISPLAY -u WAYLAND_DISPLAY "$host" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)"
[ -n "$options" ] || fail "kestrava-host --help lists no options"
for option in $options; do
  grep -q -- "$(printf '%s' "$option" | sed 's/-/\\\\-/g')" "$manpage" || fail "the manual page does not describe $option"
done

# The package names the README gives carry this version.
mentions="$(grep -o -E 'Kestrava-[0-9][0-9.]*[0-9]-windows\.zip|kestrava_[0-9][0-9.]*[0-9]_amd64\.deb' "$source/README.md" | sort -u)"
[ -n "$mentions" ] || fail "README.md names no package"
for name in $mentions; do
  case "$name" in
    "Kestrava-$version-windows.zip" | "kestrava_${version}_amd64.deb") ;;
    *) fail "README.md names $name, not version $version" ;;
  esac
done

[ "$status" -eq 0 ] && echo "version $version: kestrava-host, its manual page and README.md agree"
exit "$status"
