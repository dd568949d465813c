# SPDX-License-Identifier: MIT
# The Debian package: both programs, the desktop entry and the icons, its
# dependencies read off the binaries. Build it with `cpack -G DEB` in a
# configured build folder (dpkg-dev provides dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VENDOR "The Vorlix developers")
set(CPACK_PACKAGE_CONTACT "The Vorlix developers <maintainers@users.noreply.c-seed-40f17413.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Turns a table of cutting data and a calculation table into the condition files of a CAM system's machining-technology folder: the desktop dialog vorlix and the command line vorlix-register.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Japanese glyphs and Qt's Japanese button texts: wanted, not needed to run.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk, qt6-translations-l10n")
include(CPack)
