#pragma once
// The program's version block: little-endian 16-bit characters whose first
// value is the block's total length. The version text is the key
// "ProductVersion", one space, its value and a line end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The dialog keeps the version text in 130 bytes: 129 characters and a terminator.
inline constexpr std::size_t MaxVersionTextLength = 129;

// "ProductVersion 1.0.4\n", or nothing when the block holds no such key within
// its length. Never reads past the span; an odd last byte is ignored. A value
// too long for the text is cut so that the line end still fits.
std::optional<std::string> ScanProductVersion(std::span<const std::uint8_t> block);

// A minimal block in the same layout holding only the ProductVersion string,
// for platforms that have no version resource.
std::vector<std::uint8_t> BuildVersionBlock(std::string_view productVersion);
