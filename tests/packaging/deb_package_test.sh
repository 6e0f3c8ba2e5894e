#!/usr/bin/env bash
# The Debian packages on this machine: builds them with CPack, installs each with apt-get, runs
# the installed programs from their installed places, checks that their systemd units (and the
# desktop's entry) name files that exist, then removes and purges each and checks that nothing it
# installed is left. The desktop's package, pellox, must not depend on the API server's database
# clients; those come with pellox-api-server. It changes the machine's package database, so it
# runs only as root, and never when either package is installed already (it would replace and
# then remove someone's install).
# Exit status 77 (CTest's skip) says why it did not run.
# Usage: deb_package_test.sh BUILD_DIR CPACK
set -euo pipefail
build=$1
cpack=$2

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root (this runs as $(id -un))"
command -v apt-get >/dev/null && command -v dpkg-shlibdeps >/dev/null ||
  skip "apt-get and dpkg-shlibdeps (dpkg-dev) are needed"
for package in pellox pellox-api-server; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)" = installed ]; then
    skip "a $package package is installed on this machine already; it is left alone"
  fi
done

work=$(mktemp -d)
# apt-get reads a local package as its unprivileged _apt user.
chmod 755 "$work"
installed=()
cleanup() {
  if [ ${#installed[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${installed[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
shopt -s nullglob
# package_file NAME: the one NAME_*.deb cpack made.
package_file() {
  local debs=("$work/$1"_*.deb)
  [ ${#debs[@]} -eq 1 ] || fail "expected one $1_*.deb in $work, found ${#debs[@]}"
  chmod 644 "${debs[0]}"
  echo "package: $(basename "${debs[0]}"), $(stat -c %s "${debs[0]}") bytes" >&2
  echo "${debs[0]}"
}
# check_package DEB "DEPENDENCIES NAMED" "DEPENDENCIES NOT NAMED" FILE...: the package's
# dependencies, computed from its binaries, and the files it holds.
check_package() {
  local deb=$1 named=$2 unnamed=$3 library file depends contents
  shift 3
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$(basename "$deb") Depends: $depends"
  for library in $named; do
    grep -q "\b$library\b" <<<"$depends" || fail "$(basename "$deb") does not depend on $library"
  done
  for library in $unnamed; do
    ! grep -q "\b$library\b" <<<"$depends" || fail "$(basename "$deb") depends on $library"
  done
  contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
  for file in "$@"; do
    grep -qxF "$file" <<<"$contents" || fail "$(basename "$deb") holds no $file"
  done
}
# install_package NAME DEB: installs it; its file list goes to $work/NAME.files.
install_package() {
  # Every dependency is on the machine already (scripts/deps.sh), so apt needs no network.
  apt-get install -y -qq --no-install-recommends "$2" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "apt-get could not install $2"; }
  installed+=("$1")
  dpkg -L "$1" >"$work/$1.files"
  # Every file the package lists is on the machine.
  local path
  while IFS= read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || fail "$1 lists $path, which is not there"
  done <"$work/$1.files"
}
# remove_package NAME: removes and purges it, and checks that nothing it installed is left: no
# file, and no folder that only it had (a folder stays when another package owns it or it still
# holds others' files).
remove_package() {
  local path left=()
  apt-get remove -y -qq "$1" >"$work/remove.log" 2>&1 ||
    { cat "$work/remove.log" >&2; fail "apt-get remove $1 failed"; }
  # A package without configuration files is gone after its removal, and apt knows it no more.
  if [ -n "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" ]; then
    apt-get purge -y -qq "$1" >>"$work/remove.log" 2>&1 ||
      { cat "$work/remove.log" >&2; fail "apt-get purge $1 failed"; }
  fi
  local kept=() name
  for name in "${installed[@]}"; do [ "$name" = "$1" ] || kept+=("$name"); done
  installed=("${kept[@]}")
  [ -z "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" ] ||
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1")" = not-installed ] ||
    fail "dpkg still knows $1 after the purge"
  while IFS= read -r path; do
    [ "$path" = /. ] && continue
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      dpkg -S "$path" >/dev/null 2>&1 && continue
      [ -n "$(ls -A "$path")" ] && continue
      left+=("$path")
    elif [ -e "$path" ] || [ -L "$path" ]; then
      left+=("$path")
    fi
  done <"$work/$1.files"
  [ ${#left[@]} -eq 0 ] || fail "left behind after the purge of $1: ${left[*]}"
  echo "installed $(grep -c . "$work/$1.files") paths of $1, ran them, removed them all"
}

deb=$(package_file pellox)
server_deb=$(package_file pellox-api-server)
# The app's Qt and the store's SQLite, but none of the API server's database clients.
check_package "$deb" "libqt6widgets6 libsqlite3-0 libc6" "libpq5 libcpp-httplib0.11" \
  /usr/bin/pellox /usr/bin/pellox-host /usr/bin/pelloxctl \
  /usr/lib/pellox/plugins/libpellox.so /usr/lib/pellox/plugins/libpelloxServer.so \
  /usr/lib/pellox/libpellox-freedesktop-poster.so /usr/lib/pellox/libpellox-recording-poster.so \
  /usr/share/pellox/scenarios/demo.scenario /usr/lib/systemd/user/pellox-host.service \
  /usr/share/applications/pellox.desktop /usr/share/icons/hicolor/scalable/apps/pellox.svg \
  /usr/share/doc/pellox/licences/Qt.txt
if dpkg-deb -c "$deb" | grep -q pellox-api; then fail "the desktop's package holds the API server"; fi
check_package "$server_deb" "libpq5 libsqlite3-0 libssl3" "libqt6core6" \
  /usr/bin/pellox-api-server /usr/bin/pellox-api-admin \
  /usr/lib/systemd/system/pellox-api-server.service \
  /usr/share/pellox/api-server/pellox-api-server.conf.example

export DEBIAN_FRONTEND=noninteractive
install_package pellox "$deb"

# The installed programs run from their installed places, with the libraries the package put
# beside them.
/usr/bin/pellox-host --help >/dev/null || fail "pellox-host --help failed"
/usr/bin/pelloxctl --help >/dev/null || fail "pelloxctl --help failed"
version=$(/usr/bin/pellox --version) || fail "pellox --version failed"
[ "$version" = "pellox $(dpkg-query -W -f='${Version}' pellox)" ] ||
  fail "pellox --version says \"$version\", the package is $(dpkg-query -W -f='${Version}' pellox)"

unit=/usr/lib/systemd/user/pellox-host.service
grep -qx "Restart=always" "$unit" || fail "$unit does not restart the host always"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ -x "${exec_start%% *}" ] || fail "the unit starts ${exec_start%% *}, which is not installed"
entry=/usr/share/applications/pellox.desktop
exec_app=$(sed -n 's/^Exec=//p' "$entry")
[ -x "${exec_app%% *}" ] || fail "the desktop entry starts ${exec_app%% *}, which is not installed"
remove_package pellox

# The API server's package, on its own.
install_package pellox-api-server "$server_deb"
/usr/bin/pellox-api-server --help >/dev/null || fail "pellox-api-server --help failed"
/usr/bin/pellox-api-admin --help >/dev/null || fail "pellox-api-admin --help failed"
unit=/usr/lib/systemd/system/pellox-api-server.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ -x "${exec_start%% *}" ] || fail "the unit starts ${exec_start%% *}, which is not installed"
# Its database lies in the folder systemd makes for it, and its settings come from where the
# README tells the administrator to put them.
state=$(sed -n 's/^StateDirectory=//p' "$unit")
grep -q -- "--database sqlite:/var/lib/$state/" <<<"$exec_start" ||
  fail "the unit's database is not in its StateDirectory /var/lib/$state"
grep -qx "LoadCredential=server.conf:/etc/pellox-api-server/server.conf" "$unit" ||
  fail "the unit does not load its settings from /etc/pellox-api-server/server.conf"
grep -q -- '--config ${CREDENTIALS_DIRECTORY}/server.conf' <<<"$exec_start" ||
  fail "the unit does not start the server with the settings it loads"
remove_package pellox-api-server
