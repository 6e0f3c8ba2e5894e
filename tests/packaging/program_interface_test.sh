#!/usr/bin/env bash
# The programs' command lines, as a user or help2man meets them: --help prints the usage on
# standard output and --version "PROGRAM VERSION", both with exit status 0; an unknown option is
# refused on standard error with exit status 2. The app answers these without a display, and
# without one it says so in one line and exits 1 instead of aborting in Qt.
# Usage: program_interface_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect STATUS OUT ERR -- COMMAND...: runs it and checks its exit status and what it wrote
# (OUT and ERR: "empty", "some", "one line" or a text the output must begin with, case aside).
expect() {
  local status=$1 out=$2 err=$3 got
  shift 4
  got=0
  "$@" >"$work/out" 2>"$work/err" </dev/null || got=$?
  local what="$*"
  [ "$got" -eq "$status" ] || fail "$what: exit status $got, not $status; said: $(cat "$work/err")"
  check_output "$what" "standard output" "$work/out" "$out"
  check_output "$what" "standard error" "$work/err" "$err"
}
check_output() {
  local what=$1 name=$2 file=$3 want=$4
  case "$want" in
    empty) [ ! -s "$file" ] || fail "$what: wrote to $name: $(head -3 "$file")" ;;
    some) [ -s "$file" ] || fail "$what: wrote nothing to $name" ;;
    "one line") [ "$(wc -l <"$file")" -eq 1 ] || fail "$what: wrote not one line to $name: $(cat "$file")" ;;
    *) [ "$(head -c ${#want} "$file" | tr '[:upper:]' '[:lower:]')" = "${want,,}" ] ||
      fail "$what: $name begins $(head -1 "$file"), not $want" ;;
  esac
}

programs=()
for program in host/pellox-host cli/pelloxctl app/pellox server/pellox-api-server \
  server/pellox-api-admin; do
  [ -x "$build/$program" ] && programs+=("$build/$program")
done
[ ${#programs[@]} -gt 0 ] || fail "no program built in $build"
for program in "${programs[@]}"; do
  name=$(basename "$program")
  expect 0 "Usage: $name" empty -- "$program" --help
  expect 0 "$name $version" empty -- "$program" --version
  expect 2 empty some -- "$program" --bogus
done

# The app without a display: no DISPLAY, no WAYLAND_DISPLAY, no Qt platform named.
app=$build/app/pellox
if [ -x "$app" ]; then
  headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
  expect 0 "Usage: pellox" empty -- "${headless[@]}" "$app" --help
  expect 0 "pellox $version" empty -- "${headless[@]}" "$app" --version
  expect 2 empty some -- "${headless[@]}" "$app" --bogus
  expect 1 empty "one line" -- "${headless[@]}" "$app"
  grep -q "display" "$work/err" || fail "pellox without a display said: $(cat "$work/err")"
  # A display named, but no Qt platform plug-in that can open it.
  expect 1 empty "one line" -- env QT_QPA_PLATFORM=no-such-platform "$app"
  grep -q "display" "$work/err" || fail "pellox on a missing Qt platform said: $(cat "$work/err")"
  expect 1 empty "one line" -- env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:99 "$app"
fi
echo "checked ${#programs[@]} programs: --help, --version, a wrong option; the app without a display"
