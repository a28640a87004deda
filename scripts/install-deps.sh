#!/usr/bin/env bash
# Installs the Debian packages Kestrava needs to build and test, when missing.
# With arguments it installs those packages instead (when missing).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev fonts-dejavu-core
  clang libclang-rt-14-dev clang-format
  aria2 dante-server microsocks tinyproxy shellcheck
)
if (($#)); then PACKAGES=("$@"); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  # As root apt-get runs as it is; otherwise through sudo, keeping the
  # non-interactive front end in the environment it passes on.
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo -E); fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another apt-get (a second build on the same machine) may hold dpkg's
  # lock for a while: wait for it instead of failing at once.
  lock=(-o DPkg::Lock::Timeout=900)
  "${as_root[@]}" apt-get "${lock[@]}" update -q
  "${as_root[@]}" apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi
