/*
 * Converts between byte strings and hex text: ToHex writes two lower-case digits per byte, high
 * nibble first, and ParseHex reads digit pairs back through DigitValue, skipping spaces.
 */
#include "sim/Hex.h"

namespace sim {
namespace {

// Returns the 0-15 value of a digit in either case, and -1 for anything else, which ParseHex
// treats as failure.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(Digits[byte >> 4]);
        text.push_back(Digits[byte & 0x0F]);
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (const char c : text) {
        if (c == ' ') continue;
        const int value = DigitValue(c);
        if (value < 0) return std::nullopt;
        // high holds a pair's first digit and is -1 between pairs; spaces may fall inside a pair,
        // so "a b" gives 0xab.
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0) return std::nullopt;
    return bytes;
}

}  // namespace sim
