#pragma once
// The HID face of an emulated controller: the report descriptor that both
// the uhid device and the USB gadget's HID interface present, and the lengths
// of the feature reports it declares (report ID byte included).
//
// The descriptor is one vendor-defined application collection with a small
// input report (the touch data a controller sends; nothing ever reads it
// here) and the feature reports 3, 4, 5 and 6 of the controller protocol,
// each one a single usage with 8-bit fields. Declared as variables, each
// feature report is one feature value capability; declared as arrays, the
// interface has none, which the program must not take for a controller.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vm {

inline constexpr std::uint8_t TouchInputReportId = 1;
inline constexpr std::size_t TouchInputReportLength = 8;

struct FeatureReportLayout {
    std::uint8_t id = 0;
    std::size_t length = 0;  // bytes, the report ID included
};

// Reports 3, 4, 5 and 6 in that order.
const std::vector<FeatureReportLayout>& ControllerFeatureReports();
std::optional<std::size_t> FeatureReportLength(std::uint8_t reportId);

std::vector<std::uint8_t> ControllerReportDescriptor(bool featureValues);

}  // namespace vm
