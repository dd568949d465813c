# SPDX-License-Identifier: MIT
# The Debian package: both programs with their manual pages, the desktop
# entry, the metainfo and the icons, the copyright and changelog Debian asks
# for, and dependencies read off the binaries. Build it with `cpack -G DEB`
# in a configured release-like build folder (dpkg-dev provides
# dpkg-shlibdeps); scripts/check-package.sh builds and lints it.
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VENDOR "The Vorlix developers")
set(CPACK_PACKAGE_CONTACT "The Vorlix developers <maintainers@users.noreply.c-seed-40f17413.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines as they appear in the control file: Debian wants them under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
Vorlix turns a cutting-condition file (tool type, work materials and rows
of tool diameter, spindle speed and feed rate) and a calculation file
(factors for six process classes) into the condition file that a CAM
system reads from its machining-technology folder.

The package holds the desktop dialog vorlix (Qt 6 Widgets) and the
command-line program vorlix-register, which runs the same registration
without a window. The menu entry starts the dialog in Japanese.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# A Debian revision makes the package non-native, so its changelog is
# changelog.Debian; the upstream version stays the project's.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The control files' modes are Debian's, not those of the build machine's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Wayland sessions, Japanese glyphs and Qt's Japanese button texts: wanted,
# not needed to run (X11 and the offscreen platform come with Qt itself).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-wayland, fonts-ipafont-gothic | fonts-noto-cjk, qt6-translations-l10n")

set(VORLIX_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

# The changelog's date form (RFC 5322) of VORLIX_RELEASE_DATE, at noon UTC.
function(vorlix_rfc2822_date iso out)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" _ "${iso}")
  if(NOT CMAKE_MATCH_0)
    message(FATAL_ERROR "VORLIX_RELEASE_DATE is not YYYY-MM-DD: ${iso}")
  endif()
  set(year ${CMAKE_MATCH_1})
  set(dd ${CMAKE_MATCH_3})
  string(REGEX REPLACE "^0" "" m "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "^0" "" d "${dd}")
  set(y ${year})
  # Sakamoto's day of the week, 0 being Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR i "${m} - 1")
  list(GET offsets ${i} offset)
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR dow "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${dow} day)
  list(GET months ${i} month)
  set(${out} "${day}, ${dd} ${month} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()
vorlix_rfc2822_date(${VORLIX_RELEASE_DATE} VORLIX_RELEASE_DATE_RFC2822)

# The copyright file carries LICENSE itself, in the indented form of the
# machine-readable format (an empty line becomes " .").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _license_lines REGEX "^Copyright \\(c\\) ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" VORLIX_COPYRIGHT "${_license_lines}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" _license "${_license}")
string(STRIP "${_license}" _license)
string(REGEX REPLACE "\n\n" "\n.\n" _license "${_license}")
string(REPLACE "\n" "\n " _license "${_license}")
set(VORLIX_LICENSE_TEXT " ${_license}")

set(_doc ${PROJECT_BINARY_DIR}/packaging)
configure_file(packaging/debian/copyright.in ${_doc}/copyright @ONLY)
# The top entry of changelog.in is this release; before the project version
# moves on, write the old entry out literally and add a new one above it.
configure_file(packaging/debian/changelog.in ${_doc}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${_doc}/changelog.Debian.gz
                   COMMAND gzip -9nkf ${_doc}/changelog.Debian
                   DEPENDS ${_doc}/changelog.Debian VERBATIM)
add_custom_target(vorlix_debian_changelog ALL DEPENDS ${_doc}/changelog.Debian.gz)
install(FILES ${_doc}/copyright ${_doc}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})

include(CPack)
