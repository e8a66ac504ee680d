#pragma once
// Test-side bytes of the controller protocol, built by hand so that the
// emulators are checked against the wire format rather than their own code.

#include "sim/ControllerConfig.h"
#include "sim/FirmwareModel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vmtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes CommandReport(std::uint8_t command, std::uint8_t byte2 = 0, std::uint8_t byte4 = 0) {
    return {3, command, byte2, 0, byte4, 0, 0, 0};
}
inline Bytes SetModeReport(std::uint8_t mode) { return CommandReport(0x07, mode); }
inline Bytes SetPageReport(std::uint8_t page) { return CommandReport(0x12, 0, page); }

inline Bytes PageDataReport(std::uint16_t offset, const Bytes& data) {
    Bytes report(72, 0);
    report[0] = 5;
    report[1] = 0x11;
    report[4] = static_cast<std::uint8_t>(offset & 0xFF);
    report[5] = static_cast<std::uint8_t>(offset >> 8);
    report[6] = static_cast<std::uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size() && i < 64; ++i) report[8 + i] = data[i];
    return report;
}

// Page `page` of `image` (`pageSize` bytes a page) sent as the program sends
// it over HID: 64-byte pieces, then SetPage. False at the first refused report.
inline bool SendPage(sim::FirmwareModel& model, const Bytes& image, std::size_t pageSize, std::uint8_t page) {
    const std::size_t start = page * pageSize;
    for (std::size_t offset = 0; offset < pageSize; offset += 64) {
        const auto first = image.begin() + static_cast<std::ptrdiff_t>(start + offset);
        if (!model.SetFeature(PageDataReport(static_cast<std::uint16_t>(offset), Bytes(first, first + 64)))) {
            return false;
        }
    }
    return model.SetFeature(SetPageReport(page));
}

// A controller reached over HID: product 0x053F, version 0x0105, 1 KiB pages.
inline sim::ControllerConfig HidController(std::uint32_t reenumerateMs = 2500) {
    sim::ControllerConfig config;
    config.name = "test";
    config.route = sim::Route::Hid;
    config.productId = 0x053F;
    config.firmwareVersion = 0x0105;
    config.pageSize = 1024;
    config.reenumerateMs = reenumerateMs;
    return config;
}

inline sim::ControllerConfig VendorController() {
    sim::ControllerConfig config = HidController();
    config.route = sim::Route::DriverVendor;
    return config;
}

}  // namespace vmtest
