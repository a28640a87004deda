#!/usr/bin/env bash
# Makes the release packages, named with the project's version:
#   dist/Kestrava-<version>-windows.zip   x86/Kestrava.dll and x64/Kestrava.dll
#                                         (stripped), README.txt (Russian and
#                                         English) and LICENSE.txt
#   dist/kestrava_<version>_<arch>.deb    kestrava-host, the plug-in, the
#                                         systemd user unit, the manual page,
#                                         the README and the licence
# The DLLs are the ones scripts/build-windows.sh left in dist/windows/; when
# they are missing, it runs that script first. scripts/check-packages.sh
# checks what this leaves.
# Usage: scripts/package.sh [--zip | --deb]   (default: both)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
make_zip=1
make_deb=1
case "${1:-}" in
  --zip) make_deb=0 ;;
  --deb) make_zip=0 ;;
  "") ;;
  *) echo "usage: $0 [--zip | --deb]" >&2; exit 2 ;;
esac

version="$(sed -n 's/^project(Kestrava VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
if [ -z "$version" ]; then
  echo "package.sh: no project version in CMakeLists.txt" >&2
  exit 1
fi
jobs="${KESTRAVA_BUILD_JOBS:-$(nproc)}"
dist="$root/dist"
mkdir -p "$dist"

# A text file as Notepad on any Windows shows it: UTF-8 with a byte-order
# mark, CR LF line ends.
windows_text() {
  printf '\357\273\277'
  sed -e "s/@KESTRAVA_VERSION@/$version/g" -e 's/\r$//' -e 's/$/\r/' "$1"
}

if [ "$make_zip" -eq 1 ]; then
  "$root/scripts/install-deps.sh" zip
  if [ ! -f "$dist/windows/x86/Kestrava.dll" ] || [ ! -f "$dist/windows/x64/Kestrava.dll" ]; then
    "$root/scripts/build-windows.sh"
  fi
  stage="$(mktemp -d)"
  trap 'rm -rf "$stage"' EXIT
  for arch in x86 x64; do
    mkdir -p "$stage/$arch"
    cp "$dist/windows/$arch/Kestrava.dll" "$stage/$arch/Kestrava.dll"
  done
  windows_text "$root/packaging/windows/README.txt.in" >"$stage/README.txt"
  # The project's licence, and the notices of the runtime linked into the DLLs.
  cat "$root/LICENSE" "$root/packaging/windows/third-party.txt" >"$stage/licence"
  windows_text "$stage/licence" >"$stage/LICENSE.txt"
  rm "$stage/licence"
  zip_file="$dist/Kestrava-$version-windows.zip"
  rm -f "$zip_file"
  (cd "$stage" && zip -q -X -D "$zip_file" README.txt LICENSE.txt x86/Kestrava.dll x64/Kestrava.dll)
  echo "$zip_file: $(stat -c %s "$zip_file") bytes"
fi

if [ "$make_deb" -eq 1 ]; then
  "$root/scripts/install-deps.sh" \
    build-essential cmake ninja-build qt6-base-dev libqt6opengl6-dev dpkg-dev file
  multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
  build="$root/build-package"
  # Debian's hardening flags, as a package built by its own tools gets them.
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DKESTRAVA_PLUGIN_INSTALL_DIR="lib/$multiarch/kestrava/plugins" \
    -DKESTRAVA_TESTS=OFF -DKESTRAVA_BENCH=OFF -DKESTRAVA_HOST_FINDS_BUILD_PLUGIN=OFF \
    -DKESTRAVA_WERROR="${KESTRAVA_WERROR:-OFF}" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
  cmake --build "$build" -j "$jobs"
  rm -f "$build"/kestrava_*.deb
  (cd "$build" && cpack -G DEB)
  deb="$(find "$build" -maxdepth 1 -name "kestrava_${version}_*.deb" -print -quit)"
  if [ -z "$deb" ]; then
    echo "package.sh: cpack made no kestrava_${version}_*.deb" >&2
    exit 1
  fi
  mv "$deb" "$dist/"
  echo "$dist/$(basename "$deb"): $(stat -c %s "$dist/$(basename "$deb")") bytes"
fi
