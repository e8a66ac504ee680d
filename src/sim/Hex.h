#pragma once
// Byte strings as text: lower-case hex digits, two per byte, no separators.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

std::string ToHex(std::span<const std::uint8_t> bytes);
// Accepts upper- and lower-case digits; spaces between digits are ignored.
// None for an odd number of digits or any other character.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);

}  // namespace sim
