#!/usr/bin/env bash
# The Debian package on this machine: builds it with CPack, installs it with apt-get, runs the
# installed programs from their installed places, checks the systemd user unit and the desktop
# entry name files that exist, then removes and purges it and checks that nothing it installed
# is left. It changes the machine's package database, so it runs only as root, and never when a
# pellox package is installed already (it would replace and then remove someone's install).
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
if [ "$(dpkg-query -W -f='${db:Status-Status}' pellox 2>/dev/null || true)" = installed ]; then
  skip "a pellox package is installed on this machine already; it is left alone"
fi

work=$(mktemp -d)
# apt-get reads a local package as its unprivileged _apt user.
chmod 755 "$work"
installed=no
cleanup() {
  if [ "$installed" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq pellox >/dev/null 2>&1 || true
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
debs=("$work"/pellox_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one pellox_*.deb in $work, found ${#debs[@]}"
deb=${debs[0]}
chmod 644 "$deb"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# The dependencies come from the binaries: the app's Qt and the store's SQLite among them.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libsqlite3-0 libc6; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends does not name $library"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
for file in /usr/bin/pellox /usr/bin/pellox-host /usr/bin/pelloxctl \
  /usr/lib/pellox/plugins/libpellox.so /usr/lib/pellox/plugins/libpelloxServer.so \
  /usr/lib/pellox/libpellox-freedesktop-poster.so /usr/lib/pellox/libpellox-recording-poster.so \
  /usr/share/pellox/scenarios/demo.scenario /usr/lib/systemd/user/pellox-host.service \
  /usr/share/applications/pellox.desktop /usr/share/icons/hicolor/scalable/apps/pellox.svg \
  /usr/share/doc/pellox/licences/Qt.txt; do
  grep -qxF "$file" <<<"$contents" || fail "the package holds no $file"
done

export DEBIAN_FRONTEND=noninteractive
# Every dependency is on the machine already (scripts/deps.sh), so apt needs no network.
apt-get install -y -qq --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "apt-get could not install $deb"; }
installed=yes
dpkg -L pellox >"$work/files"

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
# Every file the package lists is on the machine.
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || fail "the package lists $path, which is not there"
done <"$work/files"

apt-get remove -y -qq pellox >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log" >&2; fail "apt-get remove failed"; }
apt-get purge -y -qq pellox >>"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log" >&2; fail "apt-get purge failed"; }
installed=no
[ -z "$(dpkg-query -W -f='${db:Status-Status}' pellox 2>/dev/null || true)" ] ||
  [ "$(dpkg-query -W -f='${db:Status-Status}' pellox)" = not-installed ] ||
  fail "dpkg still knows pellox after the purge"

# Nothing it installed is left: no file, and no folder that only it had (a folder stays when
# another package owns it or it still holds others' files).
left=()
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    dpkg -S "$path" >/dev/null 2>&1 && continue
    [ -n "$(ls -A "$path")" ] && continue
    left+=("$path")
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "left behind after the purge: ${left[*]}"
echo "installed $(grep -c . "$work/files") paths from $(basename "$deb"), ran them, removed them all"
