#pragma once
// The USB vendor ID that every accepted controller reports (a build setting).

#include <cstdint>

#ifndef ZQ_CONTROLLER_VENDOR_ID
#error "ZQ_CONTROLLER_VENDOR_ID is set by the build"
#endif

inline constexpr std::uint16_t ControllerVendorId = ZQ_CONTROLLER_VENDOR_ID;
