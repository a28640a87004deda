#!/usr/bin/env bash
# Installs what is missing, builds Kestrava and runs every test.
#   scripts/test.sh                  build in build/ and run the tests
#   KESTRAVA_SANITIZE=ON BUILD_DIR=build-asan scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

BUILD_DIR="${BUILD_DIR:-build}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DKESTRAVA_WERROR="${KESTRAVA_WERROR:-OFF}" \
  -DKESTRAVA_SANITIZE="${KESTRAVA_SANITIZE:-OFF}" \
  -DKESTRAVA_BENCH="${KESTRAVA_BENCH:-ON}"
cmake --build "$BUILD_DIR" -j"$(nproc)"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
