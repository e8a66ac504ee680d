#pragma once
// Run options from the command line, OR-ed with the payload header's flag word.

#include <cstdint>

using RunFlags = std::uint32_t;

namespace RunFlag {
inline constexpr RunFlags PayloadFile = 0x0001;
inline constexpr RunFlags AutoDetect = 0x0002;
inline constexpr RunFlags Force = 0x0004;
inline constexpr RunFlags Silent = 0x0008;
inline constexpr RunFlags ShowPayloadInfo = 0x0010;
inline constexpr RunFlags ShowStatusCodes = 0x0020;
inline constexpr RunFlags ShowVersion = 0x0040;
inline constexpr RunFlags ShowHelp = 0x0080;
inline constexpr RunFlags FirmwareKind = 0x0100;
inline constexpr RunFlags DiscardSettings = 0x0200;
inline constexpr RunFlags UseBootloader = 0x0400;
}  // namespace RunFlag
