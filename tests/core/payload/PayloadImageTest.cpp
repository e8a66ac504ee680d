/*
 * Checks the header codec and the ownership rules of a PayloadImage record. The first test fixes
 * each field to its byte offset in little-endian order and requires serialization to give back the
 * input bytes exactly. The second test sends extreme values, including the placeholder flags,
 * through serialize and then parse. The last test checks that Release frees an owned buffer along
 * with its file name, and leaves a borrowed pointer as it was.
 */
#include "payload/PayloadImage.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(PayloadHeader, ReadsLittleEndianFieldsAtTheirOffsets) {
    // The size bytes 00 A0 03 00 are read low byte first, which gives 0x0003A000. Each spare field
    // holds its own distinct bytes, so a swapped or shifted offset shows up as a wrong value.
    const std::array<std::uint8_t, PayloadHeaderSize> bytes = {
        0x00, 0xA0, 0x03, 0x00,  // size 0x0003A000
        0x3F, 0x05,              // source 0x053F
        0x40, 0x05,              // target 0x0540
        0x11, 0x22, 0x33, 0x44,  // spare1
        0x08, 0x04, 0x00, 0x80,  // flags 0x80000408
        0x06, 0x01,              // version 0x0106
        0x55, 0x66,              // spare2
        0x77, 0x88, 0x99, 0xAA,  // spare3
    };
    const PayloadHeader header = ParsePayloadHeader(bytes);
    EXPECT_EQ(header.size, 0x0003A000u);
    EXPECT_EQ(header.sourceProductId, 0x053F);
    EXPECT_EQ(header.targetProductId, 0x0540);
    EXPECT_EQ(header.spare1, 0x44332211u);
    EXPECT_EQ(header.flags, 0x80000408u);
    EXPECT_EQ(header.version, 0x0106);
    EXPECT_EQ(header.spare2, 0x6655);
    EXPECT_EQ(header.spare3, 0xAA998877u);
    // Serializing the parsed header must give back the same 24 bytes, so parse and serialize have
    // to agree on one layout.
    EXPECT_EQ(SerializePayloadHeader(header), bytes);
}

TEST(PayloadHeader, SerializeThenParseKeepsEveryField) {
    PayloadHeader header;
    // The values set the top bits of their fields, such as 0xFFFF, 0x8001 and 0xFEDCBA98, so
    // truncation or sign extension anywhere would change them.
    header.size = 0xFEDCBA98;
    header.sourceProductId = 0xFFFF;
    header.targetProductId = 0x0001;
    header.spare1 = 0x01020304;
    header.flags = PlaceholderFlags;
    header.version = 0x8001;
    header.spare2 = 0x7F80;
    header.spare3 = 0xFFFFFFFF;
    const PayloadHeader back = ParsePayloadHeader(SerializePayloadHeader(header));
    EXPECT_EQ(back.size, header.size);
    EXPECT_EQ(back.sourceProductId, header.sourceProductId);
    EXPECT_EQ(back.targetProductId, header.targetProductId);
    EXPECT_EQ(back.spare1, header.spare1);
    EXPECT_EQ(back.flags, header.flags);
    EXPECT_EQ(back.version, header.version);
    EXPECT_EQ(back.spare2, header.spare2);
    EXPECT_EQ(back.spare3, header.spare3);
}

TEST(PayloadImage, ReleaseFreesOnlyWhatItOwns) {
    PayloadImage owned;
    owned.ownedData = std::make_unique<std::uint8_t[]>(8);
    owned.data = owned.ownedData.get();
    owned.size = 8;
    owned.ownsData = true;
    owned.fileName = "fw.bin";
    // On an owning record, Release must drop the buffer, the data pointer, the ownsData flag and
    // the file name, and leave an empty Image view.
    owned.Release();
    EXPECT_EQ(owned.data, nullptr);
    EXPECT_EQ(owned.ownedData, nullptr);
    EXPECT_FALSE(owned.ownsData);
    EXPECT_TRUE(owned.fileName.empty());
    EXPECT_TRUE(owned.Image().empty());

    // An image inside the resource is only borrowed.
    const std::array<std::uint8_t, 4> resource = {1, 2, 3, 4};
    PayloadImage borrowed;
    borrowed.data = resource.data();
    borrowed.size = 4;
    // With ownsData false, Release leaves data and size alone, so the view still covers the 4
    // resource bytes.
    borrowed.Release();
    EXPECT_EQ(borrowed.data, resource.data());
    EXPECT_EQ(borrowed.Image().size(), 4u);
}

}  // namespace
