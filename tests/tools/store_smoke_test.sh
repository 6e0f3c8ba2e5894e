#!/usr/bin/env bash
# The store's smoke program never touches the user's own preferences: without an argument it runs
# in a temporary folder of its own and removes it; with a folder, it keeps its store there.
# Usage: store_smoke_test.sh SMOKE_PROGRAM
set -euo pipefail
smoke=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
export HOME="$work/home" XDG_STATE_HOME="$work/state" TMPDIR="$work/tmp"

fail() { echo "store_smoke_test: $*" >&2; exit 1; }

out=$("$smoke")
grep -q "smokeRuns = 1" <<<"$out" || fail "first run did not count: $out"
[ ! -e "$work/state" ] && [ ! -e "$work/home" ] || fail "it wrote below HOME or XDG_STATE_HOME"
[ -z "$(ls -A "$work/tmp")" ] || fail "it left its temporary folder behind: $(ls -A "$work/tmp")"

"$smoke" "$work/kept" >/dev/null
out=$("$smoke" "$work/kept")
grep -q "smokeRuns = 2" <<<"$out" || fail "runs in a given folder did not count up: $out"
[ ! -e "$work/state" ] || fail "it wrote into XDG_STATE_HOME"
