#!/usr/bin/env bash
# Installs what is missing, builds, and runs Pellox: the host on the real battery, or on the
# simulated one playing the demo scenario when this machine has no battery, and the app beside it.
# Without a display it prints the battery statistics and what the recorder found, and writes
# screenshots of every screen.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
build=${PELLOX_BUILD_DIR:-$top/build}
out=${PELLOX_RUN_DIR:-$build/run}
rm -rf "$out"
mkdir -p "$out"

# Everything this command starts runs in a session of its own, so that the clean-up ends it
# together with whatever it started in turn (a supervisor loop and its host, the simulation and
# its host): ending the run, by Ctrl-C or by coming to the end, leaves nothing behind.
groups=()
names=()
# in_group NAME COMMAND...: starts COMMAND in a session of its own, remembered as NAME.
in_group() {
  local name=$1
  shift
  setsid "$@" &
  groups+=("$!")
  names+=("$name")
}
any_group_left() {
  local g
  for g in "${groups[@]}"; do kill -0 -- "-$g" 2>/dev/null && return 0; done
  return 1
}
cleanup() {
  trap '' INT TERM HUP
  local i stopped=()
  for i in "${!groups[@]}"; do
    kill -0 -- "-${groups[$i]}" 2>/dev/null || continue
    kill -TERM -- "-${groups[$i]}" 2>/dev/null || true
    stopped+=("${names[$i]} (${groups[$i]})")
  done
  # The hosts stop cleanly on SIGTERM; whatever has not stopped after ten seconds is killed.
  for _ in $(seq 100); do any_group_left || break; sleep 0.1; done
  for i in "${!groups[@]}"; do kill -KILL -- "-${groups[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ ${#stopped[@]} -gt 0 ]; then
    echo
    echo "Stopped what this run started:"
    printf '  %s\n' "${stopped[@]}"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# Runs the host again whenever it ends (the service's restart ends it), as systemd does for an
# installed host.
supervise() {
  in_group "pellox-host under its supervising loop" \
    bash -c 'while true; do "$@" || true; sleep 1; done' supervise "$@"
}

# A system battery: present, and not a device's own (a mouse's or a headset's). Without one the
# simulation is asked for explicitly; the host never starts one by itself.
has_battery=no
for supply in /sys/class/power_supply/*; do
  [ "$(cat "$supply/type" 2>/dev/null)" = Battery ] || continue
  [ "$(cat "$supply/scope" 2>/dev/null)" = Device ] && continue
  [ "$(cat "$supply/present" 2>/dev/null || echo 1)" = 0 ] && continue
  has_battery=yes
done

# The product's API server runs locally on a database of its own in the run folder, filled with
# the demo's known drainers (tools/demo-fixtures/tweaks.json) under the demo-only settings of
# tools/demo-server/, so the demo talks to no one.
api_db="sqlite:$out/api-server.db"
api_conf="$top/tools/demo-server/server.conf"
"$build/server/pellox-api-admin" --database "$api_db" --config "$api_conf" \
  import "$top/tools/demo-fixtures/tweaks.json" >/dev/null
in_group "the local API server (pellox-api-server)" "$build/server/pellox-api-server" \
  --listen 127.0.0.1:0 --database "$api_db" --config "$api_conf" \
  > "$out/api-server-port" 2> "$out/api-server.log"
for _ in $(seq 50); do [ -s "$out/api-server-port" ] && break; sleep 0.1; done
export PELLOX_API_BASE_URL="http://127.0.0.1:$(head -n1 "$out/api-server-port" | tr -dc 0-9)"

# What the API server does not serve, the package index (/db/package/...) and the pages and
# pictures the settings screen links to, is played by the fixture server from the demo's files.
in_group "the local package index and credits (pellox-api-fixture)" \
  "$build/tools/pellox-api-fixture" --root "$top/tools/demo-fixtures" \
  --log "$out/fixture-requests.jsonl" --port 0 > "$out/fixture-port"
for _ in $(seq 50); do [ -s "$out/fixture-port" ] && break; sleep 0.1; done
fixture="http://127.0.0.1:$(head -n1 "$out/fixture-port" | tr -dc 0-9)"
credits="$fixture/credits"
export PELLOX_ACCOUNT_URL="$credits/account.html" PELLOX_CREDIT_ONE_URL="$credits/credit-one.html" \
  PELLOX_CREDIT_TWO_URL="$credits/credit-two.html" PELLOX_DONATION_URL="$credits/donate.html" \
  PELLOX_COMMUNITY_URL="$credits/community.html" PELLOX_SUPPORT_EMAIL="support@pellox.invalid" \
  PELLOX_ACCOUNT_PICTURE_URL="$credits/account.png" \
  PELLOX_CREDIT_ONE_PICTURE_URL="$credits/credit-one.png" \
  PELLOX_CREDIT_TWO_PICTURE_URL="$credits/credit-two.png"

if [ "$has_battery" = yes ]; then
  echo "Battery found: the host samples it for real; the preference store is yours."
  supervise "$build/host/pellox-host"
else
  echo "No battery here: the host plays the demo scenario on a simulated battery (about 30 s):"
  echo "three quiet days at -110 mA, then a new package and a rise to -260 mA; two quiet nights"
  echo "asleep, then a bad one after a BIOS update."
  export XDG_STATE_HOME="$out/state" XDG_RUNTIME_DIR="$out/runtime"
  in_group "the demo's simulation" "$build/host/pellox-host" --simulate "$top/host/scenarios/demo.scenario" \
    --state "$XDG_STATE_HOME" --runtime "$XDG_RUNTIME_DIR" --sim-dir "$out/sim" --report 2>/dev/null
  wait "$!"
  # The machine stays as the scenario left it: the host goes on sampling the simulated battery in
  # real time, with the same package list, so the app and pelloxctl have a live service (they take
  # the battery's figures and state from it, whatever folder it reads).
  # The demo's packages are looked up at the fixture server (tools/demo-fixtures/package/): its
  # culprit is installed nowhere, so this machine's own index could not name it.
  export PELLOX_PACKAGE_INDEX_URL="$fixture"
  supervise "$build/host/pellox-host" --power-supply "$out/sim/power_supply" \
    --poster "$build/host/libpellox-recording-poster.so" --poster-log "$out/sim/notifications.log" \
    --package-tool "$top/host/scenarios/dpkg-selections" --package-list "$out/sim/selections" \
    2>/dev/null
fi
for _ in $(seq 50); do "$build/cli/pelloxctl" get DailyReport >/dev/null 2>&1 && break; sleep 0.1; done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # On first use (always, on the simulated battery: its store is new) it opens on the privacy
  # policy.
  in_group "the app (pellox)" "$build/app/pellox"
  wait "$!" || true
  exit 0
fi

echo
echo "== Battery statistics (pelloxctl stats)"
"$build/cli/pelloxctl" stats || true
echo
echo "== Culprits (pelloxctl get CulpritLog)"
"$build/cli/pelloxctl" get CulpritLog || true
echo
echo "== What changed before each rise, most likely cause first (pelloxctl rises)"
"$build/cli/pelloxctl" rises || true
echo
echo "== Idle drain per kernel release (pelloxctl kernels)"
"$build/cli/pelloxctl" kernels || true
echo
echo "== Screenshots of every screen, light, dark and OLED"
# (The offscreen platform's note that it cannot resize windows is left out.)
QT_QPA_PLATFORM=offscreen "$build/app/pellox" --screenshots "$out/screenshots" 2>&1 |
  grep -v 'does not support propagateSizeHints' | sed 's/^/  /'
echo
echo "== The API server's database (pellox-api-admin stats): the demo's imported reports, and"
echo "   this machine's uploads once the policy is accepted"
"$build/server/pellox-api-admin" --database "$api_db" stats | sed 's/^/  /' || true
