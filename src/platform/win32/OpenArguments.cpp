/*
 * Turns the channel's open-flags word into CreateFileA access, share and disposition values, and
 * turns a device number into the driver object's name.
 */
#include "win32/OpenArguments.h"

#include "io/ZQ_IO.h"

namespace {
// The Windows constants are written out by value, because this file includes no Windows header.
constexpr std::uint32_t GenericRead = 0x80000000u;
constexpr std::uint32_t GenericWrite = 0x40000000u;
constexpr std::uint32_t FileShareRead = 0x1u;
constexpr std::uint32_t FileShareWrite = 0x2u;
}  // namespace

CreateFileArguments CreateFileArgumentsFor(std::uint32_t openFlags) {
    const OpenMode mode = DecodeOpenFlags(openFlags);
    CreateFileArguments arguments;
    // Each decoded flag sets its own bit, so read and write together give 0xC0000000.
    if (mode.read) arguments.desiredAccess |= GenericRead;
    if (mode.write) arguments.desiredAccess |= GenericWrite;
    if (mode.shareRead) arguments.shareMode |= FileShareRead;
    if (mode.shareWrite) arguments.shareMode |= FileShareWrite;
    // The disposition numbers are those of CreateFileA.
    arguments.disposition = mode.disposition;
    return arguments;
}

std::string DriverObjectName(int number) {
    // Number 0 names the driver itself; 3, for example, gives "\\.\GlideDevice3".
    if (number == 0) return "\\\\.\\GlideDriver";
    return "\\\\.\\GlideDevice" + std::to_string(number);
}
