# The Debian package: `scripts/package` (or `cpack -G DEB` in a build tree) makes
# miravue_<version>_<arch>.deb from what `cmake --install` places.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME miravue)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Miravue")
set(CPACK_PACKAGE_CONTACT "${MIRAVUE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Press F9 anywhere to play the address on the clipboard")
# Lines of at most 80 columns: package managers show the description as it is written.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Copy a video link anywhere and press F9: Miravue asks its player service for"
  "the player page and shows the link playing there. It plays video and audio"
  "files, HLS and DASH streams, web pages with a video (through yt-dlp) and"
  "magnet links, which it streams while they download. A dropped .torrent file"
  "plays as its magnet link."
  ""
  "The player service starts by itself on the first request, through a systemd"
  "user socket, and answers only Miravue.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # miravue_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The units name the installed programs by the prefix they are installed under.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# Libraries the programs link come from dpkg-shlibdeps; what WebKit loads at run time to
# play (the GStreamer plugins: H.264 and AAC need libav) must be named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, hicolor-icon-theme")
# Page links resolve through yt-dlp when it is there; a user's newer copy on PATH wins. The
# pages speak Simplified Chinese on a Chinese desktop: a fresh machine needs a font for it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "yt-dlp, systemd, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/data/debian/postinst ${PROJECT_SOURCE_DIR}/data/debian/prerm
    ${PROJECT_SOURCE_DIR}/data/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
