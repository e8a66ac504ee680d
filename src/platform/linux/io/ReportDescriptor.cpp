/*
 * Walks a HID report descriptor once, item by item. It tracks report size and count as globals
 * with a Push/Pop stack, usages as locals, and the collection depth. CountMainItem scores each
 * Input, Output or Feature item into one of three tallies, and these are clamped to 16 bits at the
 * end. Any unreadable item makes the whole result empty rather than partial.
 */
#include "linux/io/ReportDescriptor.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>

namespace {

// Item prefix: bits 0-1 size code, bits 2-3 type, bits 4-7 tag.
constexpr std::uint8_t TypeMain = 0;
// Item types sit in bits 2-3 of the prefix; type 3 is read for its size and otherwise skipped.
constexpr std::uint8_t TypeGlobal = 1;
constexpr std::uint8_t TypeLocal = 2;
constexpr std::uint8_t LongItemPrefix = 0xFE;

// Main tags sit in bits 4-7: prefix 0xB1 is size code 1, type 0, tag 0xB, a Feature item with one
// data byte.
constexpr std::uint8_t MainInput = 0x8;
constexpr std::uint8_t MainOutput = 0x9;
constexpr std::uint8_t MainCollection = 0xA;
constexpr std::uint8_t MainFeature = 0xB;
constexpr std::uint8_t MainEndCollection = 0xC;

constexpr std::uint8_t GlobalReportSize = 0x7;
constexpr std::uint8_t GlobalReportCount = 0x9;
constexpr std::uint8_t GlobalPush = 0xA;
constexpr std::uint8_t GlobalPop = 0xB;

constexpr std::uint8_t LocalUsage = 0x0;
constexpr std::uint8_t LocalUsageMinimum = 0x1;
constexpr std::uint8_t LocalUsageMaximum = 0x2;

constexpr std::uint32_t MainFlagVariable = 0x02;

constexpr std::size_t MaxPushDepth = 32;
// Usages kept per main item; further ones are counted as if absent.
constexpr std::size_t MaxUsages = 256;

// Only the globals that the count depends on.
struct Globals {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
};

// Holds either a list of single usages or one Minimum/Maximum range, never both: switching form
// clears what came before.
struct Locals {
    bool range = false;
    std::uint16_t rangeMin = 0;
    std::uint16_t rangeMax = 0;
    std::size_t usageCount = 0;
    std::bitset<MaxUsages> usageIsPadding;

    // A Usage after a range starts a fresh list; only the low 16 bits, the usage ID, decide
    // padding, so a 4-byte usage whose ID is 0 is padding too.
    void AddUsage(std::uint32_t value) {
        if (range) {
            *this = Locals{};
        }
        if (usageCount < MaxUsages) {
            usageIsPadding[usageCount] = (value & 0xFFFF) == 0;
            ++usageCount;
        }
    }
    // The first Minimum or Maximum clears earlier single usages; an end never given stays 0.
    void SetRangeEnd(bool minimum, std::uint32_t value) {
        if (!range) {
            *this = Locals{};
            range = true;
        }
        (minimum ? rangeMin : rangeMax) = static_cast<std::uint16_t>(value & 0xFFFF);
    }
};

struct Tally {
    std::uint32_t buttons = 0;
    std::uint32_t values = 0;
};

// A Variable item caps its usages at the report count, an Array item counts them all. Example:
// Variable Feature item, size 8, count 2, usage IDs 1, 0, 2: only 1 and 0 are looked at, 0 is
// padding, so feature.values grows by 1.
void CountMainItem(const Globals& globals, const Locals& locals, std::uint32_t flags, Tally& tally) {
    if (globals.reportCount == 0) {
        return;
    }
    const bool variable = (flags & MainFlagVariable) != 0;
    const bool button = !variable || globals.reportSize == 1;

    std::uint32_t withUsage = 0;
    if (locals.range) {
        // A whole range is one capability, padding only when both ends are 0.
        withUsage = (locals.rangeMin != 0 || locals.rangeMax != 0) ? 1 : 0;
    } else {
        std::size_t used = locals.usageCount;
        if (variable) {
            used = std::min<std::size_t>(used, globals.reportCount);
        }
        for (std::size_t i = 0; i < used; ++i) {
            if (!locals.usageIsPadding[i]) {
                ++withUsage;
            }
        }
    }
    (button ? tally.buttons : tally.values) += withUsage;
}

std::uint16_t Clamp16(std::uint32_t value) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFF));
}

}  // namespace

