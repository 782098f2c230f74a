#!/usr/bin/env bash
# Installs what `make fuzz` needs beyond scripts/setup.sh: clang and its
# runtime libraries (libFuzzer, ASan, UBSan). Kept apart so that the normal
# set-up and CI stay lean. Idempotent.
set -euo pipefail

packages=(clang libclang-rt-14-dev)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup_fuzz: installing Debian packages: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
