# Installation layout and the Debian package: the programs and their layout folder side by side,
# commands on the PATH through links, the menu entry and icon, the layouts kept as configuration.
#
#   <prefix>/lib/custmaint/custmaint, layoutcheck   the programs
#   <prefix>/lib/custmaint/modules/                 their module of metafile libraries
#   <prefix>/lib/custmaint/ModifyForm               link to the layout folder under etc
#   <etc>/custmaint/ModifyForm/                     layouts and pictures (the administrator's)
#   <prefix>/bin/custmaint, layoutcheck             links to the programs
#   <prefix>/share/applications/custmaint.desktop   menu entry
#   <prefix>/share/icons/hicolor/.../custmaint.*    icon
#
# <etc> is /etc for the prefix /usr (so the package keeps them where Debian keeps configuration
# and /usr can stay read-only), /etc/opt/... for a prefix under /opt, and <prefix>/etc otherwise.
# The programs find ModifyForm beside their resolved executable, so both kinds of link hold.

set(custmaint_programs custmaint)
if(TARGET layoutcheck)
  list(APPEND custmaint_programs layoutcheck)
endif()

# Where the layout folder goes follows the prefix given at install time (cmake --install
# --prefix, or the package's /usr), so it is worked out then, not now. The folders missing
# before the install are noted: mkdir honours the installer's umask, which CMake's default
# directory mode does not override, and a root umask of 077 would close them to the clerks.
set(custmaint_destinations lib/custmaint lib/custmaint/modules bin share/applications
    share/icons/hicolor/64x64/apps share/icons/hicolor/scalable/apps)
install(CODE "set(_cm_destinations [[${custmaint_destinations}]])")
install(CODE [[
  # A relative prefix is taken from the folder the install runs in, as the other rules take it.
  get_filename_component(_cm_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  if(_cm_prefix STREQUAL "/usr")
    set(_cm_etc "/etc")
  elseif(_cm_prefix MATCHES "^/opt/")
    set(_cm_etc "/etc${_cm_prefix}")
  else()
    set(_cm_etc "${_cm_prefix}/etc")
  endif()
  set(_cm_new_dirs "")
  set(_cm_starts "${_cm_etc}/custmaint")
  foreach(_cm_dir IN LISTS _cm_destinations)
    list(APPEND _cm_starts "${_cm_prefix}/${_cm_dir}")
  endforeach()
  foreach(_cm_dir IN LISTS _cm_starts)
    while(NOT _cm_dir MATCHES "^/?$" AND NOT IS_DIRECTORY "$ENV{DESTDIR}${_cm_dir}")
      list(APPEND _cm_new_dirs "$ENV{DESTDIR}${_cm_dir}")
      get_filename_component(_cm_dir "${_cm_dir}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES _cm_new_dirs)
]])

install(TARGETS ${custmaint_programs} RUNTIME DESTINATION lib/custmaint)
# The metafile libraries' module goes where the programs look for it. A folder below
# lib/custmaint, so that CPack (3.25) does not take it for a library of the linker's search
# path and give the package ldconfig scripts.
install(TARGETS custmaint_metafiles LIBRARY DESTINATION lib/custmaint/modules
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The links on the PATH do not depend on the prefix: made once here, installed as links.
set(custmaint_links_dir ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${custmaint_links_dir})
foreach(program IN LISTS custmaint_programs)
  file(CREATE_LINK ../lib/custmaint/${program} ${custmaint_links_dir}/${program} SYMBOLIC)
  install(FILES ${custmaint_links_dir}/${program} DESTINATION bin)
endforeach()

# The layout folder under etc, and the link to it beside the programs.
set(custmaint_layout_source ${PROJECT_SOURCE_DIR}/ModifyForm)
install(CODE "set(custmaint_layout_source [[${custmaint_layout_source}]])")
install(CODE "set(custmaint_made_layouts [[${custmaint_made_layouts}]])")
install(CODE [[
  file(INSTALL DESTINATION "${_cm_etc}/custmaint" TYPE DIRECTORY
       FILES "${custmaint_layout_source}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  # The layouts made from the source ones at build time (cmake/layouts.cmake).
  file(INSTALL DESTINATION "${_cm_etc}/custmaint/ModifyForm" TYPE FILE
       FILES ${custmaint_made_layouts}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  # Relative, so the link still holds under DESTDIR and in the package's staging tree.
  file(RELATIVE_PATH _cm_target "${_cm_prefix}/lib/custmaint" "${_cm_etc}/custmaint/ModifyForm")
  set(_cm_link "${_cm_prefix}/lib/custmaint/ModifyForm")
  message(STATUS "Installing: $ENV{DESTDIR}${_cm_link} -> ${_cm_target}")
  # A real folder left there by an older layout would shadow the link: only links are replaced.
  if(IS_DIRECTORY "$ENV{DESTDIR}${_cm_link}" AND NOT IS_SYMLINK "$ENV{DESTDIR}${_cm_link}")
    message(FATAL_ERROR "$ENV{DESTDIR}${_cm_link} is a folder, not a link to "
                        "${_cm_etc}/custmaint/ModifyForm; move its files there and remove it.")
  endif()
  file(REMOVE "$ENV{DESTDIR}${_cm_link}")
  file(CREATE_LINK "${_cm_target}" "$ENV{DESTDIR}${_cm_link}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_cm_link}")
]])

install(FILES ${PROJECT_SOURCE_DIR}/packaging/custmaint.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/src/app/custmaint.png
        DESTINATION share/icons/hicolor/64x64/apps)
install(FILES ${PROJECT_SOURCE_DIR}/src/app/custmaint.svg
        DESTINATION share/icons/hicolor/scalable/apps)

install(CODE [[
  if(_cm_new_dirs)
    file(CHMOD ${_cm_new_dirs} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                                     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
]])

# --- Debian package (make package) -----------------------------------------------------------

# dpkg keeps an administrator's edits to a conffile across upgrades: every layout file is one.
file(GLOB_RECURSE custmaint_layout_files LIST_DIRECTORIES false CONFIGURE_DEPENDS
     RELATIVE ${custmaint_layout_source} ${custmaint_layout_source}/*)
foreach(made IN LISTS custmaint_made_layouts)
  get_filename_component(made ${made} NAME)
  list(APPEND custmaint_layout_files ${made})
endforeach()
list(SORT custmaint_layout_files)
list(TRANSFORM custmaint_layout_files PREPEND "/etc/custmaint/ModifyForm/")
list(JOIN custmaint_layout_files "\n" custmaint_conffiles)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/conffiles
     CONTENT "${custmaint_conffiles}\n" @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME custmaint)
set(CPACK_PACKAGE_VENDOR "custmaint developers")
set(CPACK_PACKAGE_CONTACT "custmaint developers <custmaint@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "customer records maintenance (Traditional Chinese)")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program for the clerks who keep the customer records of an SQL
database through ODBC: it modifies and adds customers on data-entry panels
built from layout files, which the administrator keeps in
/etc/custmaint/ModifyForm.")
set(CPACK_STRIP_FILES ON)
# The layout folder goes to /etc, outside the prefix: staging under DESTDIR keeps it in the package.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries come from dpkg-shlibdeps; what the program loads by name or shows is listed here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsqliteodbc, fonts-arphic-ukai, fonts-dejavu-core, fonts-urw-base35, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, odbc-mariadb")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack makes the staging tree's upper folders itself, under the builder's umask.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/open-folders.cmake)
include(CPack)
