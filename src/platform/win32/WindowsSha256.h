#pragma once
// SHA-256 of a byte string, as lower-case hex, by the system's CNG provider;
// "" when the provider can't be had.

#include <cstdint>
#include <span>
#include <string>

std::string WindowsSha256Hex(std::span<const std::uint8_t> bytes);
