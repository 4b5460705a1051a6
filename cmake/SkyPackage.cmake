# `make package`: a Debian package of the installation under /usr. Its
# dependencies come from the libraries the programs link (dpkg-shlibdeps);
# the Qt platform and image plug-ins the programs load at run time are in
# libqt6gui6, which those already pull in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skystation)
set(CPACK_PACKAGE_VENDOR "Talvane Q")
# The same maintainer signs packaging/changelog.
set(CPACK_PACKAGE_CONTACT "Skystation developers <dev@skystation.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ground control station suite for the Talvane Q autopilot")
# The extended description under the summary; Debian shows each line as it
# is: at most 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "skyconsole, the ground station: live telemetry, commands, board
configuration, missions on a map, flight logs, joystick control and the
FlightGear simulation bridge; voicebinder, the voice pack editor; and
tracecaster, the flight log converter.
.
With boardsim, a simulated board, and the command-line tools skyconsole-cli,
tracecaster-cli and voicebinder-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The simulation bridge talks to FlightGear; the station works without it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS flightgear)
include(CPack)
