/*
 * Formats the error code in lowercase hex; the whole line is cut to 63 characters.
 */
#include "io/ZQ_IO.h"

#include <array>
#include <cstdio>

std::string ZQ_IO::HidWalkFailureLine(std::uint32_t error) const {
    std::array<char, 64> line{};
    std::snprintf(line.data(), line.size(), "SetupDiGetClassDevs failed: %x\n", static_cast<unsigned>(error));
    return line.data();
}
