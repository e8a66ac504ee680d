/*
 * Checks the controller's HID report descriptor in both forms, with feature reports declared as
 * values or as arrays. It checks the capability counts CountReportCapabilities derives from the
 * descriptor. It also checks the feature report lengths a small item walker reads from it, which
 * must match FeatureReportLength.
 */
#include "vm/guest/HidReportDescriptor.h"

#include "linux/io/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The program judges an interface by its feature value capabilities: declared
// as variables, the four feature reports are four of them; as arrays, none.
TEST(ControllerReportDescriptor, CapabilitiesAsTheProgramCountsThem) {
    const struct {
        bool featureValues;
        ReportCapabilityCounts expected;
    } cases[] = {
        {true, {0, 1, 0, 0, 0, 4}},
        {false, {0, 1, 0, 0, 4, 0}},
    };
    // Only the last two counts differ between the forms.
    for (const auto& c : cases) {
        const std::optional<ReportCapabilityCounts> counts =
            CountReportCapabilities(vm::ControllerReportDescriptor(c.featureValues));
        ASSERT_TRUE(counts.has_value()) << c.featureValues;
        EXPECT_EQ(*counts, c.expected) << c.featureValues;
    }
}

// Bytes per feature report (report ID included) as the descriptor declares
// them, read item by item.
std::map<std::uint8_t, std::size_t> DeclaredFeatureLengths(const std::vector<std::uint8_t>& descriptor) {
    std::map<std::uint8_t, std::size_t> bits;
    std::uint8_t reportId = 0;
    std::uint32_t size = 0;
    std::uint32_t count = 0;
    for (std::size_t at = 0; at < descriptor.size();) {
        const std::uint8_t prefix = descriptor[at];
        // Short items only: the low two prefix bits give the data size, and code 3 means 4 bytes.
        const std::size_t length = (prefix & 3) == 3 ? 4 : (prefix & 3);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < length; ++i) value |= static_cast<std::uint32_t>(descriptor[at + 1 + i]) << (8 * i);
        // Size bits are masked off here. 0x84 Report ID, 0x74 Report Size and 0x94 Report Count
        // set global state, and each 0xB0 Feature item adds size times count bits to the current
        // report.
        switch (prefix & 0xFC) {
            case 0x84: reportId = static_cast<std::uint8_t>(value); break;
            case 0x74: size = value; break;
            case 0x94: count = value; break;
            case 0xB0: bits[reportId] += size * count; break;
            default: break;
        }
        at += 1 + length;
    }
    std::map<std::uint8_t, std::size_t> bytes;
    // Whole bytes plus one for the report ID. For example, report 4's 24 bytes stand for 184
    // declared bits: 184 / 8 + 1 = 24.
    for (const auto& [id, total] : bits) bytes[id] = total / 8 + 1;
    return bytes;
}

TEST(ControllerReportDescriptor, DeclaresTheProtocolsFeatureReportLengths) {
    const std::map<std::uint8_t, std::size_t> expected = {{3, 8}, {4, 24}, {5, 72}, {6, 8}};
    for (const bool featureValues : {true, false}) {
        EXPECT_EQ(DeclaredFeatureLengths(vm::ControllerReportDescriptor(featureValues)), expected);
    }
    for (const auto& [id, length] : expected) EXPECT_EQ(vm::FeatureReportLength(id), length) << int{id};
    // The touch input report and the unused ID 7 have no feature length.
    EXPECT_FALSE(vm::FeatureReportLength(vm::TouchInputReportId).has_value());
    EXPECT_FALSE(vm::FeatureReportLength(7).has_value());
}

}  // namespace
