/*
 * Formats the payload's two product ids and its version into one line for the payload-information
 * output.
 */
#include "text/InformationText.h"

#include <array>
#include <cstdio>

std::string PayloadInfoText(std::uint16_t sourceProductId, std::uint16_t targetProductId, std::uint16_t version) {
    std::array<char, PayloadInfoCapacity> buffer{};
    const int written = std::snprintf(
        buffer.data(), buffer.size(), "Source Product ID = 0x%04x, Target Product ID = 0x%04x, Version = %4x\n",
        static_cast<unsigned>(sourceProductId), static_cast<unsigned>(targetProductId), static_cast<unsigned>(version));
    // A failed snprintf gives an empty string; this line never comes near the 260-byte buffer.
    if (written <= 0) return {};
    return std::string(buffer.data());
}
