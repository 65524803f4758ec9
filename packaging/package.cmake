# SPDX-License-Identifier: MIT
# The Debian packages, split as Debian splits a library and its programs: `cpack -G DEB` in
# the build folder makes one package of each install component.
#
#   popup_library      libquorvelpopup3       the shared library, named after its SONAME
#   popup_development  libquorvelpopup-dev    headers, the .so link, the CMake package, the API reference
#   notifyd            quorvel-notifyd        the notification server and its control command
#   demo               quorvel-popup-demo     the demonstration program
#
# CPack rather than debian/ and dpkg-buildpackage: the build already knows which file goes
# where (install components), so the packages come from the same build the tests ran on,
# with no second description of the files to keep in step.
set(deb_source quorvel-popup-demo)
set(deb_release 3)
set(deb_version ${PROJECT_VERSION}-${deb_release})

set(deb_components popup_library popup_development notifyd demo)
set(deb_name_popup_library libquorvelpopup${QUORVEL_POPUP_SOVERSION})
set(deb_name_popup_development libquorvelpopup-dev)
set(deb_name_notifyd quorvel-notifyd)
set(deb_name_demo quorvel-popup-demo)

# Debian wants its documents compressed, reproducibly (-n leaves out name and time).
set(man_notifyd quorvel-notifyd.1 quorvel-notifyctl.1)
set(man_demo quorvel-popup-demo.1)
foreach(doc changelog ${man_notifyd} ${man_demo})
    set(plain ${CMAKE_BINARY_DIR}/packaging/${doc})
    add_custom_command(OUTPUT ${plain}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/${doc} ${plain}
        COMMAND gzip -9nf ${plain}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${doc} VERBATIM)
    list(APPEND deb_docs ${plain}.gz)
endforeach()
add_custom_target(package_docs ALL DEPENDS ${deb_docs})

# Every package carries the copyright and the changelog in its own documentation folder.
foreach(component ${deb_components})
    set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${deb_name_${component}})
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${doc_dir} COMPONENT ${component})
    install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${doc_dir}
        RENAME changelog.Debian.gz COMPONENT ${component})
endforeach()
foreach(component notifyd demo)
    list(TRANSFORM man_${component} PREPEND ${CMAKE_BINARY_DIR}/packaging/ OUTPUT_VARIABLE pages)
    list(TRANSFORM pages APPEND .gz)
    install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/notifyd.conf
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${deb_name_notifyd}/examples COMPONENT notifyd)

set(CPACK_PACKAGE_NAME ${deb_source})
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_CONTACT "Quorvel demo developers <demo@quorvel.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${deb_components})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${deb_source})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${deb_release})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs link the library of the package beside theirs, which is not installed while
# packaging: dpkg-shlibdeps finds it in the build, and the dependency on its package comes
# from the components' dependencies below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/popup)
# A dependency between components is one on the very same version: the programs use
# internals of the library that are not its API.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
foreach(component ${deb_components})
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${deb_name_${component}})
    set(CPACK_DEBIAN_${upper}_FILE_NAME DEB-DEFAULT)
endforeach()

# --- libquorvelpopup3 ---
set(CPACK_DEBIAN_POPUP_LIBRARY_PACKAGE_SECTION libs)
# Other programs built against the library need this version or a later one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# ldconfig runs by dpkg's trigger; the scripts CPack writes to run it are taken out again
# once the package is made (library_scripts.cmake).
set(CPACK_DEBIAN_POPUP_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/library/triggers)
set(CPACK_DEBIAN_POPUP_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_QUORVEL_LIBRARY_PACKAGE ${deb_name_popup_library})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/library_scripts.cmake)
set(CPACK_COMPONENT_POPUP_LIBRARY_DESCRIPTION "popup message control for Qt programs - shared library
Quorvel Popup shows short messages in small windows that slide or fade in
at a corner of the screen, stay for a while and go: office-style popups with
a title, a text that can be clicked, a picture, action buttons and a
progress bar, queued when too many are due at once. On X11 they are
override-redirect windows; on a Wayland compositor that offers it, layer
surfaces.
.
This package contains the shared library.")

# --- libquorvelpopup-dev ---
set(CPACK_DEBIAN_POPUP_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_POPUP_DEVELOPMENT_PACKAGE_DEPENDS "qt6-base-dev")
set(CPACK_COMPONENT_POPUP_DEVELOPMENT_DEPENDS popup_library)
set(CPACK_COMPONENT_POPUP_DEVELOPMENT_DESCRIPTION "popup message control for Qt programs - development files
Quorvel Popup shows short messages in small windows that slide or fade in
at a corner of the screen, stay for a while and go: office-style popups with
a title, a text that can be clicked, a picture, action buttons and a
progress bar, queued when too many are due at once.
.
This package contains the headers, the CMake package
(find_package(QuorvelPopup 3), target Quorvel::Popup) and the API reference
in HTML.")

# --- quorvel-notifyd ---
set(CPACK_DEBIAN_NOTIFYD_PACKAGE_SECTION x11)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's X11 and Wayland platforms, the
# history database's driver, and the session bus the server lives on (named as Debian's
# D-Bus packages ask: the default bus first, which dbus-user-session provides).
set(CPACK_DEBIAN_NOTIFYD_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-wayland, libqt6sql6-sqlite, default-dbus-session-bus | dbus-session-bus | dbus-x11")
# An icon theme for the names programs send (notify-send -i dialog-information), and Qt's
# SVG plugins that most themes' icons (and SVG files) need: only recommended, since pictures
# from PNG files and pixels need neither and a desktop brings its own theme. The same for
# sounds: the sound theme names are looked up in last, and libcanberra's PulseAudio backend
# (PipeWire's pulse server too); libcanberra0 itself comes through dpkg-shlibdeps.
set(CPACK_DEBIAN_NOTIFYD_PACKAGE_RECOMMENDS
    "adwaita-icon-theme | breeze-icon-theme | papirus-icon-theme | elementary-xfce-icon-theme | tango-icon-theme, libqt6svg6, sound-theme-freedesktop, libcanberra-pulse")
# The bus starts the server when no other notification server runs.
set(CPACK_DEBIAN_NOTIFYD_PACKAGE_PROVIDES notification-daemon)
set(CPACK_COMPONENT_NOTIFYD_DEPENDS popup_library)
set(CPACK_COMPONENT_NOTIFYD_DESCRIPTION "desktop notification server showing Quorvel popups
quorvel-notifyd shows the notifications programs send over D-Bus
(notify-send, mail and chat programs, the desktop) as Quorvel popups, on
X11 and on Wayland compositors with the layer shell. It keeps a history,
has a do-not-disturb mode, shows nothing over a locked screen, and applies
rules by program, summary, body, category or urgency.
.
The session bus starts it on the first notification, or its systemd user
unit with the graphical session. quorvel-notifyctl lists and shows history,
switches do-not-disturb and closes popups, for key bindings and status bars.")

# --- quorvel-popup-demo ---
set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION x11)
# Qt's X11 platform, a plugin; its Wayland one where the session is Wayland.
set(CPACK_DEBIAN_DEMO_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_DEMO_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_COMPONENT_DEMO_DEPENDS popup_library)
set(CPACK_COMPONENT_DEMO_DESCRIPTION "demonstration program for the Quorvel popup message control
One window on which every option of the Quorvel popup message control can
be set: show one popup or a paced burst of five, see the events the popups
report, and read what each option does in a help panel.")

include(CPack)
