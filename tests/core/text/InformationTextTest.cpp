/*
 * Checks the line that reports a payload's product ids and version. Both ids print as 0x followed
 * by four lowercase hex digits. The version prints in lowercase hex, right-aligned in four columns
 * with no prefix, so 0x0106 gives " 106" and 0 gives "   0".
 */
#include "text/InformationText.h"

#include <gtest/gtest.h>

namespace {

TEST(InformationText, PayloadInfoLine) {
    struct Case {
        std::uint16_t source;
        std::uint16_t target;
        std::uint16_t version;
        const char* text;
    };
    const Case cases[] = {
        {0x053F, 0x053F, 0x0106, "Source Product ID = 0x053f, Target Product ID = 0x053f, Version =  106\n"},
        {0xFFFF, 0xFFFF, 0xFFFF, "Source Product ID = 0xffff, Target Product ID = 0xffff, Version = ffff\n"},
        {0x0001, 0x0502, 0x0000, "Source Product ID = 0x0001, Target Product ID = 0x0502, Version =    0\n"},
        {0xABCD, 0x00E0, 0x00A1, "Source Product ID = 0xabcd, Target Product ID = 0x00e0, Version =   a1\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PayloadInfoText(c.source, c.target, c.version), c.text);
    }
}

}  // namespace
