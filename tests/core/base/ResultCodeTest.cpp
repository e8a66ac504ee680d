/*
 * Checks that MapExitStatus picks the process exit status from the whole 32-bit result value, and
 * that StatusCodesText matches its expected text character for character.
 */
#include "base/ResultCode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the exact values listed first have their own status: 0x800203E8 to 0x800203ED give 1000 to
// 1005, and 0x800103EE gives 1006. Every other value maps to 1009, including one whose low 16 bits
// equal a numbered status, such as 0x800003E9.
TEST(ResultCode, ExitStatusComesFromTheWholeValue) {
    struct Case {
        std::uint32_t code;
        int status;
    };
    // The zero value stands for success and maps to exit status 0.
    const Case cases[] = {
        {0x00000000, 0},
        {0x800203E8, 1000},
        {0x800203E9, 1001},
        {0x800203EA, 1002},
        {0x800203EB, 1003},
        {0x800203EC, 1004},
        {0x800203ED, 1005},
        {0x800103EE, 1006},
        // Code fields 1007 and 1008, but no status of their own.
        {0x800203EF, 1009},
        {0x800203F0, 1009},
        {0x8002C009, 1009},
        {0x8002C00B, 1009},
        {0x8002C014, 1009},
        {0x8002C01D, 1009},
        {0x8002C0F1, 1009},
        {0x8003C011, 1009},
        {0x8003C012, 1009},
        {0x8003C013, 1009},
        {0x8000C01C, 1009},
        // Stored without the failure flag, still failures.
        {0x0000C01E, 1009},
        {0x0000C01F, 1009},
        // Same code field as a numbered status in another facility.
        {0x800003E9, 1009},
        {0x800303E8, 1009},
        {0x000203E8, 1009},
        {0x80000000, 1009},
        {0xFFFFFFFF, 1009},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(MapExitStatus(FromValue(c.code)), c.status);
    }
}

// The expected text includes the blank lines after 1001 and 1006, and it ends with a newline.
TEST(ResultCode, StatusCodesTextIsExact) {
    const std::string expected =
        "Status Codes\n\n"
        "1000    Error could not find controller.\n"
        "1001    Error controller access.\n\n"
        "1002    Error controller command Get ID.\n"
        "1003    Error controller command Write Page.\n"
        "1004    Error controller command Set Page.\n"
        "1005    Error controller command Get Status.\n"
        "1006    Error allocating memory.\n\n"
        "1007    Error controller command Write Block.\n"
        "1008    Error controller command Read Block.\n"
        "1009    Error controller command Restore Defaults.\n"
        "1012    Error internal error.\n";
    EXPECT_EQ(StatusCodesText(), expected);
}

}  // namespace
