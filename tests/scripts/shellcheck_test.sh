#!/usr/bin/env bash
# Lints the project's shell scripts with shellcheck. Without shellcheck the
# test is skipped (exit 77), or fails when KESTRAVA_REQUIRE_PEERS=1.
# Usage: tests/scripts/shellcheck_test.sh <project root>
set -euo pipefail
root="$1"
if ! command -v shellcheck > /dev/null; then
  echo "shellcheck is not installed (Debian package shellcheck)"
  if [ "${KESTRAVA_REQUIRE_PEERS:-0}" = "1" ]; then exit 1; fi
  exit 77
fi
mapfile -t files < <(find "$root/scripts" "$root/.ci" "$root/tests/scripts" "$root/tests/windows" "$root/tests/release" "$root/tests/faults" -type f \
  \( -name '*.sh' -o -path "$root/.ci/*" \) | sort)
echo "shellcheck ${files[*]#"$root/"}"
shellcheck -x "${files[@]}"
