/*
 * Fixes the contents of the string table: which ids exist, and the exact text of several entries.
 */
#include "text/StringTable.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(StringTable, HoldsExactlyTheShippedNumbers) {
    const std::set<int> shipped = {101, 102, 103, 104, 106, 107, 108, 109, 110, 111, 113, 114, 115,
                                   120, 121, 122, 123, 125, 127, 128, 129, 130, 131, 132, 133};
    // Every id from -1 to 200 is probed, and any id outside the set must give an empty string.
    // Adding or removing an entry therefore requires changing this set as well.
    for (int id = -1; id <= 200; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LoadStringId(id).empty(), shipped.count(id) == 0);
    }
}

TEST(StringTable, TextsKeepTheirSpellingAndLayout) {
    struct Case {
        int id;
        std::string_view text;
    };
    const Case cases[] = {
        {103, "Error allocating emory."},
        {114, "Download complete, presss 'Close' to end this program or plug in another controller to update."},
        {128, "Successfully Updated the Firmware to Revision %1!0000x!. "},
        {130, "The controller is in its bootloader.  \nRestart the Firmware Loader using the Force Install switch."},
        {132,
         "There is a firmware mismatch whereby the Firmware is Discrete \nand the controller is Asic or vice "
         "versa.  \n\nYou can force a download of this version by running the application \nagain and "
         "specifying the force flag."},
        {133, "No firmware payload or file specified."},
    };
    // Texts are compared byte for byte, including spelling, doubled spaces and embedded newlines.
    // Entry 128 keeps its %1!0000x! insert as raw text.
    for (const auto& c : cases) {
        EXPECT_EQ(LoadStringId(c.id), c.text) << c.id;
    }
}

}  // namespace
