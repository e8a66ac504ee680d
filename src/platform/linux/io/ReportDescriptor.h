#pragma once
// Counting the capabilities of a HID report descriptor the way the Windows
// HID parser counts them in HIDP_CAPS, so that an interface found through
// hidraw is judged exactly as the same interface is judged on Windows (where
// an interface without a feature value capability is not a controller).
// Pure code: no OS header; bounded by the descriptor's length.
//
// The rule:
// - The descriptor is read item by item. Global items (usage page, report
//   size, report count, report ID, logical range ...) persist, Push and Pop
//   save and restore them; local items (usages) are forgotten after every
//   main item.
// - Every Input, Output or Feature main item whose report count is not 0
//   yields one capability per usage declared before it: each Usage item is
//   one, a Usage Minimum/Maximum pair is one range (and a Usage after a
//   range starts a new list, as Windows does). An item with no usage at all
//   yields one capability without a usage.
// - An item with the Variable flag shares its report count out among its
//   usages: with fewer fields than usages, the usages after the first
//   `report count` ones are dropped.
// - A capability is a button when its item is an Array (Variable flag
//   clear) or its report size is 1 bit; the logical range plays no part.
//   Every other capability is a value capability.
// - A capability without a usage (usage ID 0, or a range 0..0) is padding
//   and counts neither as a button nor as a value.
// - Items with report count 0 yield nothing.
// - Windows gives each top-level collection its own interface; a hidraw node
//   carries every collection of the USB interface, so the counts here are
//   the sums over all of them. For "has at least one feature value" the
//   answer is the same.
// A descriptor that cannot be read (an item that runs past the end, End
// Collection or Pop without its partner, Push nested deeper than 32) has no
// capabilities at all, as preparsed data cannot be had for it on Windows.

#include <cstdint>
#include <optional>
#include <span>

struct ReportCapabilityCounts {
    std::uint16_t inputButtonCaps = 0;
    std::uint16_t inputValueCaps = 0;
    std::uint16_t outputButtonCaps = 0;
    std::uint16_t outputValueCaps = 0;
    std::uint16_t featureButtonCaps = 0;
    std::uint16_t featureValueCaps = 0;
    bool operator==(const ReportCapabilityCounts&) const = default;
};

std::optional<ReportCapabilityCounts> CountReportCapabilities(std::span<const std::uint8_t> descriptor);
