# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A Debian package of the program: cpack -G DEB in a build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnovel)
set(CPACK_PACKAGE_VENDOR "Tarnovel")
set(CPACK_PACKAGE_CONTACT "Tarnovel maintainers <maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "S7-200 and Smart200 PLC addresses to Modbus reference numbers")
set(CPACK_PACKAGE_DESCRIPTION "Tarnovel shows the Modbus reference number of a typed PLC address\n\
and of the seven that follow it, for input and output bits, V words and\n\
V bits.\n\
tarnovel-cli converts every notation in both directions on the command\n\
line, for one address or a whole CSV tag table.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
if(TARNOVEL_HOME_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TARNOVEL_HOME_URL}")
endif()
# Qt's libraries, Qt Serial Port and QCustomPlot among them, come from
# dpkg-shlibdeps; the platform plugins, Qt's Chinese texts and the fonts are
# loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-arphic-uming, fonts-noto-cjk, fonts-dejavu-core")
include(CPack)
