# `make package`: a Debian package of the installation under /usr. Its
# dependencies come from the libraries the programs link (dpkg-shlibdeps);
# the Qt platform and image plug-ins the programs load at run time are in
# libqt6gui6, which those already pull in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skystation)
set(CPACK_PACKAGE_VENDOR "Talvane Q")
set(CPACK_PACKAGE_CONTACT "Talvane Q ground station developers <skystation@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ground control station suite for the Talvane Q autopilot")
set(CPACK_PACKAGE_DESCRIPTION
  "skyconsole (the ground station), voicebinder (the voice pack editor) and tracecaster (the flight log converter), with boardsim, skyconsole-cli, tracecaster-cli and voicebinder-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
