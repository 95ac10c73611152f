# The Debian package lantuo-console (scripts/package): the program's read-only files in
# /opt/lantuo-console, its settings in /etc/opt/lantuo-console; sites are made by the
# package's postinst (make-site) and never shipped or deleted by it.

set(PKG_OPT opt/lantuo-console)
set(PKG_SOURCE ${PROJECT_SOURCE_DIR}/data/package)

install(TARGETS console console-admin console-maker DESTINATION ${PKG_OPT}/console)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/make-installation ${PROJECT_SOURCE_DIR}/scripts/make-site
        DESTINATION ${PKG_OPT}/console)
install(FILES ${PROJECT_SOURCE_DIR}/data/animations/Lantuo.gif ${CMAKE_CURRENT_BINARY_DIR}/package/SQL.XLS
        DESTINATION ${PKG_OPT}/console)
if(EXISTS ${PROJECT_SOURCE_DIR}/data/help/index.html)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/help/ DESTINATION ${PKG_OPT}/help)
endif()

install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin\")
  file(CREATE_LINK /${PKG_OPT}/console/console \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin/console\" SYMBOLIC)
  file(CREATE_LINK /${PKG_OPT}/console/console-admin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin/console-admin\" SYMBOLIC)")

install(FILES ${PKG_SOURCE}/site.conf ${PKG_SOURCE}/backup.conf DESTINATION etc/opt/lantuo-console)
install(FILES ${PKG_SOURCE}/lantuo-console-backup.service ${PKG_SOURCE}/lantuo-console-backup.timer
        DESTINATION lib/systemd/system)
install(FILES ${PKG_SOURCE}/lantuo-console.desktop DESTINATION usr/share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/images/console.png DESTINATION usr/share/icons/hicolor/64x64/apps
        RENAME lantuo-console.png)
install(FILES ${PKG_SOURCE}/copyright DESTINATION usr/share/doc/lantuo-console)
install(FILES ${PKG_SOURCE}/lintian-overrides DESTINATION usr/share/lintian/overrides RENAME lantuo-console)

# Manual pages and the changelog, compressed as Debian wants them (gzip -9n).
set(PKG_GZ ${CMAKE_CURRENT_BINARY_DIR}/package)
set(PKG_GZ_FILES)
# English pages in man1, Chinese ones in zh_CN/man1 (what man shows under LANG=zh_CN.UTF-8).
foreach(language "" zh_CN)
  foreach(page console.1 console-admin.1)
    set(source ${PKG_SOURCE}/man/${language}/${page})
    set(packed ${PKG_GZ}/man/${language}/${page}.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PKG_GZ}/man/${language}
      COMMAND gzip -9n -c ${source} > ${packed}
      DEPENDS ${source})
    list(APPEND PKG_GZ_FILES ${packed})
    install(FILES ${packed} DESTINATION usr/share/man/${language}/man1)
  endforeach()
endforeach()
add_custom_command(OUTPUT ${PKG_GZ}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PKG_GZ}
  COMMAND gzip -9n -c ${PKG_SOURCE}/changelog > ${PKG_GZ}/changelog.gz
  DEPENDS ${PKG_SOURCE}/changelog)
install(FILES ${PKG_GZ}/changelog.gz DESTINATION usr/share/doc/lantuo-console)
# The SQL script workbook of new server accounts, made from the one schema.
add_custom_command(OUTPUT ${PKG_GZ}/SQL.XLS
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PKG_GZ}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${PKG_GZ}/SQL.XLS
  COMMAND console-maker workbook ${PKG_GZ}/SQL.XLS
  DEPENDS console-maker)
add_custom_target(package_files ALL DEPENDS ${PKG_GZ_FILES} ${PKG_GZ}/changelog.gz ${PKG_GZ}/SQL.XLS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lantuo-console)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PACKAGE_CONTACT "Lantuo Software <support@lantuo.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "account administration of the Lantuo sales and stock system")
# The long description under the summary line; cpack indents each line by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The console keeps the account databases of the Lantuo sales and stock
system for motorcycle dealers: it registers, creates, tests, initialises,
backs up, imports, clears, compacts and upgrades accounts, manages console
operators, the business users of each account with their rights, and the
system log. Accounts are encrypted single files or PostgreSQL databases.
.
This package holds the desktop program, its command line console-admin, a
nightly backup timer and the manual.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not say: the Chinese font and Qt's Chinese texts, the desktop's
# way of opening the manual, the maintainer scripts' adduser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, fonts-noto-cjk, qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PKG_SOURCE}/postinst ${PKG_SOURCE}/prerm ${PKG_SOURCE}/postrm ${PKG_SOURCE}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