std::optional<ReportCapabilityCounts> CountReportCapabilities(std::span<const std::uint8_t> descriptor) {
    Globals globals;
    Locals locals;
    std::array<Globals, MaxPushDepth> stack{};
    std::size_t stackDepth = 0;
    std::size_t collectionDepth = 0;
    Tally input;
    Tally output;
    Tally feature;

    std::size_t at = 0;
    // Inside the loop `at` is below the size, so the differences below cannot wrap.
    while (at < descriptor.size()) {
        const std::uint8_t prefix = descriptor[at];
        if (prefix == LongItemPrefix) {
            // Long item: prefix, data size, long tag, data. Nothing here counts.
            if (descriptor.size() - at < 3) {
                return std::nullopt;
            }
            const std::size_t dataSize = descriptor[at + 1];
            if (descriptor.size() - at - 3 < dataSize) {
                return std::nullopt;
            }
            at += 3 + dataSize;
            continue;
        }
        const std::size_t sizeCode = prefix & 0x03;
        // Size code 3 means 4 data bytes, not 3.
        const std::size_t dataSize = sizeCode == 3 ? 4 : sizeCode;
        if (descriptor.size() - at - 1 < dataSize) {
            return std::nullopt;
        }
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < dataSize; ++i) {
            // Little-endian and zero-extended: 0x95 0x02 gives type 1, tag 9, data 2, a Report
            // Count of 2.
            data |= static_cast<std::uint32_t>(descriptor[at + 1 + i]) << (8 * i);
        }
        at += 1 + dataSize;

        const std::uint8_t type = (prefix >> 2) & 0x03;
        const std::uint8_t tag = prefix >> 4;
        if (type == TypeMain) {
            switch (tag) {
                case MainInput: CountMainItem(globals, locals, data, input); break;
                case MainOutput: CountMainItem(globals, locals, data, output); break;
                case MainFeature: CountMainItem(globals, locals, data, feature); break;
                case MainCollection: ++collectionDepth; break;
                case MainEndCollection:
                    if (collectionDepth == 0) {
                        return std::nullopt;
                    }
                    --collectionDepth;
                    break;
                default: break;
            }
            // Locals are dropped after every main item, Collection included, so usages never carry
            // over.
            locals = Locals{};
        } else if (type == TypeGlobal) {
            switch (tag) {
                case GlobalReportSize: globals.reportSize = data; break;
                case GlobalReportCount: globals.reportCount = data; break;
                case GlobalPush:
                    if (stackDepth == MaxPushDepth) {
                        return std::nullopt;
                    }
                    // Only report size and count are saved, the only globals this count reads.
                    stack[stackDepth++] = globals;
                    break;
                case GlobalPop:
                    if (stackDepth == 0) {
                        return std::nullopt;
                    }
                    globals = stack[--stackDepth];
                    break;
                default: break;
            }
        } else if (type == TypeLocal) {
            switch (tag) {
                case LocalUsage: locals.AddUsage(data); break;
                case LocalUsageMinimum: locals.SetRangeEnd(true, data); break;
                case LocalUsageMaximum: locals.SetRangeEnd(false, data); break;
                default: break;
            }
        }
    }

    // A 32-bit sum above 65535 is reported as 65535.
    ReportCapabilityCounts counts;
    counts.inputButtonCaps = Clamp16(input.buttons);
    counts.inputValueCaps = Clamp16(input.values);
    counts.outputButtonCaps = Clamp16(output.buttons);
    counts.outputValueCaps = Clamp16(output.values);
    counts.featureButtonCaps = Clamp16(feature.buttons);
    counts.featureValueCaps = Clamp16(feature.values);
    return counts;
}
