/*
 * Converts the payload header between its 24 bytes and the PayloadHeader record, least significant
 * byte first, and empties a PayloadImage record. Parsing and serializing use the same offsets, so
 * a header written by SerializePayloadHeader reads back field for field through
 * ParsePayloadHeader.
 */
#include "payload/PayloadImage.h"

namespace {

std::uint16_t Get16(std::span<const std::uint8_t, PayloadHeaderSize> bytes, std::size_t at) {
    // Little-endian: the bytes 0x3F then 0x05 at `at` give 0x053F. The span's fixed extent is 24,
    // so `at` may be at most 22.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Get32(std::span<const std::uint8_t, PayloadHeaderSize> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

void Put16(std::array<std::uint8_t, PayloadHeaderSize>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::array<std::uint8_t, PayloadHeaderSize>& bytes, std::size_t at, std::uint32_t value) {
    // Byte i takes bits 8i to 8i+7, so 0x12345678 is stored as 78 56 34 12.
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

}  // namespace

PayloadHeader ParsePayloadHeader(std::span<const std::uint8_t, PayloadHeaderSize> bytes) {
    PayloadHeader header;
    header.size = Get32(bytes, 0);
    header.sourceProductId = Get16(bytes, 4);
    header.targetProductId = Get16(bytes, 6);
    header.spare1 = Get32(bytes, 8);
    header.flags = Get32(bytes, 12);
    header.version = Get16(bytes, 16);
    header.spare2 = Get16(bytes, 18);
    header.spare3 = Get32(bytes, 20);
    return header;
}

std::array<std::uint8_t, PayloadHeaderSize> SerializePayloadHeader(const PayloadHeader& header) {
    // Every one of the 24 bytes is written by the eight puts below: offsets 0, 4, 6, 8, 12, 16, 18
    // and 20 tile the header with no gap.
    std::array<std::uint8_t, PayloadHeaderSize> bytes{};
    Put32(bytes, 0, header.size);
    Put16(bytes, 4, header.sourceProductId);
    Put16(bytes, 6, header.targetProductId);
    Put32(bytes, 8, header.spare1);
    Put32(bytes, 12, header.flags);
    Put16(bytes, 16, header.version);
    Put16(bytes, 18, header.spare2);
    Put32(bytes, 20, header.spare3);
    return bytes;
}

void PayloadImage::Release() {
    // The data pointer is cleared only together with an owned buffer; a record that borrows its
    // bytes keeps data pointing at them.
    if (ownsData && data != nullptr) {
        ownedData.reset();
        data = nullptr;
    }
    ownsData = false;
    // Swapping with an empty string gives back the strings' storage, which clear() may keep.
    std::string().swap(fileName);
    std::string().swap(fileError);
}
