/*
 * Checks DecodeOpenFlags against a table of 32-bit open words, each row naming the access, sharing
 * and disposition the decoded OpenMode must carry; a failing row is reported with its word in hex.
 */
#include "io/ZQ_IO.h"

#include <gtest/gtest.h>

namespace {

// One table row: the word passed in and the five fields expected back. Across the rows, bit 0x1
// gives read, 0x2 write, 0x100 shared reading and 0x200 shared writing.
struct FlagsCase {
    std::uint32_t flags;
    bool read;
    bool write;
    bool shareRead;
    bool shareWrite;
    // Read from the field starting at bit 4. The rows expect 1 to 5 back unchanged and 0 for 0, 6
    // and 15 there; 0x0F3 keeps read and write but gives 0, and the high bits of 0xFFFFFC31 change
    // nothing.
    std::uint32_t disposition;
};

TEST(DecodeOpenFlags, MapsAccessShareAndDisposition) {
    const FlagsCase cases[] = {
        // The three words the program uses.
        {0x31, true, false, false, false, 3},
        {0x33, true, true, false, false, 3},
        {0x330, false, false, true, true, 3},
        // Each disposition value, and the values outside the five.
        {0x010, false, false, false, false, 1},
        {0x020, false, false, false, false, 2},
        {0x040, false, false, false, false, 4},
        {0x050, false, false, false, false, 5},
        {0x000, false, false, false, false, 0},
        {0x060, false, false, false, false, 0},
        {0x0F3, true, true, false, false, 0},
        // Single bits, and bits outside the word's fields.
        {0x002, false, true, false, false, 0},
        {0x100, false, false, true, false, 0},
        {0x200, false, false, false, true, 0},
        {0xFFFFFC31, true, false, false, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        const OpenMode mode = DecodeOpenFlags(c.flags);
        EXPECT_EQ(mode.read, c.read);
        EXPECT_EQ(mode.write, c.write);
        EXPECT_EQ(mode.shareRead, c.shareRead);
        EXPECT_EQ(mode.shareWrite, c.shareWrite);
        EXPECT_EQ(mode.disposition, c.disposition);
    }
}

}  // namespace
