#!/usr/bin/env bash
# Formats our C++ sources (src, host, sim, tests, bench, fuzz) with .clang-format.
#   scripts/format.sh              rewrite the files in place
#   scripts/format.sh --check      change nothing; list what is not formatted, exit 1 if any
#   scripts/format.sh [--check] FILE...   only these files
# Only files under version control are touched: build folders and generated
# files are never formatted. CLANG_FORMAT names another binary (the layout is
# tuned for Debian's clang-format 14; other versions may differ in detail).
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
check=0
if [[ "${1:-}" == "--check" ]]; then
  check=1
  shift
fi

if ! command -v "$CLANG_FORMAT" >/dev/null 2>&1; then
  echo "format.sh: $CLANG_FORMAT not found (Debian: apt-get install clang-format)" >&2
  exit 2
fi
version="$("$CLANG_FORMAT" --version)"
if [[ "$version" != *"version 14."* ]]; then
  echo "format.sh: note: $version; the layout is tuned for clang-format 14" >&2
fi

files=()
if [[ $# -gt 0 ]]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- src host sim tests bench fuzz |
                       grep -E '\.(cpp|h)$')
fi
[[ ${#files[@]} -gt 0 ]] || exit 0

if [[ $check -eq 1 ]]; then
  if ! printf '%s\0' "${files[@]}" |
      xargs -0 -n 32 "$CLANG_FORMAT" --style=file --dry-run -Werror; then
    echo "format.sh: the files above differ from .clang-format's layout (run scripts/format.sh)" >&2
    exit 1
  fi
  echo "format.sh: ${#files[@]} files match .clang-format's layout"
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 "$CLANG_FORMAT" --style=file -i
fi
