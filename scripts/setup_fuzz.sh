#!/usr/bin/env bash
# Installs what `make fuzz` needs beyond scripts/setup.sh: clang and its
# runtime libraries (libFuzzer, ASan, UBSan). Kept apart so that the normal
# set-up and CI stay lean. Idempotent.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/debian_packages.sh"

packages=(clang libclang-rt-14-dev)

install_missing_packages setup_fuzz "${packages[@]}"
