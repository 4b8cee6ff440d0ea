# Install layout and the two Debian packages (client and server), built with `cpack -G DEB`
# in the build folder.

if(TARGET corvinadex)
  install(TARGETS corvinadex RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/corvinadex COMPONENT client)
  # The launcher finds the program and pictures relative to itself, so any prefix works.
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/packaging/corvinadex-launcher.sh
          DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME corvinadex COMPONENT client)
  install(FILES ${PROJECT_SOURCE_DIR}/scripts/packaging/corvinadex.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
  # The settings the launcher gives a user's first start: the gateway package's address.
  install(FILES ${PROJECT_SOURCE_DIR}/scripts/packaging/first-start.conf
          DESTINATION ${CMAKE_INSTALL_DATADIR}/corvinadex COMPONENT client)
  if(EXISTS ${PROJECT_SOURCE_DIR}/resources/images)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/images/
            DESTINATION ${CMAKE_INSTALL_DATADIR}/corvinadex/images COMPONENT client
            FILES_MATCHING PATTERN "*.jpg")
  endif()
  if(EXISTS ${PROJECT_SOURCE_DIR}/resources/icons/corvinadex.png)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/corvinadex.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps COMPONENT client)
  endif()
endif()

if(TARGET corvinadex-config)
  # The same launcher under the tool's name: it writes the AppConfig.ini the client reads.
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/packaging/corvinadex-launcher.sh
          DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME corvinadex-config COMPONENT client)
endif()

if(TARGET corvinadex-server)
  install(TARGETS corvinadex-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/data/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/corvinadex-server/data COMPONENT server)
  install(FILES ${PROJECT_SOURCE_DIR}/scripts/packaging/corvinadex-server.service
          DESTINATION lib/systemd/system COMPONENT server)
  install(FILES ${PROJECT_SOURCE_DIR}/scripts/packaging/server.conf.sample
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvinadex-server COMPONENT server)
  # The copy the first installation makes /etc/corvinadex/server.conf from: documentation
  # may be left out of an installation (dpkg path-exclude), package data never is.
  install(FILES ${PROJECT_SOURCE_DIR}/scripts/packaging/server.conf.sample
          DESTINATION ${CMAKE_INSTALL_DATADIR}/corvinadex-server COMPONENT server)
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_NAME "corvinadex")
set(CPACK_PACKAGE_VENDOR "Corvinadex")
set(CPACK_PACKAGE_CONTACT "Corvinadex developers <dev@corvinadex.invalid>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shared libraries the programs link come from dpkg-shlibdeps (part of build-essential);
# the lists below only name what no library link shows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME "corvinadex")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION "utils")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "Corvinadex desktop address book (client)")
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-noto-cjk, xdg-utils")
# Names in Chinese, Japanese and Korean need the CJK fonts; opening the export's folder
# needs xdg-open. The desktop's file chooser needs GTK; without it the toolkit's own is used.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "libgtk2.0-0")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME "corvinadex-server")
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/scripts/packaging/server-control/postinst
    ${PROJECT_SOURCE_DIR}/scripts/packaging/server-control/prerm
    ${PROJECT_SOURCE_DIR}/scripts/packaging/server-control/postrm)
# The gateway runs its own MariaDB server (mariadbd and the system tables' SQL, from the
# server package's core); the distribution's database service itself is not needed.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, mariadb-server-core")
set(CPACK_COMPONENT_SERVER_DESCRIPTION "Corvinadex gateway: command and file endpoints over its own MariaDB server")
include(CPack)
