#pragma once
// Files an emulator is started with in tests: images, payload files and
// scenarios naming them.

#include "ControllerWire.h"
#include "payload/PayloadImage.h"
#include "support/TempFile.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace vmtest {

inline constexpr std::uint32_t PageSize = 1024;

// `pages` pages of bytes that differ from page to page.
inline Bytes Image(std::size_t pages) {
    Bytes image(pages * PageSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return image;
}

// A payload file as the program embeds it: the 24-byte header, then the image.
inline Bytes PayloadFile(const Bytes& image, std::uint16_t target, std::uint16_t version) {
    PayloadHeader header;
    header.size = static_cast<std::uint32_t>(image.size());
    header.sourceProductId = 0x053F;
    header.targetProductId = target;
    header.version = version;
    const auto head = SerializePayloadHeader(header);
    Bytes file(head.size() + image.size());
    std::copy(image.begin(), image.end(), std::copy(head.begin(), head.end(), file.begin()));
    return file;
}

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A scenario with `resource` (a field and its comma, or nothing) and one HID
// controller "A", product 0x053F, version 0x0105, with `extra` fields.
inline std::string ScenarioText(const std::string& resource, const std::string& extra = "") {
    return R"({ )" + resource +
           R"( "controllers": [ { "name": "A", "productId": "0x053F", "firmwareVersion": "0x0105")" + extra + " } ] }";
}

// The resource field naming `payload`, which lies in the scenario's folder.
inline std::string ResourceField(const TempFile& payload) {
    return R"("resource": ")" + std::filesystem::path(payload.Path()).filename().string() + R"(",)";
}

}  // namespace vmtest
