#pragma once
// Bytes as lower-case hex digits, two a byte, no separators.

#include <cstdint>
#include <span>
#include <string>

std::string LowerHex(std::span<const std::uint8_t> bytes);
