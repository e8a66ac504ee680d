/*
 * Splits an open-flags word into access, share and disposition fields. For example, 0x330 gives no
 * access, shared read and write, and disposition 3.
 */
#include "io/ZQ_IO.h"

OpenMode DecodeOpenFlags(std::uint32_t flags) {
    OpenMode mode;
    mode.read = (flags & IoFlag::IoRead) != 0;
    mode.write = (flags & IoFlag::IoWrite) != 0;
    mode.shareRead = (flags & IoFlag::IoShareRead) != 0;
    mode.shareWrite = (flags & IoFlag::IoShareWrite) != 0;
    const std::uint32_t field = (flags & IoFlag::DispositionMask) >> 4;
    mode.disposition = (field >= 1 && field <= 5) ? field : 0;
    return mode;
}
