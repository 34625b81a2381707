#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that building and testing Fylex need and that are missing.
# Safe to run again: it installs nothing when everything is present. Pass --bench to add the tools
# the benchmark comparison runs.
set -euo pipefail

# clang and its runtime libraries build the fuzz targets (libFuzzer) beside the g++ build.
packages=(g++ make cmake libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev)
# The viewer on Qt 6, and what runs it in a real X window from outside: a virtual screen, a window
# manager, input, the clipboard read from another program, window and accessibility inspection,
# screenshots and a fixed-pitch font.
packages+=(qt6-base-dev xvfb xauth openbox xdotool xclip x11-utils imagemagick dbus-x11 at-spi2-core
           python3-pyatspi fonts-dejavu-core)
# Installing and packaging: the icon's PNG sizes, the Debian package with its computed dependencies,
# and the checks of the desktop entry, the manual pages and the package.
packages+=(librsvg2-bin gzip dpkg-dev file binutils desktop-file-utils man-db bsdextrautils lintian)
# Killing zvx at each system call of a save, in the tests of what a kill leaves behind.
packages+=(strace)
# zvx's record tests read its JSON and CSV with Python; the README's collection search runs SQLite.
packages+=(python3 sqlite3)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(ripgrep time)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
