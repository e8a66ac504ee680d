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

foreach(_zq_program zq_uefi_capsule zq_payload)
  if(TARGET ${_zq_program})
    install(TARGETS ${_zq_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES "${ZQ_UDEV_RULES_FILE}" DESTINATION lib/udev/rules.d)
install(FILES "${_zq_root}/packaging/zq_uefi_capsule.1" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${_zq_root}/packaging/bash-completion/zq_uefi_capsule"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

set(ZQ_PACKAGE_MAINTAINER "ZQ touch firmware tools <zq-tools@example.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "zq-uefi-capsule")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware loader for USB touch-screen controllers")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds the touch-screen controllers attached over USB and writes their firmware, through the kernel's hidraw interfaces or directly over USB. Comes with udev rules that let the user at the seat run it without root, and with the payload tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library scan finds Qt's libraries but not the plugin that opens the window.
if(TARGET zq_platform_qt)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
