#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12: system packages and
# the .venv (Debian's python3.11 plus the pinned PyPI packages). Idempotent:
# a second run installs nothing and takes a second.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/debian_packages.sh"

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

packages=(
  g++ cmake ninja-build ccache pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev nlohmann-json3-dev robin-map-dev libpugixml-dev
  libminizip-dev zlib1g-dev libarchive-dev libcurl4-openssl-dev
  libhdf5-dev libmatio-dev
  libimgui-dev libstb-dev libglfw3-dev libfreetype-dev libcairo2-dev libgl-dev
  libgl1-mesa-dri libx11-dev libxrandr-dev x11-xserver-utils python3-fonttools
  python3.11 python3.11-dev python3.11-venv
  xvfb xdotool xclip fonts-dejavu-core 7zip poppler-utils
  zenity libnotify-bin xdg-utils x11-utils
)

install_missing_packages setup "${packages[@]}"

venv="$root/.venv"
stamp="$venv/.requirements.sha256"
want=$(sha256sum requirements.txt | cut -d' ' -f1)
if [ ! -x "$venv/bin/python" ] || [ "$("$venv/bin/python" -c 'import sys; print(sys.executable)' 2>/dev/null)" = "" ]; then
  echo "setup: creating .venv from /usr/bin/python3.11"
  rm -rf "$venv"
  /usr/bin/python3.11 -m venv "$venv"
fi
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "setup: installing Python packages into .venv"
  "$venv/bin/python" -m pip install -q --disable-pip-version-check -r requirements.txt
  echo "$want" > "$stamp"
fi
