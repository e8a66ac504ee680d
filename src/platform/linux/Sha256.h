#pragma once
// SHA-256 of a byte string, as lower-case hex (nettle does the hashing).

#include <cstdint>
#include <span>
#include <string>

std::string Sha256Hex(std::span<const std::uint8_t> bytes);
