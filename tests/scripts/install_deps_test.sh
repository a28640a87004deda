#!/usr/bin/env bash
# Runs scripts/install-deps.sh with stand-ins for id, dpkg-query, apt-get and
# sudo first on PATH, and checks the exact commands it would run: as root and
# as an ordinary user, with packages missing and with none missing.
#   install_deps_test.sh <path to install-deps.sh>
set -euo pipefail

script="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
mkdir -p "$bin"

# id -u answers FAKE_UID; dpkg-query calls every package installed except the
# ones listed in FAKE_MISSING; apt-get and sudo write what they were asked to
# run into FAKE_LOG (apt-get with the front end it saw), and sudo runs the rest.
cat > "$bin/id" <<'STUB'
#!/usr/bin/env bash
if [ "${1:-}" = "-u" ]; then echo "$FAKE_UID"; else exec /usr/bin/id "$@"; fi
STUB
cat > "$bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
pkg="${*: -1}"
for m in $FAKE_MISSING; do
  if [ "$m" = "$pkg" ]; then echo "dpkg-query: no packages found matching $pkg" >&2; exit 1; fi
done
printf 'install ok installed'
STUB
cat > "$bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $* [DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}]" >> "$FAKE_LOG"
STUB
cat > "$bin/sudo" <<'STUB'
#!/usr/bin/env bash
echo "sudo $*" >> "$FAKE_LOG"
[ "$1" = "-E" ] || { echo "sudo stand-in: expected -E" >&2; exit 2; }
shift
exec "$@"
STUB
chmod +x "$bin"/*

failures=0
# check <name> <uid> <missing packages> <expected log lines...>
check() {
  local name="$1" uid="$2" missing="$3"
  shift 3
  local log="$work/$name.log" expected="$work/$name.expected"
  : > "$log"
  if [ $# -gt 0 ]; then printf '%s\n' "$@" > "$expected"; else : > "$expected"; fi
  if ! env PATH="$bin:$PATH" FAKE_UID="$uid" FAKE_MISSING="$missing" FAKE_LOG="$log" \
       DEBIAN_FRONTEND= bash "$script" > "$work/$name.out" 2>&1; then
    echo "FAIL $name: install-deps.sh failed:"; cat "$work/$name.out"
    failures=$((failures + 1))
    return
  fi
  if ! diff -u "$expected" "$log"; then
    echo "FAIL $name: other commands than expected"
    failures=$((failures + 1))
    return
  fi
  echo "ok   $name"
}

front="[DEBIAN_FRONTEND=noninteractive]"
check root-missing 0 "aria2 tinyproxy" \
  "apt-get -o DPkg::Lock::Timeout=900 update -q $front" \
  "apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends aria2 tinyproxy $front"
check user-missing 1000 "cmake" \
  "sudo -E apt-get -o DPkg::Lock::Timeout=900 update -q" \
  "apt-get -o DPkg::Lock::Timeout=900 update -q $front" \
  "sudo -E apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends cmake" \
  "apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends cmake $front"
check root-none-missing 0 ""
check user-none-missing 1000 ""

exit $((failures > 0))
