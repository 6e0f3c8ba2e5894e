#!/usr/bin/env bash
# Configures and builds into build/ (or $PELLOX_BUILD_DIR), with Debian's hardening flags: the
# Debian packages are made from this build.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PELLOX_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLOX_HARDENING=ON "$@" >/dev/null
cmake --build "$build"
