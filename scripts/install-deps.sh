#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing)
# Pizzadrop needs, when they are missing. apt-get as root, sudo otherwise.
set -euo pipefail

packages=(cmake make g++ pkg-config libsdl2-dev libx11-dev)
if [[ "${1:-}" == "test" ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
             xvfb xfonts-base libxtst-dev imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "== all needed packages are installed"
  exit 0
fi

echo "== installing missing packages: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
