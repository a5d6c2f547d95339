# The Debian package (make deb): where Debian puts each file, and CPack's
# settings for a .deb with its library dependencies found by dpkg-shlibdeps.
set(doc share/doc/nembra)
install(DIRECTORY DESTINATION bin)
install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink ../lib/nembra/nembra
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/nembra\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_BINARY_DIR}/packaging/nembra.service DESTINATION lib/systemd/system)
install(FILES systemd/nembra.sysusers DESTINATION lib/sysusers.d RENAME nembra.conf)
install(FILES udev/70-nembra.rules DESTINATION lib/udev/rules.d)
install(FILES ${CMAKE_BINARY_DIR}/packaging/nembra.desktop DESTINATION share/nembra)
install(FILES desktop/nembra.svg DESTINATION share/icons/hicolor/scalable/apps)

# Compressed with the highest level and no time stamp, as Debian wants them
# (and as debhelper would do it for a document over 4 KiB): the manual page,
# the changelog and the README, which the manual page points at.
foreach(entry "${CMAKE_BINARY_DIR}/packaging/nembra.1|share/man/man1"
              "${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog|${doc}"
              "${PROJECT_SOURCE_DIR}/README.md|${doc}")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 source)
  list(GET entry 1 destination)
  get_filename_component(name ${source} NAME)
  set(gz ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${gz} COMMAND gzip -9nc ${source} > ${gz} DEPENDS ${source})
  list(APPEND compressed ${gz})
  install(FILES ${gz} DESTINATION ${destination})
endforeach()
add_custom_target(package_docs ALL DEPENDS ${compressed})
install(FILES debian/copyright DESTINATION ${doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nembra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "nembra developers <nembra@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "weather station for a USB HID thermometer")
set(CPACK_PACKAGE_DESCRIPTION "nembra shows the outdoor temperature of a USB HID thermometer in the
notification area or runs as a service, serves a thermometer page and a camera
page that switches a USB HID output module, and publishes the reading.")
set(CPACK_STRIP_FILES ON)
# CPack asks dpkg for the architecture, the build machine's; a cross build
# (make deb ARCH=arm64) names its target's, from the toolchain's triplet.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Run-time pieces no library link names: Qt's platform plugins (xcb, and
# Wayland for a Wayland session), the font the icon is drawn in, the voice;
# a build without the desktop needs none of them. setcap (libcap2-bin) gives
# the program the capability to open ports below 1024 in postinst.
if(NEMBRA_DESKTOP)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-wayland, fonts-liberation, espeak-ng-data, adduser, libcap2-bin")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libcap2-bin")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/prerm
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
