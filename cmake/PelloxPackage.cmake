# The Debian packages: `cpack -G DEB` in the build folder makes one package per install component,
# below /usr:
# - pellox_<version>_<arch>.deb, the desktop's: programs, plug-ins, poster libraries, scenarios,
#   the systemd user unit, the desktop entry, and whatever icons and licence texts are installed;
# - pellox-api-server_<version>_<arch>.deb, the product's API server, its administration command,
#   its systemd system unit and example settings. It is a package of its own, so that a desktop
#   install pulls in neither libpq nor PostgreSQL.
# Their dependencies are computed from the binaries by dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "battery idle-drain monitor that blames newly installed packages")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL pellox pellox-api-server)
set(CPACK_DEBIAN_PELLOX_PACKAGE_NAME pellox)
set(CPACK_DEBIAN_PELLOX-API-SERVER_PACKAGE_NAME pellox-api-server)
set(CPACK_DEBIAN_PELLOX_DESCRIPTION "battery idle-drain monitor that blames newly installed packages
 pellox-host samples the battery while the laptop is idle on battery, averages the drain over
 hours, and when an average rises past the chosen sensitivity it records the packages installed
 since its last start as culprits and notifies the desktop. The Qt app pellox shows the battery's
 figures, the averages and the culprits; pelloxctl reads them from a terminal.")
set(PELLOX_PACKAGE_MAINTAINER "Pellox developers <pellox@orvane.com>" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELLOX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PELLOX-API-SERVER_DESCRIPTION "Pellox's API server: a crowd-sourced database of known drainers
 pellox-api-server answers the Pellox app: the update banner, culprit reports counted once per
 device (stored only as a keyed hash), the list of known drainers and the privacy policy. It
 keeps its reports in SQLite, or in PostgreSQL shared by several servers; pellox-api-admin
 lists, pins and removes. A systemd system unit runs it behind a reverse proxy.")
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
# Debug information stays in the build; the package carries stripped binaries.
set(CPACK_STRIP_FILES ON)
include(CPack)
