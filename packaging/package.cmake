# SPDX-License-Identifier: MIT
# The Debian package of the demo program: `cpack -G DEB` in the build folder. It holds what
# a user runs (the "demo" install component); its dependencies come from the shared
# libraries the program links (dpkg-shlibdeps).
set(deb_name quorvel-popup-demo)
set(deb_doc ${CMAKE_INSTALL_DATADIR}/doc/${deb_name})

# Debian wants its documents compressed, reproducibly (-n leaves out name and time).
foreach(doc changelog quorvel-popup-demo.1 quorvel-notifyd.1 quorvel-notifyctl.1)
    set(plain ${CMAKE_BINARY_DIR}/packaging/${doc})
    add_custom_command(OUTPUT ${plain}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/${doc} ${plain}
        COMMAND gzip -9nf ${plain}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${doc} VERBATIM)
    set(gz ${plain}.gz)
    list(APPEND deb_docs ${gz})
endforeach()
add_custom_target(package_docs ALL DEPENDS ${deb_docs})

install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${deb_doc} COMPONENT demo)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${deb_doc}
    RENAME changelog.Debian.gz COMPONENT demo)
install(FILES ${CMAKE_BINARY_DIR}/packaging/quorvel-popup-demo.1.gz
    ${CMAKE_BINARY_DIR}/packaging/quorvel-notifyd.1.gz
    ${CMAKE_BINARY_DIR}/packaging/quorvel-notifyctl.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT demo)

set(CPACK_PACKAGE_NAME ${deb_name})
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_CONTACT "Quorvel demo developers <demo@quorvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "demonstration program for the Quorvel popup message control")
set(CPACK_PACKAGE_DESCRIPTION "One window on which every option of the Quorvel popup message\n\
control can be set: show one popup or a paced burst of five, see the events\n\
the popups report, and read what each option does in a help panel.\n\
.\n\
Also a desktop notification server (quorvel-notifyd) that shows the\n\
notifications programs send over D-Bus as Quorvel popups, with history,\n\
do-not-disturb and nothing shown over a locked screen, and its control\n\
command (quorvel-notifyctl) for key bindings and status bars.")
# The bus starts the server when no other notification server runs.
set(CPACK_DEBIAN_PACKAGE_PROVIDES notification-daemon)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};demo;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as a plugin, so dpkg-shlibdeps cannot find it: the history database's driver.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
include(CPack)
