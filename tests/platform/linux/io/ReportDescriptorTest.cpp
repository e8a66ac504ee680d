#include "linux/io/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A touch controller's configuration interface: one vendor collection with
// feature reports 3 (8 bytes with its ID), 4 (24), 5 (72) and 6 (8).
const Bytes ControllerDescriptor = {
    0x06, 0x00, 0xFF,        // Usage Page (vendor 0xFF00)
    0x09, 0x01,              // Usage (1)
    0xA1, 0x01,              // Collection (Application)
    0x15, 0x00,              //   Logical Minimum (0)
    0x26, 0xFF, 0x00,        //   Logical Maximum (255)
    0x75, 0x08,              //   Report Size (8)
    0x85, 0x03, 0x09, 0x03,  //   Report ID (3), Usage (3)
    0x95, 0x07, 0xB1, 0x02,  //   Report Count (7), Feature (Data, Var, Abs)
    0x85, 0x04, 0x09, 0x04,  //   Report ID (4), Usage (4)
    0x95, 0x17, 0xB1, 0x02,  //   Report Count (23), Feature
    0x85, 0x05, 0x09, 0x05,  //   Report ID (5), Usage (5)
    0x95, 0x47, 0xB1, 0x02,  //   Report Count (71), Feature
    0x85, 0x06, 0x09, 0x06,  //   Report ID (6), Usage (6)
    0x95, 0x07, 0xB1, 0x02,  //   Report Count (7), Feature
    0xC0,                    // End Collection
};

// A touch screen: tip switch and contact ID as inputs, X and Y, and the
// maximum contact count as a feature.
const Bytes TouchScreenDescriptor = {
    0x05, 0x0D, 0x09, 0x04, 0xA1, 0x01,                    // Digitizer page, Touch Screen, Collection (Application)
    0x85, 0x01, 0x09, 0x22, 0xA1, 0x02,                    //   Report ID 1, Finger, Collection (Logical)
    0x09, 0x42, 0x15, 0x00, 0x25, 0x01,                    //     Tip Switch, Logical 0..1
    0x75, 0x01, 0x95, 0x01, 0x81, 0x02,                    //     1 bit, Input (Data, Var)
    0x75, 0x07, 0x81, 0x03,                                //     7 bits padding, Input (Const, Var)
    0x09, 0x51, 0x75, 0x08, 0x25, 0x7F,                    //     Contact ID, 8 bits, max 127
    0x81, 0x02,                                            //     Input
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31,                    //     Generic Desktop X, Y
    0x26, 0xFF, 0x0F, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02,  // 16 bits, count 2, Input
    0xC0,                                                  //   End Collection
    0x05, 0x0D, 0x85, 0x02, 0x09, 0x55,                    //   Report ID 2, Contact Count Maximum
    0x25, 0x0A, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x02,        // Feature
    0xC0,
};

const Bytes MouseDescriptor = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00,  // Mouse, Pointer
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03,                          // Buttons 1..3
    0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,  // 3 × 1 bit, Input
    0x95, 0x01, 0x75, 0x05, 0x81, 0x01,                          // 5 bits padding, Input (Const)
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38,              // X, Y, Wheel
    0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06,  // 3 × 8 bits, Input (Rel)
    0xC0, 0xC0,
};

const Bytes KeyboardDescriptor = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,                          // Keyboard
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,  // modifiers
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02,                          // 8 × 1 bit, Input
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,                          // reserved byte
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05,  // 5 LEDs
    0x91, 0x02,                                                  // Output
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,                          // LED padding
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,              // 6 keys
    0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,              // Input (Data, Array)
    0xC0,
};

// Inputs only: a gamepad's stick and buttons.
const Bytes GamepadDescriptor = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95,
    0x02, 0x81, 0x02, 0x05, 0x09, 0x19, 0x01, 0x29, 0x08, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0,
};

ReportCapabilityCounts Features(std::uint16_t values, std::uint16_t buttons = 0) {
    ReportCapabilityCounts counts;
    counts.featureValueCaps = values;
    counts.featureButtonCaps = buttons;
    return counts;
}

struct CountCase {
    std::string name;
    Bytes descriptor;
    ReportCapabilityCounts expected;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

std::vector<CountCase> CountCases() {
    ReportCapabilityCounts touch;
    touch.inputButtonCaps = 1;
    touch.inputValueCaps = 3;
    touch.featureValueCaps = 1;
    ReportCapabilityCounts mouse;
    mouse.inputButtonCaps = 1;
    mouse.inputValueCaps = 3;
    ReportCapabilityCounts keyboard;
    keyboard.inputButtonCaps = 2;
    keyboard.outputButtonCaps = 1;
    ReportCapabilityCounts gamepad;
    gamepad.inputButtonCaps = 1;
    gamepad.inputValueCaps = 2;

    const Bytes head = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};  // vendor page, Collection
    auto vendor = [&](Bytes body) {
        Bytes all = head;
        all.insert(all.end(), body.begin(), body.end());
        all.push_back(0xC0);
        return all;
    };

