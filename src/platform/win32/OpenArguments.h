#pragma once
// What the channel's open-flags word and device numbers become in the
// CreateFileA call: the object name, the desired access, the share mode and
// the creation disposition. Pure computations, kept apart from the calls.

#include <cstdint>
#include <string>

struct CreateFileArguments {
    std::uint32_t desiredAccess = 0;  // GENERIC_READ 0x80000000 | GENERIC_WRITE 0x40000000
    std::uint32_t shareMode = 0;      // FILE_SHARE_READ 1 | FILE_SHARE_WRITE 2
    std::uint32_t disposition = 0;    // CREATE_NEW 1 ... TRUNCATE_EXISTING 5; 0 for any other field value
};

CreateFileArguments CreateFileArgumentsFor(std::uint32_t openFlags);

// "\\.\GlideDriver" for number 0, "\\.\GlideDevice<n>" (decimal) otherwise.
std::string DriverObjectName(int number);
