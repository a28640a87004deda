#!/usr/bin/env bash
# The include-direction check fails on every kind of escape. Each case plants
# one file into a fresh copy of the tree (src/, sim/, host/, tests/support/)
# and expects the check to fail naming it; the copy without a plant passes.
# Link edges come from a small CMake project of three layers built with the
# project's own layer functions, once as it should be and once per planted
# link.
#
# Usage: include_direction_planted_test.sh <project root> <layer map> <cmake>
set -euo pipefail
root="$1"
map="$2"
cmake="$3"
check="$(dirname "$0")/include_direction_test.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
# expect_failure NAME WHAT TREE MAP: the check on TREE and MAP fails and
# says WHAT.
expect_failure() {
  local out
  if out="$("$check" "$3" "$4" 2>&1)"; then
    echo "FAIL $1: the check passed"
    failures=$((failures + 1))
  elif [[ "$out" != *"$2"* ]]; then
    echo "FAIL $1: the check failed without saying \"$2\":"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $1: ${out%%$'\n'*}"
  fi
}

# ---- includes, planted into a copy of the tree ------------------------------

tree="$work/tree"
fresh_tree() {
  rm -rf "$tree"
  mkdir -p "$tree/tests"
  cp -r "$root/src" "$root/sim" "$root/host" "$tree/"
  cp -r "$root/tests/support" "$tree/tests/"
}

fresh_tree
if ! out="$("$check" "$tree" "$map" 2>&1)"; then
  echo "FAIL the copy without a plant does not pass:"
  echo "$out"
  exit 1
fi

# NAME | file to plant | its include line | what the check must say
cases=(
  'simulation library|src/bot/Planted.cpp|#include "sim/OscarServer.h"|outside the layers'
  'host|src/net/Planted.cpp|#include "host/core/ActionText.h"|outside the layers'
  'test support by its folder|src/direct/Planted.cpp|#include "support/peers.h"|outside the layers'
  'test support from the root|src/toolkit/Planted.h|#include "tests/support/peers.h"|outside the layers'
  'angle brackets|src/platform/Planted.cpp|#include <sim/OscarServer.h>|outside the layers'
  'relative path out of src|src/settings/Planted.cpp|#include "../../sim/OscarServer.h"|outside the layers'
  'Qt window header in the shared form|src/ui/form/Planted.cpp|#include "ui/FormDll.h"|comes after src/ui/form/'
  'Win32 window header in the shared form|src/ui/form/Planted.h|#include "ui/win/SettingsWindow.h"|comes after src/ui/form/'
  'Qt window header in the Win32 windows|src/ui/win/Planted.cpp|#include "ui/SettingsWindows.h"|comes after src/ui/win/'
  'window in the bot|src/bot/Planted.h|#include "ui/form/SettingsForm.h"|comes after src/bot/'
  'a layer above|src/toolkit/Planted.cpp|#include "net/ICQSock.h"|comes after src/toolkit/'
  'plug-in in the ICQ client|src/icq/client/Planted.cpp|#include "plugin/HostPort.h"|comes after src/icq/client/'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name file include says <<< "$entry"
  fresh_tree
  printf '%s\n' "$include" > "$tree/$file"
  expect_failure "$name" "$says" "$tree" "$map"
done

# A folder of src/ that is in no layer, and a layer including it.
fresh_tree
mkdir -p "$tree/src/extra"
printf 'inline int Extra() { return 1; }\n' > "$tree/src/extra/Extra.h"
expect_failure "folder in no layer" "src/extra/ is in no layer: add it to KESTRAVA_LAYERS" "$tree" "$map"
printf '#include "extra/Extra.h"\n' > "$tree/src/bot/Planted.cpp"
expect_failure "include of a folder in no layer" "of src/extra/, which is in no layer" "$tree" "$map"

# Test code compiled into the host.
fresh_tree
printf '#include "support/peers.h"\n' > "$tree/host/Planted.cpp"
expect_failure "test code in the host" "compile test code into the host" "$tree" "$map"

# ---- link edges, from CMake -----------------------------------------------

# A project of the layers low, mid and high (one header each), configured
# with the project's layer functions, beside a library that is no layer
# (other/) and a layer library in a folder missing from the list (unlisted/,
# added only by a plant); PLANT is CMake code added at its end.
configure_layers() {
  local project="$work/layers"
  rm -rf "$project"
  mkdir -p "$project/low" "$project/mid" "$project/high" "$project/other" "$project/unlisted"
  cat > "$project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(Layers LANGUAGES NONE)
include($root/cmake/KestravaWarnings.cmake)
include($root/cmake/KestravaLayers.cmake)
set(KESTRAVA_LAYERS low mid high)
kestrava_add_layers(\${KESTRAVA_LAYERS})
add_subdirectory(other)
$1
EOF
  printf 'kestrava_layer(lib_low)\n' > "$project/low/CMakeLists.txt"
  printf 'kestrava_layer(lib_mid PUBLIC_LIBS lib_low)\n' > "$project/mid/CMakeLists.txt"
  printf 'kestrava_layer(lib_high PUBLIC_LIBS lib_mid lib_low)\n' > "$project/high/CMakeLists.txt"
  printf 'add_library(lib_other INTERFACE)\n' > "$project/other/CMakeLists.txt"
  printf 'kestrava_layer(lib_unlisted PUBLIC_LIBS lib_low)\n' > "$project/unlisted/CMakeLists.txt"
  for layer in low mid high; do
    printf '#pragma once\n' > "$project/$layer/$layer.h"
  done
  mkdir -p "$project/src"
  if ! "$cmake" -S "$project" -B "$project/build" > "$work/cmake.log" 2>&1; then
    echo "FAIL the layer project does not configure:"
    cat "$work/cmake.log"
    exit 1
  fi
  layers_tree="$project"
  layers_map="$project/build/kestrava-layers.txt"
}

configure_layers ""
if ! out="$("$check" "$layers_tree" "$layers_map" 2>&1)"; then
  echo "FAIL the layer project without a plant does not pass:"
  echo "$out"
  exit 1
fi

configure_layers "target_link_libraries(lib_mid INTERFACE lib_high)"
expect_failure "link to a layer above" "lib_mid (mid/) links lib_high (high/), which comes after it" \
  "$layers_tree" "$layers_map"
configure_layers "target_link_libraries(lib_low INTERFACE lib_other)"
expect_failure "link to a library outside the layers" "lib_low (low/) links lib_other (other/), which is no layer library" \
  "$layers_tree" "$layers_map"
configure_layers "add_subdirectory(unlisted)"
expect_failure "layer library outside the list" "unlisted/ declares a layer library but is in no layer" \
  "$layers_tree" "$layers_map"

if (( failures > 0 )); then
  echo "$failures escape(s) went through"
  exit 1
fi
