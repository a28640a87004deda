# The Debian package of kestrava-host and the plug-in (CPack's DEB generator),
# made by scripts/package.sh: kestrava_<version>_<arch>.deb with
#   /usr/bin/kestrava-host, the plug-in in KESTRAVA_PLUGIN_INSTALL_DIR,
#   the systemd user unit, the manual page, and in /usr/share/doc/kestrava
#   the README, the copyright (the licence) and the changelog.
# Dependencies come from dpkg-shlibdeps (the Qt 6 and C++ libraries) plus
# aria2, which the host starts.
if(WIN32)
  return()
endif()

set(kestrava_doc_dir share/doc/kestrava)
set(kestrava_packaging ${PROJECT_SOURCE_DIR}/packaging/debian)
set(kestrava_packaging_out ${PROJECT_BINARY_DIR}/packaging)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${kestrava_doc_dir})
# Debian's form of the licence, and the changelog every package carries
# (dated from SOURCE_DATE_EPOCH when it is set, so a rebuild is the same).
configure_file(${kestrava_packaging}/copyright.in ${kestrava_packaging_out}/copyright @ONLY)
string(TIMESTAMP KESTRAVA_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${kestrava_packaging}/changelog.in ${kestrava_packaging_out}/changelog @ONLY)
add_custom_command(OUTPUT ${kestrava_packaging_out}/changelog.gz
  COMMAND gzip -9nkf ${kestrava_packaging_out}/changelog
  DEPENDS ${kestrava_packaging_out}/changelog
  VERBATIM)
add_custom_target(kestrava_package_docs ALL DEPENDS ${kestrava_packaging_out}/changelog.gz)
install(FILES ${kestrava_packaging_out}/copyright ${kestrava_packaging_out}/changelog.gz
        DESTINATION ${kestrava_doc_dir})

find_program(KESTRAVA_DPKG dpkg)
if(KESTRAVA_DPKG)
  execute_process(COMMAND ${KESTRAVA_DPKG} --print-architecture
                  OUTPUT_VARIABLE kestrava_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  set(kestrava_deb_arch amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrava)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrava developers")
set(CPACK_PACKAGE_CONTACT "The Kestrava developers <${KESTRAVA_MAKER_CONTACT}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download manager run by ICQ messages")
# The synopsis is the summary; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kestrava-host is a small download manager on aria2 that loads the Kestrava
plug-in: a bot that logs into an ICQ (OSCAR) server under its own number and
lets its owner list, add, start and stop downloads, change the speed and ask
for the free disk space by plain messages from any ICQ client. It reaches the
server directly or through SOCKS4, SOCKS5, HTTPS and HTTP proxies, keeps its
settings in an INI file and its activity in a log, and runs on a desktop with
a window or headless as a systemd user service.")
set(CPACK_DEBIAN_FILE_NAME kestrava_${PROJECT_VERSION}_${kestrava_deb_arch}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${kestrava_deb_arch})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KESTRAVA_MAKER_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS aria2)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
