#!/usr/bin/env bash
# The Debian packages on this machine: builds them with CPack, has lintian check both (no error,
# no warning), installs each with apt-get, runs the installed programs from their installed
# places, checks that their systemd units (and the desktop's entry) name files that exist, that
# the desktop entry, the AppStream metainfo and every manual page pass their own validators, that
# the monitor's user unit is enabled for every user and the API server's unit is hardened, then
# removes and purges each and checks that nothing it installed is left, the user unit's
# enablement included. The desktop's package, pellox, must not depend on the API server's
# database clients; those come with pellox-api-server. It changes the machine's package database,
# so it runs only as root, and never when either package is installed already (it would replace
# and then remove someone's install).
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
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# The checkers come from scripts/packages.txt; without one the test cannot say the packages pass.
for tool in lintian appstreamcli desktop-file-validate man systemd-analyze systemctl; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh installs it)"
done
for package in pellox pellox-api-server; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)" = installed ]; then
    skip "a $package package is installed on this machine already; it is left alone"
  fi
done

if [ -e /etc/systemd/user/default.target.wants/pellox-host.service ]; then
  skip "pellox-host.service is enabled for every user already; that is left alone"
fi

work=$(mktemp -d)
# apt-get reads a local package as its unprivileged _apt user.
chmod 755 "$work"
installed=()
cleanup() {
  if [ ${#installed[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -o DPkg::Lock::Timeout=300 -y -qq "${installed[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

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
# check_manual_pages NAME: every manual page NAME installed renders without a warning.
check_manual_pages() {
  local page warnings count=0
  while IFS= read -r page; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) ||
      fail "man cannot render $page"
    [ -z "$warnings" ] || fail "man warns about $page: $warnings"
    count=$((count + 1))
  done < <(grep '^/usr/share/man/man[0-9]/.*\.gz$' "$work/$1.files")
  echo "$count manual pages of $1 render"
}
# user_unit_enabled: whether the monitor's user unit starts at every user's login.
user_unit_enabled() {
  [ -L /etc/systemd/user/default.target.wants/pellox-host.service ] &&
    [ "$(systemctl --global is-enabled pellox-host.service 2>/dev/null)" = enabled ]
}

# install_package NAME DEB: installs it; its file list goes to $work/NAME.files.
install_package() {
  # Every dependency is on the machine already (scripts/deps.sh), so apt needs no network; another
  # apt or dpkg at work on the machine is waited for.
  apt-get install -o DPkg::Lock::Timeout=300 -y -qq --no-install-recommends "$2" >"$work/install.log" 2>&1 ||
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
  apt-get remove -o DPkg::Lock::Timeout=300 -y -qq "$1" >"$work/remove.log" 2>&1 ||
    { cat "$work/remove.log" >&2; fail "apt-get remove $1 failed"; }
  # A package without configuration files is gone after its removal, and apt knows it no more.
  if [ -n "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" ]; then
    apt-get purge -o DPkg::Lock::Timeout=300 -y -qq "$1" >>"$work/remove.log" 2>&1 ||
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
  /usr/share/doc/pellox/licences/Qt.txt /usr/share/doc/pellox/copyright \
  /usr/share/doc/pellox/changelog.Debian.gz /usr/share/metainfo/com.orvane.pellox.metainfo.xml \
  /usr/share/bash-completion/completions/pelloxctl /usr/share/man/man1/pellox.1.gz \
  /usr/share/man/man1/pellox-host.1.gz /usr/share/man/man1/pelloxctl.1.gz \
  /usr/lib/pellox/libpellox_platform.so /usr/lib/pellox/libpellox_platform_base.so
if dpkg-deb -c "$deb" | grep -q pellox-api; then fail "the desktop's package holds the API server"; fi
# The private libraries are in Pellox's own folder, never in the linker's.
if dpkg-deb -c "$deb" | awk '{print $NF}' | grep -q '^\./usr/lib/[^/]*\.so'; then
  fail "the desktop's package puts a library into /usr/lib itself"
fi
check_package "$server_deb" "libpq5 libsqlite3-0 libssl3" "libqt6core6" \
  /usr/bin/pellox-api-server /usr/bin/pellox-api-admin \
  /usr/lib/systemd/system/pellox-api-server.service \
  /usr/share/pellox/api-server/pellox-api-server.conf.example \
  /usr/share/doc/pellox-api-server/copyright /usr/share/doc/pellox-api-server/changelog.Debian.gz \
  /usr/share/man/man1/pellox-api-server.1.gz /usr/share/man/man1/pellox-api-admin.1.gz \
  /usr/share/man/man5/pellox-api-server.conf.5.gz

# What Debian's archive would say of both packages, in one run: not one error or warning.
lintian --fail-on none --no-tag-display-limit "$deb" "$server_deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian could not check the packages"; }
# A build configured without Debian's hardening flags (PELLOX_HARDENING=OFF, as a developer's
# build may be) cannot give hardened binaries: there, and only there, the hardening tags are
# left out of the count, and said to be.
grep -qx 'PELLOX_HARDENING:BOOL=ON' "$build/CMakeCache.txt" || {
  echo "this build has no hardening flags (PELLOX_HARDENING is off): lintian's hardening-* tags" \
    "are not counted: $(grep -o ' hardening-[a-z-]*' "$work/lintian.log" | sort -u | tr -d '\n')"
  sed -i '/^W: [^:]*: hardening-/d' "$work/lintian.log"
}
errors=$(grep -c '^E: ' "$work/lintian.log" || true)
warnings=$(grep -c '^W: ' "$work/lintian.log" || true)
echo "lintian: $errors errors, $warnings warnings"
[ "$errors" -eq 0 ] && [ "$warnings" -eq 0 ] ||
  { grep '^[EW]: ' "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }

export DEBIAN_FRONTEND=noninteractive
install_package pellox "$deb"
# The monitor starts at every user's next login.
user_unit_enabled || fail "the install did not enable pellox-host.service for every user"

# The installed programs run from their installed places, with the libraries the package put
# beside them.
/usr/bin/pellox-host --help >/dev/null || fail "pellox-host --help failed"
/usr/bin/pelloxctl --help >/dev/null || fail "pelloxctl --help failed"
version=$(/usr/bin/pellox --version) || fail "pellox --version failed"
# The package's version is the program's, with the packaging's revision after a dash.
[ "$version" = "pellox $(dpkg-query -W -f='${Version}' pellox | sed 's/-[^-]*$//')" ] ||
  fail "pellox --version says \"$version\", the package is $(dpkg-query -W -f='${Version}' pellox)"

unit=/usr/lib/systemd/user/pellox-host.service
grep -qx "Restart=always" "$unit" || fail "$unit does not restart the host always"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ -x "${exec_start%% *}" ] || fail "the unit starts ${exec_start%% *}, which is not installed"
entry=/usr/share/applications/pellox.desktop
exec_app=$(sed -n 's/^Exec=//p' "$entry")
[ -x "${exec_app%% *}" ] || fail "the desktop entry starts ${exec_app%% *}, which is not installed"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
appstreamcli validate --no-net /usr/share/metainfo/com.orvane.pellox.metainfo.xml ||
  fail "appstreamcli rejects the metainfo"
# The programs find the private libraries by their run path.
for program in /usr/bin/pellox /usr/bin/pellox-host /usr/bin/pelloxctl; do
  readelf -d "$program" | grep -q 'RUNPATH.*\[\$ORIGIN/\.\./lib/pellox\]' ||
    fail "$program has no run path to /usr/lib/pellox"
done
check_manual_pages pellox
remove_package pellox
# The purge took the enablement with it, and left no mask behind.
user_unit_enabled && fail "pellox-host.service is still enabled for every user after the purge"
[ ! -e /etc/systemd/user/pellox-host.service ] && [ ! -L /etc/systemd/user/pellox-host.service ] ||
  fail "the purge left /etc/systemd/user/pellox-host.service behind"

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
# It faces the network: systemd rates how much of the system it could reach.
exposure=$(systemd-analyze security --offline=true "$unit" 2>&1 |
  sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
[ -n "$exposure" ] || fail "systemd-analyze gave no exposure level for $unit"
echo "exposure of pellox-api-server.service: $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "$unit is exposed at $exposure, above 2.0"
check_manual_pages pellox-api-server
remove_package pellox-api-server
