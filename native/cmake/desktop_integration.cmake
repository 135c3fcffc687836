# Installation on Linux: the executable, its desktop entry and AppStream metainfo (both named
# after the identifier), and the icons in the hicolor theme.
include(GNUInstallDirs)

set(TEVLORA_APP_ID com.ondrik.tevlora)
set(TEVLORA_RELEASE_DATE 2026-12-16 CACHE STRING "Date of this release for the AppStream metainfo")
set(TEVLORA_DESKTOP_ENTRY ${CMAKE_CURRENT_SOURCE_DIR}/linux/${TEVLORA_APP_ID}.desktop)
set(TEVLORA_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/linux/${TEVLORA_APP_ID}.metainfo.xml)
configure_file(linux/${TEVLORA_APP_ID}.metainfo.xml.in ${TEVLORA_METAINFO} @ONLY)

install(TARGETS tevlora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TEVLORA_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TEVLORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(icon IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES icons/${file} DESTINATION ${hicolor}/${size}/apps RENAME ${TEVLORA_APP_ID}.png)
endforeach()
install(FILES icons/icon.svg DESTINATION ${hicolor}/scalable/apps RENAME ${TEVLORA_APP_ID}.svg)
