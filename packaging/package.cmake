# Installation layout and the Debian package (CPack, DEB generator); included by the top
# CMakeLists.txt. scripts/package configures a Release tree with CMAKE_INSTALL_PREFIX=/usr
# and runs cpack there.

set(ZOL_APP_ID jp.zol.ScreenShot)
set(ZOL_DEB_REVISION 1)
set(pkg ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(gen ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${gen})

# The manual page and the Debian changelog go in compressed, without a time stamp in the
# gzip header so that two builds give the same bytes.
foreach(pair "zol-screenshot.1;zol-screenshot.1.gz" "changelog;changelog.Debian.gz")
  list(GET pair 0 in)
  list(GET pair 1 out)
  add_custom_command(OUTPUT ${gen}/${out}
    COMMAND gzip -9 -n -c ${pkg}/${in} > ${gen}/${out}
    DEPENDS ${pkg}/${in} VERBATIM)
  list(APPEND zol_gz_files ${gen}/${out})
endforeach()
add_custom_target(zol_package_files ALL DEPENDS ${zol_gz_files})

include(GNUInstallDirs)
install(TARGETS zol-screenshot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program library, private to the command (it looks for it there, and nowhere else).
install(TARGETS zol-screenshot-program LIBRARY DESTINATION lib/zol-screenshot)
# A stripped install (the package) also drops the compilers' version notes, as Debian's own
# packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zol-screenshot\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/zol-screenshot/libzol-screenshot.so\")
  endif()")
install(FILES ${pkg}/${ZOL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pkg}/${ZOL_APP_ID}.autostart.desktop DESTINATION /etc/xdg/autostart
        RENAME ${ZOL_APP_ID}.desktop)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/zol48.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME ${ZOL_APP_ID}.png)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/zol.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${ZOL_APP_ID}.svg)
# The session bus starts the program for a request when none runs (D-Bus activation).
install(FILES ${pkg}/${ZOL_APP_ID}.service DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
install(FILES ${pkg}/${ZOL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${gen}/zol-screenshot.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg}/copyright ${gen}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zol-screenshot)
install(FILES ${pkg}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zol-screenshot)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zol-screenshot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zol ScreenShot developers <zol-screenshot@zol.jp>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen capture with PrintScreen, printed on A4 or saved")
# CPack puts the summary above this text as the synopsis line and indents the text by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Zol ScreenShot stays in the notification area of an X11 or Wayland desktop.
PrintScreen captures the whole desktop, Alt+PrintScreen the active window. Each capture
goes to the clipboard, is shown for a moment in a preview and is then printed
on one A4 page or saved as a JPEG, BMP or PDF file. An image viewer shows the
saved captures. The user interface is in Japanese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZOL_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries cannot tell. The xcb platform plugin comes with libqt6gui6 and the CUPS
# print plugin with libqt6printsupport6, both found from the binary; recommended are Qt's own
# translations (Qt's dialogs in the user's language), the other Qt platform plugins, xdg-open
# (opens the save folder in the file browser), fonts with Japanese glyphs for the interface, the C library's translations of system error texts, a
# session bus (the command-line requests reach the running program over it), and for Wayland
# sessions Qt's Wayland platform plugin and the desktop portal, whose backend takes the
# pictures where the compositor offers no protocol of its own.
# A spooler to print to is only suggested: the program may be used for files alone.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, qt6-qpa-plugins, xdg-utils, fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic, libc-l10n, default-dbus-session-bus | dbus-session-bus, qt6-wayland, xdg-desktop-portal, xdg-desktop-portal-gnome | xdg-desktop-portal-kde | xdg-desktop-portal-wlr | xdg-desktop-portal-backend")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups, printer-driver-cups-pdf")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
