# The installed program and its Debian package.
#
# The program keeps everything in its own folder (the program, the vendor
# library, the language file, the test label, the database tool and, once it
# is made, the database and the logs): that folder is the install prefix,
# /opt/kevra unless another is given. The desktop's menu entry and the icon
# go where the desktop looks for them, under KEVRA_DESKTOP_DATADIR. Two
# components: "program" (the folder alone, as the tests and the demo install
# it) and "desktop" (the menu entry and the icon); the package has both.
# The program folder of the package, and the default install prefix.
set(KEVRA_PROGRAM_FOLDER /opt/kevra)
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${KEVRA_PROGRAM_FOLDER} CACHE PATH "The program folder" FORCE)
endif()
set(KEVRA_DESKTOP_DATADIR /usr/share CACHE PATH "Where the menu entry and the icon are installed")

# The entry names the program by the folder it is installed in, which is
# known only at install time (cmake --install --prefix, or the package's).
install(CODE "
  set(KEVRA_PROGRAM_DIR \"\${CMAKE_INSTALL_PREFIX}\")
  set(KEVRA_PROGRAM_PATH \"\${CMAKE_INSTALL_PREFIX}/QelServer\")
  configure_file(\"${PROJECT_SOURCE_DIR}/resources/desktop/qelserver.desktop.in\"
                 \"\$ENV{DESTDIR}${KEVRA_DESKTOP_DATADIR}/applications/qelserver.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}${KEVRA_DESKTOP_DATADIR}/applications/qelserver.desktop\")
" COMPONENT desktop)
foreach(size 16 32)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/printer${size}_1.png
          DESTINATION ${KEVRA_DESKTOP_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME qelserver.png
          COMPONENT desktop)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelserver)
set(CPACK_PACKAGE_VENDOR "Dralo")
set(CPACK_PACKAGE_CONTACT "Dralo <support@dralo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kevra label print server")
set(CPACK_PACKAGE_DESCRIPTION
    "QelServer receives the Kevra suite's label print requests over TCP, keeps them as jobs in its
database queue and prints them on up to five label printers. It runs as a desktop program with a
window and a notification-area icon.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The program folder is the package's prefix; the desktop files have
# absolute places of their own, so the package is staged with DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${KEVRA_PROGRAM_FOLDER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${KEVRA_PROGRAM_FOLDER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the binaries link come from dpkg-shlibdeps; what is loaded
# at run time is named here: Qt's platform plugins (the window, offscreen)
# and Qt's own translations of its buttons and menus.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
include(CPack)
