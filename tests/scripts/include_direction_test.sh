#!/usr/bin/env bash
# The layers point down: every include of a project header in src/ and every
# link between layer libraries goes to a layer listed before its own in
# KESTRAVA_LAYERS (CMakeLists.txt), and nothing in src/ reaches outside the
# layers (sim/, host/, tests/, a folder that is in no layer). The host and the
# simulation library compile no code out of tests/.
#
# Usage: include_direction_test.sh <project root> <layer map>
# The layer map is the file CMake writes into the build tree
# (kestrava-layers.txt, see cmake/KestravaLayers.cmake): the layers in their
# order, the library of each and the link edges between project libraries.
set -euo pipefail
root="$1"
map="$2"
where="KESTRAVA_LAYERS in CMakeLists.txt"

if [[ ! -s "$map" ]]; then
  echo "no layer map at $map (configure the build tree first)"
  exit 1
fi

declare -A rank=() library_folder=() reported=()
layers=()
links=()
while read -r kind a b c; do
  case "$kind" in
    layer)
      rank["$a"]=${#layers[@]}
      layers+=("$a")
      ;;
    library) library_folder["$b"]="$a" ;;
    link) links+=("$a $b $c") ;;
  esac
done < "$map"
if (( ${#layers[@]} == 0 )); then
  echo "$map lists no layer"
  exit 1
fi

status=0
fail() {
  echo "$1"
  status=1
}

# layer_of PATH: sets `layer` to the layer folder holding PATH (relative to
# the root; the longest listed folder wins, so src/ui/form is not src/ui),
# or to "" when PATH is in none.
layer_of() {
  layer=""
  local folder
  for folder in "${layers[@]}"; do
    if [[ "$1" == "$folder"/* && ${#folder} -gt ${#layer} ]]; then
      layer="$folder"
    fi
  done
}

# resolve FILE INCLUDE: sets `target` to the project file the include names
# (relative to the root), looked up as the compiler would: next to FILE, then
# under src/, the root and tests/. Empty for a system or generated header.
resolve() {
  local dir="${1%/*}"
  target=""
  if [[ -f "$root/$dir/$2" ]]; then
    target="$(realpath -m --relative-to="$root" "$root/$dir/$2")"
  elif [[ -f "$root/src/$2" ]]; then
    target="src/$2"
  elif [[ -f "$root/$2" ]]; then
    target="$2"
  elif [[ -f "$root/tests/$2" ]]; then
    target="tests/$2"
  fi
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]'
sources=(-type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \))
while IFS= read -r -d '' file; do
  rel="${file#"$root"/}"
  folder="${rel%/*}"
  layer_of "$rel"
  if [[ -z "$layer" && -z "${reported[$folder]:-}" ]]; then
    reported["$folder"]=1
    fail "$folder/ is in no layer: add it to $where, in its place in the order (lowest first)"
  fi
done < <(find "$root/src" "${sources[@]}" -print0)

# One line per include: "path:#include ...".
while IFS= read -r line; do
  file="${line%%:*}"
  rel="${file#"$root"/}"
  [[ "${line#*:}" =~ $include_pattern ]] || continue
  included="${BASH_REMATCH[1]}"
  resolve "$rel" "$included"
  [[ -n "$target" ]] || continue
  layer_of "$rel"
  own="$layer"
  [[ -n "$own" ]] || continue
  if [[ "$target" != src/* ]]; then
    fail "$rel includes \"$included\" ($target), which is outside the layers: a layer builds only on the layers listed before it in $where"
    continue
  fi
  layer_of "$target"
  if [[ -z "$layer" ]]; then
    fail "$rel includes \"$included\" of ${target%/*}/, which is in no layer: add that folder to $where, in its place in the order (lowest first)"
  elif (( rank[$layer] > rank[$own] )); then
    fail "$rel includes \"$included\" of layer $layer/, which comes after $own/ in $where: move the code down, or the layer up"
  fi
done < <(find "$root/src" "${sources[@]}" -exec grep -HE "$include_pattern" {} + || true)

for folder in "${library_folder[@]}"; do
  if [[ -z "${rank[$folder]+set}" && -z "${reported[$folder]:-}" ]]; then
    reported["$folder"]=1
    fail "$folder/ declares a layer library but is in no layer: add it to $where, in its place in the order (lowest first)"
  fi
done

for edge in "${links[@]}"; do
  read -r from to to_folder <<< "$edge"
  from_folder="${library_folder[$from]}"
  if [[ -z "${library_folder[$to]+set}" ]]; then
    # A helper target of the layer's own folder (e.g. its Qt resources).
    [[ "$to_folder" == "$from_folder" ]] && continue
    fail "$from ($from_folder/) links $to ($to_folder/), which is no layer library: the layers build only on the layers listed before them in $where"
  elif [[ -n "${rank[$from_folder]+set}" ]] &&
       (( rank[${library_folder[$to]}] > rank[$from_folder] )); then
    fail "$from ($from_folder/) links $to (${library_folder[$to]}/), which comes after it in $where: link only layers listed before it"
  fi
done

if grep -rEn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(support|tests)/' "$root/sim" "$root/host"; then
  fail "the lines above compile test code into the host or the simulation library"
fi
exit "$status"
