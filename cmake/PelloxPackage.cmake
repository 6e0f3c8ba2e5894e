# The Debian packages: `cpack -G DEB` in the build folder makes one package per install component,
# below /usr:
# - pellox_<version>_<arch>.deb, the desktop's: programs, their private libraries, plug-ins and
#   poster libraries in /usr/lib/pellox, scenarios, the systemd user unit (enabled for every user
#   by its maintainer scripts), the desktop entry, the AppStream metainfo, the bash completion,
#   manual pages, and whatever icons and licence texts are installed;
# - pellox-api-server_<version>_<arch>.deb, the product's API server, its administration command,
#   its systemd system unit, example settings and manual pages. It is a package of its own, so
#   that a desktop install pulls in neither libpq nor PostgreSQL.
# Each carries its copyright (DEP-5) and changelog.Debian.gz (packaging/debian/). Their
# dependencies are computed from the binaries by dpkg-shlibdeps (dpkg-dev). lintian finds neither
# an error nor a warning in them when they are built with the hardening flags (PELLOX_HARDENING).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The packaging's own revision of that version (0.1.0-1): its changes are told in
# packaging/debian/changelog, installed as each package's changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PELLOX_DEBIAN_REVISION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Each package's summary is the first line of its description; the lines under it are wrapped
# below 80 columns and start without a space (CPack adds the one Debian wants).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL pellox pellox-api-server)
set(CPACK_DEBIAN_PELLOX_PACKAGE_NAME pellox)
set(CPACK_DEBIAN_PELLOX-API-SERVER_PACKAGE_NAME pellox-api-server)
set(CPACK_DEBIAN_PELLOX_DESCRIPTION "battery idle-drain monitor that blames newly installed packages
pellox-host samples the battery while the laptop is idle on battery,
averages the drain over hours, and when an average rises past the chosen
sensitivity, records the packages installed since its last start as
culprits and notifies the desktop. It runs as a systemd user service,
enabled for every user, and keeps its records in the user's home folder.
.
The Qt app pellox shows the battery's figures, the averages and the
culprits; pelloxctl reads them from a terminal.")
set(PELLOX_PACKAGE_MAINTAINER "Pellox developers <pellox@orvane.com>" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELLOX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PELLOX-API-SERVER_DESCRIPTION "HTTP server for Pellox's crowd-sourced database of battery drainers
pellox-api-server answers the Pellox app: the update banner, culprit
reports counted once per device (stored only as a keyed hash), the list
of known drainers and the privacy policy. It keeps its reports in SQLite,
or in PostgreSQL shared by several servers; pellox-api-admin lists, pins
and removes them. A hardened systemd system unit runs it behind a reverse
proxy.
.
A laptop that runs Pellox does not need this package.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PELLOX-API-SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PELLOX-API-SERVER_PACKAGE_SUGGESTS "postgresql")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own shared libraries are found beside the programs (their RUNPATH); dpkg-shlibdeps is told
# where they are in the package, so it does not look for another package that provides them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/platform)
# The fonts the app draws with; the freedesktop poster needs a session bus at run time only.
set(CPACK_DEBIAN_PELLOX_PACKAGE_RECOMMENDS "fonts-lato")
# The maintainer scripts of the desktop's package enable the monitor's user unit for every user
# with deb-systemd-helper --user (init-system-helpers 1.58 on). Having its own postinst and postrm
# also keeps CPack from adding ldconfig calls: the libraries are private, in /usr/lib/pellox.
# The app loads AppStream when it first needs an icon, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PELLOX_PACKAGE_DEPENDS "init-system-helpers (>= 1.58), libappstream4")
set(CPACK_DEBIAN_PELLOX_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/pellox/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/pellox/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debug information stays in the build; the package carries stripped binaries.
set(CPACK_STRIP_FILES ON)
include(CPack)
