# SPDX-License-Identifier: MIT
# Run by CPack once the packages are made. For a package with a shared library CPack writes
# postinst and postrm scripts that call ldconfig; Debian runs ldconfig by dpkg's trigger
# instead (the library's `triggers` file), and lintian rejects the scripts. The library's
# package is made again from its own contents, without them.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${deb}" NAME)
    if(NOT name MATCHES "^${CPACK_QUORVEL_LIBRARY_PACKAGE}_")
        continue()
    endif()
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/library-rebuild")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${deb}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
