# Installation and the Debian package (cpack -G DEB).
include(GNUInstallDirs)
get_filename_component(_zq_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The udev rules name the controllers' vendor ID as sysfs shows it: four
# lower-case hex digits.
string(REGEX REPLACE "^0[xX]" "" _zq_vendor_hex "${ZQ_CONTROLLER_VENDOR_ID}")
string(TOLOWER "${_zq_vendor_hex}" _zq_vendor_hex)
if(NOT _zq_vendor_hex MATCHES "^[0-9a-f]?[0-9a-f]?[0-9a-f]?[0-9a-f]$")
  message(FATAL_ERROR "ZQ_CONTROLLER_VENDOR_ID must be a 16-bit hex number such as 0x2E5A, not '${ZQ_CONTROLLER_VENDOR_ID}'")
endif()
string(LENGTH "${_zq_vendor_hex}" _zq_vendor_digits)
while(_zq_vendor_digits LESS 4)
  string(PREPEND _zq_vendor_hex "0")
  math(EXPR _zq_vendor_digits "${_zq_vendor_digits} + 1")
endwhile()
set(ZQ_UDEV_VENDOR_ID "${_zq_vendor_hex}")
set(ZQ_UDEV_RULES_FILE "${CMAKE_BINARY_DIR}/packaging/udev/70-zq-touch-controllers.rules")
configure_file("${_zq_root}/packaging/udev/70-zq-touch-controllers.rules.in" "${ZQ_UDEV_RULES_FILE}" @ONLY)

set(ZQ_PACKAGE_NAME "zq-uefi-capsule")
set(ZQ_PACKAGE_MAINTAINER "ZQ touch firmware tools <zq-tools@example.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# Manual pages and the changelog are installed compressed, as Debian has
# them. "gzip -9n" leaves out the name and time, so the same text always
# gives the same bytes.
find_program(ZQ_GZIP gzip REQUIRED)
set(_zq_compressed_files)
function(zq_compressed_copy source output)  # output: a .gz in the build tree
  string(REGEX REPLACE "\\.gz$" "" _plain "${output}")
  get_filename_component(_dir "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_dir}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${_plain}"
    COMMAND ${ZQ_GZIP} -9nf "${_plain}"
    DEPENDS "${source}"
    COMMENT "Compressing ${output}"
    VERBATIM)
  set(_zq_compressed_files ${_zq_compressed_files} "${output}" PARENT_SCOPE)
endfunction()

set(_zq_out "${CMAKE_BINARY_DIR}/packaging")
configure_file("${_zq_root}/packaging/changelog.in" "${_zq_out}/changelog" @ONLY)
configure_file("${_zq_root}/packaging/copyright.in" "${_zq_out}/copyright" @ONLY)
foreach(_zq_page zq_uefi_capsule zq_payload)
  zq_compressed_copy("${_zq_root}/packaging/${_zq_page}.1" "${_zq_out}/man/${_zq_page}.1.gz")
endforeach()
zq_compressed_copy("${_zq_out}/changelog" "${_zq_out}/doc/changelog.gz")
add_custom_target(zq_packaging_files ALL DEPENDS ${_zq_compressed_files})

foreach(_zq_program zq_uefi_capsule zq_payload)
  if(TARGET ${_zq_program})
    install(TARGETS ${_zq_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The desktop window's program is run only by zq_uefi_capsule, which looks for
# it in ../lib/zq-uefi-capsule (src/platform/linux/DesktopHandOff.cpp): a
# private folder, as a helper program has it in Debian.
if(TARGET zq_uefi_capsule-desktop)
  install(TARGETS zq_uefi_capsule-desktop RUNTIME DESTINATION lib/${ZQ_PACKAGE_NAME})
endif()
install(FILES "${ZQ_UDEV_RULES_FILE}" DESTINATION lib/udev/rules.d)
install(FILES "${_zq_out}/man/zq_uefi_capsule.1.gz" "${_zq_out}/man/zq_payload.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${_zq_root}/packaging/bash-completion/zq_uefi_capsule"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The package's own version is the program's (a native package), so its
# changelog is changelog.gz rather than changelog.Debian.gz.
install(FILES "${_zq_out}/copyright" "${_zq_out}/doc/changelog.gz" "${_zq_root}/docs/result.schema.json"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZQ_PACKAGE_NAME})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${ZQ_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware loader for USB touch-screen controllers")
# Lines of the long description; the package's control file has them indented.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Finds the touch-screen controllers attached over USB and writes their\n"
       "firmware, through the kernel's hidraw interfaces or directly over USB.\n"
       "Comes with udev rules that let the user at the seat run it without root,\n"
       "and with the payload tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library scan finds Qt's libraries (the desktop program's) but neither
# the plugin that opens the window nor the libraries the programs load only
# when they need them (src/platform/linux/LazySymbol.h): libsystemd for the
# journal, libxcb to ask the X display.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsystemd0")
if(TARGET zq_uefi_capsule-desktop)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libxcb1, qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs go in stripped of their symbol tables.
set(CPACK_STRIP_FILES ON)
include(CPack)
