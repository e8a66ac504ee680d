#pragma once
// The payload of a run: the image to download and the header that says which
// controllers it is for, what they become, its version and its run flags.

#include "base/ResultCode.h"
#include "payload/FileChooser.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class ZQ_Resources;

inline constexpr std::size_t PayloadHeaderSize = 24;
inline constexpr std::uint32_t PlaceholderFlags = 0xFAFAFAFA;
// The largest payload file read. Far above any controller's flash: 256 pages
// of the largest HID page (65,280 bytes) are under 16 MiB.
inline constexpr std::uint32_t MaxPayloadFileBytes = 64u << 20;

// The 24-byte little-endian header at the start of the FIRMWARE resource.
struct PayloadHeader {
    std::uint32_t size = 0;
    std::uint16_t sourceProductId = 0;
    std::uint16_t targetProductId = 0;
    std::uint32_t spare1 = 0;
    std::uint32_t flags = 0;
    std::uint16_t version = 0;
    std::uint16_t spare2 = 0;
    std::uint32_t spare3 = 0;
};

// Reads a header from at least 24 bytes.
PayloadHeader ParsePayloadHeader(std::span<const std::uint8_t, PayloadHeaderSize> bytes);
// Writes a header as 24 bytes.
std::array<std::uint8_t, PayloadHeaderSize> SerializePayloadHeader(const PayloadHeader& header);

struct PayloadImage {
    const std::uint8_t* data = nullptr;  // first image byte; owned only when ownsData
    ResultCode result = ResultCode::Success;
    std::string fileName;
    // Why the named payload file could not be loaded, in words for the user;
    // empty when it was loaded or none was named.
    std::string fileError;
    std::uint32_t size = 0;
    std::uint16_t sourceProductId = 0;
    std::uint16_t targetProductId = 0;
    std::uint32_t spare1 = 0;
    std::uint32_t flags = 0;
    std::uint16_t version = 0;
    std::uint16_t spare2 = 0;
    std::uint32_t spare3 = 0;
    bool ownsData = false;

    std::unique_ptr<std::uint8_t[]> ownedData;  // the file road's buffer

    // The image bytes as a bounded view (empty when there is none).
    std::span<const std::uint8_t> Image() const { return {data, data ? size : 0u}; }
    // Frees an owned buffer and the file name.
    void Release();
};

// Loads the embedded FIRMWARE resource into the record; true when `result` is 0.
bool LoadEmbeddedPayload(PayloadImage& payload, ZQ_Resources& resources);
// Reads the payload file (asking `choose` for it unless silent); true when an
// image was read. When a file was named but not read, `fileError` says why.
bool LoadPayloadFile(PayloadImage& payload, bool silent, const FileChooser& choose);
