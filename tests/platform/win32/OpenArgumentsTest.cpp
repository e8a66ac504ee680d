/*
 * Checks two pure helpers: CreateFileArgumentsFor, which turns one flags word into the access,
 * share mode and disposition used for CreateFile, and DriverObjectName, which builds a device path
 * from a number.
 */
#include "win32/OpenArguments.h"
#include "win32/WindowsApi.h"

#include <gtest/gtest.h>

namespace {

TEST(CreateFileArguments, TheProgramsThreeWordsBecomeTheseCalls) {
    struct Case {
        std::uint32_t flags;
        DWORD access;
        DWORD share;
        DWORD disposition;
    };
    const Case cases[] = {
        {0x31, GENERIC_READ, 0, OPEN_EXISTING},
        {0x33, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING},
        {0x330, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING},
        // A disposition field outside the five values gives 0, which Windows refuses.
        {0x063, GENERIC_READ | GENERIC_WRITE, 0, 0},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the row's flags in hex to any failure, so a failing row can be told
        // apart from the others in the loop.
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        const CreateFileArguments arguments = CreateFileArgumentsFor(c.flags);
        EXPECT_EQ(arguments.desiredAccess, c.access);
        EXPECT_EQ(arguments.shareMode, c.share);
        EXPECT_EQ(arguments.disposition, c.disposition);
    }
}

TEST(DriverObjectName, ZeroIsTheControlDeviceAndOthersAreNumberedInDecimal) {
    const std::pair<int, const char*> cases[] = {
        {0, R"(\\.\GlideDriver)"},    {1, R"(\\.\GlideDevice1)"},         {3, R"(\\.\GlideDevice3)"},
        {10, R"(\\.\GlideDevice10)"}, {65535, R"(\\.\GlideDevice65535)"},
    };
    // Device 0 gets the control device's own name, and every other number is appended in plain
    // decimal with no padding, so 10 gives GlideDevice10 and 65535 gives GlideDevice65535.
    for (const auto& [number, name] : cases) EXPECT_EQ(DriverObjectName(number), name) << number;
}

}  // namespace
