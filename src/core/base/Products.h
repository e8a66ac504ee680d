#pragma once
// Product IDs, versions and firmware modes that the search, the update and
// the controllers share.

#include <cstdint>

// The search's "any product": every controller of our vendor.
inline constexpr std::uint16_t AnyProductId = 0xFFFF;
// The product a controller enumerates under while it runs its bootloader.
inline constexpr std::uint16_t BootloaderProductId = 0x0502;
// A payload version that matches whatever version a controller reports.
inline constexpr std::uint16_t NoVersion = 0xFFFF;

// What SetMode asks of a controller.
namespace ControllerMode {
inline constexpr std::uint8_t Bootloader = 3;     // restart into the bootloader
inline constexpr std::uint8_t Start = 5;          // restart into the firmware (and out of the bootloader)
inline constexpr std::uint8_t ReadyToCommit = 6;  // in-place update: the written image waits for Commit
}  // namespace ControllerMode
