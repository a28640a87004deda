#!/usr/bin/env bash
# The demo on a fresh Debian 12 machine: installs what is missing (apt-get),
# builds kestrava-host and the Kestrava plug-in, and starts
# `kestrava-host --demo`: a local ICQ server, the bot online on it, aria2, a
# few sample files, and a chat in this terminal in which you are the bot's
# owner. Extra arguments go to kestrava-host.
#   scripts/demo.sh
#   BUILD_DIR=build-demo scripts/demo.sh --verbose
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

BUILD_DIR="${BUILD_DIR:-build-demo}"
mkdir -p "$BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKESTRAVA_TESTS=OFF -DKESTRAVA_BENCH=OFF > "$BUILD_DIR/configure.log" 2>&1 \
  || { cat "$BUILD_DIR/configure.log"; exit 1; }
cmake --build "$BUILD_DIR" --target kestrava-host Kestrava -j"$(nproc)"
exec "$BUILD_DIR/host/kestrava-host" --demo "$@"
