#include "text/MessageFormatter.h"
#include "text/StringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MessageFormatter, InsertForms) {
    struct Case {
        const char* format;
        std::vector<std::uint32_t> values;
        const char* text;
    };
    const Case cases[] = {
        {"device %1!d!.", {3}, "device 3."},
        {"code %2!x!, device %1!d!", {7, 0x8003C012}, "code 8003c012, device 7"},
        {"%1!X!", {0xBEEF}, "BEEF"},
        {"%1!0000x!", {0x0106}, "106"},  // a zero flag without a width pads nothing
        {"%1!04x!", {0x6}, "0006"},
        {"[%1!4x!]", {0x106}, "[ 106]"},
        {"[%1!-4d!]", {12}, "[12  ]"},
        {"%1!#x!", {255}, "0xff"},
        {"%1!lu! %1!hd!", {42}, "42 42"},
        {"%1!u!", {0xFFFFFFFF}, "4294967295"},
        {"%1!d!", {0xFFFFFFFF}, "-1"},  // d reads the value as signed
        {"%1!c!", {'A'}, "A"},
        {"%1 and %2", {5, 0xFFFFFFFF}, "5 and 4294967295"},  // a bare insert is a decimal number
        {"%1%2", {1, 2}, "12"},
        {"100%%", {}, "100%"},
        {"before%0after", {1}, "before"},
        {"no inserts at all", {}, "no inserts at all"},
        {"%10 is not %1", {9}, "%10 is not 9"},  // two digits: insert 10, which has no value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatMessageText(c.format, std::span<const std::uint32_t>(c.values)), c.text);
    }
}

TEST(MessageFormatter, FormsItCannotFillAreCopied) {
    const char* const formats[] = {
        "%3!d!",    // no third value
        "%1!s!",    // a value can't be printed as a string
        "%1!n!",    // nor written back
        "%1!*d!",   // no width from the arguments
        "%1!d",     // no closing mark
        "%1!!",     // empty conversion
        "%1!dd!",   // trailing characters
        "50% off",  // percent before a non-digit
        "end %",    // percent at the very end
    };
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        EXPECT_EQ(FormatMessageText(format, {1, 2}), format);
    }
}

TEST(MessageFormatter, OutputIsBounded) {
    const std::string format = std::string(2000, 'a') + "%1!d!";
    EXPECT_EQ(FormatMessageText(format, {1}).size(), MaxMessageTextLength);
    // Widths are clamped rather than trusted.
    const std::string wide = FormatMessageText("%1!999999999d!", {1});
    EXPECT_LE(wide.size(), 64u);
    EXPECT_EQ(wide.back(), '1');
}

TEST(MessageFormatter, StringTableEntriesWithInserts) {
    struct Case {
        int id;
        std::vector<std::uint32_t> values;
        const char* text;
    };
    const Case cases[] = {
        {107, {2, 0x800203EB}, "Error downloading firmware to device 2.  Error code 800203eb."},
        {109, {1}, "Downloading Firmware for device 1."},
        {111, {0x8003C012, 0x57}, "Error 8003c012 loading firmware, Win error 57."},
        {120,
         {0x105, 0x106},
         "The firmware on the device is version 105.\n  The version of this update is 106.\n"
         "Press Yes to continue firmware update.\nPress No to Cancel."},
        {128, {0x0106}, "Successfully Updated the Firmware to Revision 106. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(FormatMessageText(LoadStringId(c.id), std::span<const std::uint32_t>(c.values)), c.text);
    }
}

}  // namespace
