# `cpack` in the build folder makes a Debian package of the install rules (use a Release build).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tevlora)
set(CPACK_PACKAGE_VENDOR ondrik)
set(CPACK_PACKAGE_CONTACT ondrik)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for Tevlora shop administration")
set(CPACK_PACKAGE_DESCRIPTION
  "Opens the Tevlora administration site in a window of its own and checks for a newer version at every start.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the program is built against; dpkg-shlibdeps adds the rest it links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libwebkit2gtk-4.1-0 (>= 2.40), libgtk-3-0 (>= 3.24), libcurl4 (>= 7.88), hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
