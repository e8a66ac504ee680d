/*
 * Checks the blocks written to a FunctionFS ep0 file: the V2 descriptors block for the HID and
 * vendor functions at full and high speed, and the empty strings block. Le32 reads the
 * little-endian header words. Split walks each speed's descriptors by their own length bytes,
 * sharing one offset so the high-speed set starts where the full-speed set ends.
 */
#include "vm/guest/FunctionFsDescriptors.h"

#include <gtest/gtest.h>

#include <linux/usb/functionfs.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the little-endian 32-bit word at `at`. Callers must keep at + 4 within the block, which
// the size assertion before the header reads ensures.
std::uint32_t Le32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// One speed's descriptors, split by their own lengths.
std::vector<Bytes> Split(const Bytes& block, std::size_t& at, std::uint32_t count) {
    std::vector<Bytes> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A descriptor needs its length and type bytes, a length of at least 2 so the offset
        // advances, and must end inside the block.
        if (at + 2 > block.size() || block[at] < 2 || at + block[at] > block.size()) {
            // The failure is non-fatal and returns what was split so far, so the caller's count
            // assertion reports the short list.
            ADD_FAILURE() << "descriptor " << i << " runs past the block";
            return out;
        }
        out.emplace_back(block.begin() + static_cast<std::ptrdiff_t>(at),
                         block.begin() + static_cast<std::ptrdiff_t>(at + block[at]));
        at += block[at];
    }
    return out;
}

struct ClassCase {
    const char* name;
    vm::GadgetClass kind;
    std::uint8_t interfaceClass;
    bool hidDescriptor;
};
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class FunctionFsBlock : public testing::TestWithParam<ClassCase> {};

TEST_P(FunctionFsBlock, IsAWellFormedBlockForBothSpeeds) {
    const ClassCase& c = GetParam();
    constexpr std::uint16_t ReportLength = 0x0123;
    const Bytes block = vm::FunctionFsDescriptors(c.kind, ReportLength);
    // The header is 20 bytes: magic, total length, flags, and the full-speed and high-speed
    // descriptor counts.
    ASSERT_GE(block.size(), 20u);
    EXPECT_EQ(Le32(block, 0), static_cast<std::uint32_t>(FUNCTIONFS_DESCRIPTORS_MAGIC_V2));
    EXPECT_EQ(Le32(block, 4), block.size());
    // Vendor requests to the device reach the function only with this flag.
    EXPECT_EQ(Le32(block, 8),
              static_cast<std::uint32_t>(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC | FUNCTIONFS_ALL_CTRL_RECIP));

    // Descriptors start after the header, and the two speeds together must use up the block
    // exactly.
    std::size_t at = 20;
    const std::vector<Bytes> full = Split(block, at, Le32(block, 12));
    const std::vector<Bytes> high = Split(block, at, Le32(block, 16));
    EXPECT_EQ(at, block.size());

    const std::size_t expectedCount = c.hidDescriptor ? 3 : 2;
    // bInterval limits differ by speed: 1 to 255 frames at full speed, and 1 to 16 as an exponent
    // at high speed.
    for (const auto& [speed, descriptors, maxInterval] :
         {std::tuple{"full", full, 255}, std::tuple{"high", high, 16}}) {
        ASSERT_EQ(descriptors.size(), expectedCount) << speed;
        const Bytes& interface = descriptors[0];
        ASSERT_EQ(interface.size(), 9u) << speed;
        EXPECT_EQ(interface[1], USB_DT_INTERFACE) << speed;
        EXPECT_EQ(interface[4], 1) << speed << ": endpoints";
        EXPECT_EQ(interface[5], c.interfaceClass) << speed;
        if (c.hidDescriptor) {
            const Bytes& hid = descriptors[1];
            // bLength 9, HID descriptor type 0x21, bcdHID 1.11, country 0, one class descriptor of
            // type 0x22, and its length 0x0123 stored low byte first.
            EXPECT_EQ(hid, (Bytes{9, 0x21, 0x11, 0x01, 0, 1, 0x22, 0x23, 0x01})) << speed;
        }
        const Bytes& endpoint = descriptors.back();
        ASSERT_EQ(endpoint.size(), 7u) << speed;
        EXPECT_EQ(endpoint[1], USB_DT_ENDPOINT) << speed;
        EXPECT_EQ(endpoint[2], 0x81) << speed << ": interrupt IN, number 1";
        EXPECT_EQ(endpoint[3], USB_ENDPOINT_XFER_INT) << speed;
        // wMaxPacketSize is stored little-endian and must be 64.
        EXPECT_EQ(endpoint[4] | endpoint[5] << 8, 64) << speed;
        EXPECT_GE(endpoint[6], 1) << speed;
        EXPECT_LE(endpoint[6], maxInterval) << speed;
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, FunctionFsBlock,
                         testing::Values(ClassCase{"Hid", vm::GadgetClass::Hid, 3, true},
                                         ClassCase{"Vendor", vm::GadgetClass::Vendor, 0xFF, false}),
                         [](const testing::TestParamInfo<ClassCase>& param) { return std::string(param.param.name); });

// Magic, length 16, no strings and no languages.
TEST(FunctionFsStrings, IsAnEmptyStringBlock) {
    const Bytes block = vm::FunctionFsStrings();
    ASSERT_EQ(block.size(), 16u);
    EXPECT_EQ(Le32(block, 0), static_cast<std::uint32_t>(FUNCTIONFS_STRINGS_MAGIC));
    EXPECT_EQ(Le32(block, 4), 16u);
    EXPECT_EQ(Le32(block, 8), 0u);
    EXPECT_EQ(Le32(block, 12), 0u);
}

}  // namespace
