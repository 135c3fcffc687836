# `cpack` in the build folder makes a Debian package of the install rules (use a Release build).
# Besides what desktop_integration.cmake installs, the package carries the Debian copyright file,
# the changelog and the manual page tevlora(1).
set(TEVLORA_MAINTAINER "ondrik <tevlora-packages@example.com>" CACHE STRING
  "Maintainer of the Debian package, as \"Name <address>\" (package fields and changelog)")

set(debian_dir ${CMAKE_CURRENT_SOURCE_DIR}/linux/debian)
set(debian_out ${CMAKE_CURRENT_BINARY_DIR}/linux/debian)
configure_file(${debian_dir}/changelog.in ${debian_out}/changelog @ONLY)
configure_file(${debian_dir}/tevlora.1.in ${debian_out}/tevlora.1 @ONLY)

# Debian wants both compressed at the highest level, without the name and time stamp in the
# gzip header, so that equal inputs give equal packages.
set(compressed "")
foreach(file IN ITEMS changelog tevlora.1)
  add_custom_command(
    OUTPUT ${debian_out}/${file}.gz
    COMMAND gzip -9nkf ${debian_out}/${file}
    DEPENDS ${debian_out}/${file}
    VERBATIM)
  list(APPEND compressed ${debian_out}/${file}.gz)
endforeach()
add_custom_target(debian_docs ALL DEPENDS ${compressed})

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tevlora)
install(FILES ${debian_dir}/copyright ${debian_out}/changelog.gz DESTINATION ${doc_dir})
install(FILES ${debian_out}/tevlora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tevlora)
set(CPACK_PACKAGE_VENDOR ondrik)
set(CPACK_PACKAGE_CONTACT "${TEVLORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for Tevlora shop administration")
# Extended description: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
Tevlora opens the administration site of a Tevlora shop in a window of
its own. At every start it checks for a newer version and, when one is
published, asks for the upgrade before the site opens.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps names every shared library the executables link (WebKitGTK, GTK, libcurl, ...);
# by hand only what no executable links: the theme the icons are installed into, and the tray
# icon library, which the shell loads only when a page makes a tray icon.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme, libayatana-appindicator3-1")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
