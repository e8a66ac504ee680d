/*
 * Checks the decoders and builders in report: field positions and byte order in the identity reply
 * and the device descriptor, the data limit of each builder that carries data, and the exact bytes
 * of reports built from empty data or a wide length.
 */
#include "controller/FeatureReports.h"

#include "support/FakeIO.h"

#include <gtest/gtest.h>

#include <array>

using fake::Bytes;
using fake::Hex;

namespace {

// Builds an identity reply by copying in the bytes BytesAt gives for the offset and value pairs.
report::IdentityReport IdentityWith(std::initializer_list<std::pair<std::size_t, std::uint8_t>> values) {
    const Bytes bytes = fake::BytesAt(report::IdentitySize, values);
    report::IdentityReport out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

struct IdentityCase {
    const char* name;
    report::IdentityReport reply;
    std::uint16_t firmwareVersion;
    std::uint16_t pageSize;
    std::int32_t capabilityFlag;
    std::int32_t inBootloader;
    std::int32_t kindBit;
};

// The version comes from bytes 3 and 4, high byte first, so 0x12 and 0x34 give 0x1234.
// capabilityFlag is 0x80 when bit 7 of byte 5 is set: 0xFF and 0x80 give it, 0x7F does not. The
// rows also pin pageSize, inBootloader and kindBit for these byte patterns.
TEST(DecodeIdentity, FieldsOfTheIdentityReply) {
    const IdentityCase cases[] = {
        // Version is big-endian, unlike every other field.
        {"bootloader, all flags", IdentityWith({{2, '0'}, {3, 0x12}, {4, 0x34}, {5, 0xFF}, {21, 1}}), 0x1234, 256, 0x80,
         1, 1},
        {"application, no flags", IdentityWith({{2, '1'}, {3, 0xAB}, {4, 0x01}, {5, 0x7F}, {19, 1}, {21, 2}}), 0xAB01,
         512, 0, 0, 0},
        {"only bit 7 of byte 5 counts", IdentityWith({{2, 0x00}, {5, 0x80}, {19, 0x80}, {21, 0xFF}}), 0, 0xFF00, 0x80,
         0, 0},
        {"page size byte 0", IdentityWith({{2, 'O'}, {3, 0x00}, {4, 0xFF}, {20, 0xFF}, {22, 0xFF}}), 0x00FF, 0, 0, 0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto identity = report::DecodeIdentity(c.reply);
        EXPECT_EQ(identity.firmwareVersion, c.firmwareVersion);
        EXPECT_EQ(identity.pageSize, c.pageSize);
        EXPECT_EQ(identity.capabilityFlag, c.capabilityFlag);
        EXPECT_EQ(identity.inBootloader, c.inBootloader);
        EXPECT_EQ(identity.kindBit, c.kindBit);
    }
}

// The vendor id is bytes 8 and 9, low byte first (0x5A, 0x2E give 0x2E5A), and the product id is
// bytes 10 and 11 (0x02, 0x05 give 0x0502). The 0xFF bytes on either side must not leak in.
TEST(DeviceDescriptor, VendorAndProductAreLittleEndian) {
    std::array<std::uint8_t, 18> descriptor{};
    const Bytes bytes = fake::BytesAt(18, {{7, 0xFF}, {8, 0x5A}, {9, 0x2E}, {10, 0x02}, {11, 0x05}, {12, 0xFF}});
    std::copy(bytes.begin(), bytes.end(), descriptor.begin());
    const auto ids = report::DecodeDeviceDescriptor(descriptor);
    EXPECT_EQ(ids.vendorId, 0x2E5A);
    EXPECT_EQ(ids.productId, 0x0502);
}

// Data-carrying builders take at most their room and refuse anything longer.
TEST(DataBuilders, RefuseDataBeyondTheirRoom) {
    // 65 bytes is one more than the 64 that PageData, BlockData and VendorWritePage take;
    // VendorWriteBlock takes 50, so it refuses 51.
    const Bytes data = fake::Sequence(65);
    const std::span<const std::uint8_t> all(data);
    EXPECT_TRUE(report::PageData(all.first(64), 0).has_value());
    EXPECT_FALSE(report::PageData(all, 0).has_value());
    EXPECT_TRUE(report::BlockData(1, all.first(64)).has_value());
    EXPECT_FALSE(report::BlockData(1, all).has_value());
    EXPECT_TRUE(report::VendorWritePage(all.first(64), 0).has_value());
    EXPECT_FALSE(report::VendorWritePage(all, 0).has_value());
    EXPECT_TRUE(report::VendorWriteBlock(1, all.first(50)).has_value());
    EXPECT_FALSE(report::VendorWriteBlock(1, all.first(51)).has_value());
}

// With no data, PageData still gives 72 bytes, with page 0x0102 low byte first in its head and
// zeros after it. VendorWriteBlock's view is its 8-byte head alone, with the block number in byte
// 5.
TEST(DataBuilders, EmptyDataLeavesOnlyTheHead) {
    const auto page = report::PageData({}, 0x0102);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(Bytes(page->begin(), page->end()), fake::Padded(Hex("05 11 00 00 02 01 00 00"), 72));
    const auto block = report::VendorWriteBlock(7, {});
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(Bytes(block->View().begin(), block->View().end()), Hex("40 03 00 00 00 07 00 00"));
}

// Length fields of one byte carry the low 8 bits only.
TEST(CommandReport, BlockRequestKeepsTheLowByteOfTheLength) {
    const auto request = report::BlockRequest(9, 0x1234);
    EXPECT_EQ(Bytes(request.begin(), request.end()), Hex("03 02 00 00 09 00 34 00"));
}

}  // namespace
