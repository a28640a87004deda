#!/usr/bin/env bash
# Every include of a project header in src/ points down the layer order
# (the order of KESTRAVA_LAYERS), and neither the host nor the simulation
# library compiles code out of tests/.
#
# Usage: include_direction_test.sh <project root>
set -euo pipefail
root="$1"
layers=(platform toolkit net icq direct settings bot ui plugin)

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [[ "${layers[$i]}" == "$1" ]]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

status=0
while IFS= read -r -d '' file; do
  rel="${file#"$root"/src/}"
  own="$(rank "${rel%%/*}")"
  while IFS= read -r target; do
    if (( $(rank "$target") > own )); then
      echo "$rel includes a header of $target/, a layer above it"
      status=1
    fi
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)/.*|\1|p' "$file")
done < <(find "$root/src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if grep -rEn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(support|tests)/' "$root/sim" "$root/host"; then
  echo "the lines above compile test code into the host or the simulation library"
  status=1
fi
exit "$status"
