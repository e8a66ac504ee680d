/*
 * Each byte gives its high-nibble digit, then its low-nibble digit. Example: 0x3A gives "3a".
 */
#include "base/HexText.h"

std::string LowerHex(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0xF];
    }
    return text;
}
