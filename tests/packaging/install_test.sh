#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what an installed tree needs: the systemd
# units (the host's user unit, the API server's system unit) start programs that exist below that
# prefix, nothing installed names the build or source tree, and the installed host, asked for its
# demo, plays the one that was installed with it, with the plug-ins and the notification poster
# from the prefix.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
sim=
cleanup() {
  if [ -n "$sim" ]; then
    kill -TERM "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/host.log" ] && sed 's/^/  host: /' "$work/host.log" >&2
  exit 1
}
# Waits up to a minute for the command to succeed.
eventually() {
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  return 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# check_unit UNIT: it starts a program that exists below the prefix.
check_unit() {
  [ -f "$1" ] || fail "no systemd unit at $1"
  local exec_start program
  exec_start=$(sed -n 's/^ExecStart=//p' "$1")
  program=${exec_start%% *}
  case "$program" in
    "$prefix"/*) ;;
    *) fail "$1 starts $program, not a program below $prefix" ;;
  esac
  [ -x "$program" ] || fail "the ExecStart of $1, $program, does not exist"
}
check_unit "$prefix/lib/systemd/user/pellox-host.service"
# The API server's system unit, when the server was built.
if [ -x "$build/server/pellox-api-server" ]; then
  check_unit "$prefix/lib/systemd/system/pellox-api-server.service"
fi
if grep -rlF -e "$build" -e "$source" "$prefix/share" "$prefix/lib/systemd"; then
  fail "installed files above name the build or source tree"
fi
# The desktop's notification poster, where the installed platform library looks for it.
[ -f "$prefix/lib/pellox/libpellox-freedesktop-poster.so" ] ||
  fail "no notification poster in $prefix/lib/pellox"
entry=$prefix/share/applications/pellox.desktop
if [ -f "$entry" ]; then
  # Its name and icon are what every notification tells the desktop.
  grep -qx "Name=Pellox" "$entry" && grep -qx "Icon=pellox" "$entry" ||
    fail "the desktop entry $entry does not name Pellox and its icon"
  # The icon it names, and each design the app icon picker can switch to, in the icon theme.
  for icon in pellox pellox-3dbattery pellox-white pellox-rainbow pellox-rainbow-foreground \
    pellox-purple pellox-glyph; do
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
      fail "no $icon.svg in $prefix/share/icons/hicolor/scalable/apps"
  done
fi

# The installed host plays the demo that comes with it. Its state, socket and simulation
# stay in the work folder.
mkdir "$work/no-battery"
export XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state
"$prefix/bin/pellox-host" --simulate demo --power-supply "$work/no-battery" --state "$XDG_STATE_HOME" \
  --runtime "$XDG_RUNTIME_DIR" --sim-dir "$work/sim" 2>"$work/host.log" &
sim=$!

demo=$prefix/share/pellox/scenarios/demo.scenario
eventually grep -qF "running the demo scenario $demo" "$work/host.log" ||
  fail "the host did not play the installed demo $demo"
# The recorder wrote its defaults and the service answers: both plug-ins came from the prefix.
eventually "$prefix/bin/pelloxctl" get DailyReport >/dev/null 2>&1 ||
  fail "the installed host's service never answered"
grep -qF "2 plug-in(s) loaded from $prefix/lib/pellox/plugins" "$work/host.log" ||
  fail "the plug-ins were not loaded from $prefix/lib/pellox/plugins"
# The first daily report, half a virtual day in, goes through the installed recording poster.
eventually grep -q "title=Daily Report" "$work/sim/notifications.log" 2>/dev/null ||
  fail "no notification was recorded by the installed poster"
echo "installed tree in $prefix: units, demo, plug-ins and poster found"
