#!/usr/bin/env bash
# Plays the demo scenario in the simulation and prints what Pellox recorded: the averages, the
# blamed packages and the notifications. State, socket and simulation live in a temporary folder,
# so the user's own preference store is never touched. Extra arguments go to pellox-host
# (for example --speed 30000).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PELLOX_BUILD_DIR:-$top/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/host/pellox-host" --simulate "$top/host/scenarios/demo.scenario" \
    --state "$work/state" --runtime "$work/runtime" --sim-dir "$work/sim" --report "$@"