    return {
        {"Controller", ControllerDescriptor, Features(4)},
        {"TouchScreen", TouchScreenDescriptor, touch},
        {"Mouse", MouseDescriptor, mouse},
        {"Keyboard", KeyboardDescriptor, keyboard},
        {"InputsOnly", GamepadDescriptor, gamepad},
        {"Empty", {}, {}},
        // One-bit features are buttons, whatever their logical range says.
        {"OneBitFeatureIsButton", vendor({0x09, 0x02, 0x75, 0x01, 0x95, 0x08, 0xB1, 0x02}), Features(0, 1)},
        // A 0..1 range in 8-bit fields is still a value.
        {"ZeroOneRangeInByteIsValue", vendor({0x15, 0x00, 0x25, 0x01, 0x09, 0x02, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x02}),
         Features(1)},
        // Array features (Variable flag clear) are buttons.
        {"ArrayFeatureIsButton", vendor({0x19, 0x01, 0x29, 0x10, 0x75, 0x08, 0x95, 0x02, 0xB1, 0x00}), Features(0, 1)},
        // No usage: padding, neither value nor button.
        {"FeatureWithoutUsageIsPadding", vendor({0x75, 0x08, 0x95, 0x07, 0xB1, 0x02}), Features(0)},
        {"UsageZeroIsPadding", vendor({0x09, 0x00, 0x75, 0x08, 0x95, 0x07, 0xB1, 0x03}), Features(0)},
        {"ReportCountZeroYieldsNothing", vendor({0x09, 0x02, 0x75, 0x08, 0x95, 0x00, 0xB1, 0x02}), Features(0)},
        // One value per usage, as far as the fields go.
        {"ThreeUsagesThreeFields", vendor({0x09, 0x02, 0x09, 0x03, 0x09, 0x04, 0x75, 0x08, 0x95, 0x03, 0xB1, 0x02}),
         Features(3)},
        {"ThreeUsagesTwoFields", vendor({0x09, 0x02, 0x09, 0x03, 0x09, 0x04, 0x75, 0x08, 0x95, 0x02, 0xB1, 0x02}),
         Features(2)},
        {"UsageRangeIsOneValue", vendor({0x19, 0x01, 0x29, 0x08, 0x75, 0x08, 0x95, 0x08, 0xB1, 0x02}), Features(1)},
        {"UsageAfterRangeStartsAnew",
         vendor({0x19, 0x01, 0x29, 0x08, 0x09, 0x20, 0x09, 0x21, 0x75, 0x08, 0x95, 0x08, 0xB1, 0x02}), Features(2)},
        // Usages are local: the second Feature item has none of its own.
        {"UsagesDoNotOutliveTheirItem", vendor({0x09, 0x02, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x02, 0xB1, 0x02}),
         Features(1)},
        // Report Size 1 pushed, 8 used, 1 popped back.
        {"PushPopRestoresReportSize",
         vendor({0x75, 0x01, 0x95, 0x01, 0xA4, 0x75, 0x08, 0x09, 0x02, 0xB1, 0x02, 0xB4, 0x09, 0x03, 0xB1, 0x02}),
         Features(1, 1)},
        // A long item (0xFE, size, tag, data) is skipped whole.
        {"LongItemSkipped", vendor({0xFE, 0x02, 0x10, 0xB1, 0x02, 0x09, 0x02, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x02}),
         Features(1)},
        // Four-byte data (size code 3): a 32-bit Usage and Report Count.
        {"FourByteItems",
         vendor({0x0B, 0x02, 0x00, 0x00, 0xFF, 0x75, 0x08, 0x97, 0x01, 0x00, 0x00, 0x00, 0xB3, 0x02, 0x00, 0x00, 0x00}),
         Features(1)},
    };
}

class ReportCapabilityCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ReportCapabilityCount, CountsAsWindowsDoes) {
    const CountCase& c = GetParam();
    const std::optional<ReportCapabilityCounts> counts = CountReportCapabilities(c.descriptor);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(counts->featureValueCaps, c.expected.featureValueCaps);
    EXPECT_EQ(counts->featureButtonCaps, c.expected.featureButtonCaps);
    EXPECT_EQ(counts->inputValueCaps, c.expected.inputValueCaps);
    EXPECT_EQ(counts->inputButtonCaps, c.expected.inputButtonCaps);
    EXPECT_EQ(counts->outputValueCaps, c.expected.outputValueCaps);
    EXPECT_EQ(counts->outputButtonCaps, c.expected.outputButtonCaps);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ReportCapabilityCount, ::testing::ValuesIn(CountCases()),
                         [](const ::testing::TestParamInfo<CountCase>& param) { return param.param.name; });

struct MalformedCase {
    std::string name;
    Bytes descriptor;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedDescriptor : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDescriptor, HasNoCapabilities) {
    EXPECT_FALSE(CountReportCapabilities(GetParam().descriptor).has_value());
}

Bytes DeepPush() {
    Bytes bytes(33, 0xA4);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Descriptors, MalformedDescriptor,
                         ::testing::Values(MalformedCase{"ItemDataPastTheEnd", {0x09, 0x01, 0x26, 0xFF}},
                                           MalformedCase{"FourByteItemPastTheEnd", {0x0B, 0x02, 0x00}},
                                           MalformedCase{"LongItemHeaderPastTheEnd", {0xFE, 0x04}},
                                           MalformedCase{"LongItemDataPastTheEnd", {0xFE, 0x04, 0x10, 0x01, 0x02}},
                                           MalformedCase{"EndCollectionWithoutCollection", {0xC0}},
                                           MalformedCase{"PopWithoutPush", {0xB4}},
                                           MalformedCase{"PushTooDeep", DeepPush()}),
                         [](const ::testing::TestParamInfo<MalformedCase>& param) { return param.param.name; });

// Every prefix of a descriptor is read without going past its end, and a
// prefix never counts more feature values than the whole.
TEST(ReportDescriptorRobustness, PrefixesNeverCountMoreThanTheWhole) {
    for (const CountCase& c : CountCases()) {
        for (std::size_t length = 0; length <= c.descriptor.size(); ++length) {
            const Bytes prefix(c.descriptor.begin(), c.descriptor.begin() + static_cast<std::ptrdiff_t>(length));
            const std::optional<ReportCapabilityCounts> counts = CountReportCapabilities(prefix);
            if (counts) {
                EXPECT_LE(counts->featureValueCaps, c.expected.featureValueCaps) << c.name << " length " << length;
            }
        }
    }
}

// The controller's four feature reports are counted one by one as the
// prefix grows past each Feature item.
TEST(ReportDescriptorRobustness, ControllerPrefixCountsFeatureItemsSoFar) {
    std::uint16_t seen = 0;
    for (std::size_t length = 0; length <= ControllerDescriptor.size(); ++length) {
        const Bytes prefix(ControllerDescriptor.begin(),
                           ControllerDescriptor.begin() + static_cast<std::ptrdiff_t>(length));
        if (length > 0 && prefix.back() == 0x02 && prefix[length - 2] == 0xB1) {
            ++seen;
        }
        const std::optional<ReportCapabilityCounts> counts = CountReportCapabilities(prefix);
        if (counts) {
            EXPECT_EQ(counts->featureValueCaps, seen) << "length " << length;
        }
    }
    EXPECT_EQ(seen, 4);
}

// Mutated descriptors (each byte replaced by boundary values and random
// bytes) never make the parser read outside the buffer; run under the
// sanitizer build this catches any overread. Counts stay within what the
// number of items allows.
TEST(ReportDescriptorRobustness, MutatedBytesNeverReadOutside) {
    std::mt19937 random(20240611);
    const std::uint8_t replacements[] = {0x00, 0x01, 0x02, 0x03, 0x7F, 0x80, 0xB1, 0xB3, 0xC0, 0xA4, 0xB4, 0xFE, 0xFF};
    for (const CountCase& c : CountCases()) {
        for (std::size_t at = 0; at < c.descriptor.size(); ++at) {
            for (int round = 0; round < 16; ++round) {
                Bytes mutated = c.descriptor;
                mutated[at] = round < 13 ? replacements[round] : static_cast<std::uint8_t>(random() & 0xFF);
                const std::optional<ReportCapabilityCounts> counts = CountReportCapabilities(mutated);
                if (counts) {
                    const unsigned total = counts->featureValueCaps + counts->featureButtonCaps +
                                           counts->inputValueCaps + counts->inputButtonCaps + counts->outputValueCaps +
                                           counts->outputButtonCaps;
                    EXPECT_LE(total, mutated.size()) << c.name << " byte " << at;
                }
            }
        }
    }
}

}  // namespace
