/*
 * Tests the settings journal at two levels: SerializeJournal and ParseJournal as a text format,
 * and SettingsJournal keeping port-keyed entries in a MemoryStateStore. Parsing is all-or-nothing,
 * so any damage yields no entries and an error. The journal object reads the store on opening and
 * writes it when entries change. It sets a damaged file aside with a warning and reports write
 * failures through the warning callback instead of failing hard.
 */
#include "host/MemoryStateStore.h"
#include "journal/SettingsJournal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only the fill byte varies, so entries with different fills differ in block1 and the last byte of
// block5.
SettingsEntry Entry(std::string port, std::uint8_t fill) {
    SettingsEntry entry;
    entry.port = std::move(port);
    entry.productId = 0x053F;
    entry.firmwareVersion = 0x0105;
    entry.block1.fill(fill);
    entry.block5 = {1, 2, 3, fill};
    return entry;
}

TEST(SettingsJournalText, RoundTripsEntriesWithAwkwardPorts) {
    const std::vector<SettingsEntry> entries{Entry("usb-0000:00:14.0-2/input0", 0xA5),
                                             Entry("port with spaces=and%signs\x01\xff", 0x00)};
    const JournalParse parsed = ParseJournal(SerializeJournal(entries));
    ASSERT_TRUE(parsed.entries) << parsed.error;
    EXPECT_EQ(*parsed.entries, entries);
}

TEST(SettingsJournalText, EmptyJournalHasNoEntries) {
    const JournalParse parsed = ParseJournal(SerializeJournal({}));
    ASSERT_TRUE(parsed.entries);
    EXPECT_TRUE(parsed.entries->empty());
}

TEST(SettingsJournalText, RefusesDamagedText) {
    const std::string good = SerializeJournal(std::vector<SettingsEntry>{Entry("p1", 1)});
    // The text from the first entry line on, reused to build damaged journals.
    const std::string line = good.substr(good.find("port="));
    // Each row breaks one rule; the hand-built rows otherwise use a valid header and a
    // 52-hex-digit block1, and "p%4" is an incomplete escape.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"foreign header", "something else\n" + line},
        {"cut line", good.substr(0, good.size() - 5)},
        {"unknown field", good.substr(0, good.size() - 1) + " extra=1\n"},
        {"short block", "zq-settings-journal 1\nport=p product=0x1 version=0x1 block1=00 block5=00000000\n"},
        {"bad hex",
         "zq-settings-journal 1\nport=p product=0x1 version=0x1 block1=" + std::string(52, 'g') + " block5=00000000\n"},
        {"bad escape", "zq-settings-journal 1\nport=p%4 product=0x1 version=0x1 block1=" + std::string(52, '0') +
                           " block5=00000000\n"},
        {"empty port",
         "zq-settings-journal 1\nport= product=0x1 version=0x1 block1=" + std::string(52, '0') + " block5=00000000\n"},
        {"field twice", good.substr(0, good.size() - 1) + " product=0x2\n"},
        {"two entries for one port", good + line},
        {"too large", std::string(MaxJournalBytes + 1, '#')},
    };
    for (const auto& c : cases) {
        const JournalParse parsed = ParseJournal(c.text);
        // No partial entry list is returned, and the error text must not be empty.
        EXPECT_FALSE(parsed.entries) << c.name;
        EXPECT_FALSE(parsed.error.empty()) << c.name;
    }
}

struct JournalFixture : ::testing::Test {
    MemoryStateStore store;
    std::vector<std::string> warnings;
    SettingsJournal Open() {
        // The callback copies each warning line, since the string_view may not outlive the call.
        return SettingsJournal(&store, [this](std::string_view line) { warnings.emplace_back(line); });
    }
};

TEST_F(JournalFixture, EntriesOutliveTheObjectAndGoWhenRemoved) {
    {
        SettingsJournal journal = Open();
        EXPECT_TRUE(journal.Put(Entry("a", 1)));
        EXPECT_TRUE(journal.Put(Entry("b", 2)));
        // A second Put for the same port replaces the first.
        EXPECT_TRUE(journal.Put(Entry("a", 3)));  // replaces
    }
    // A new object over the same store sees what the destroyed one wrote.
    SettingsJournal later = Open();
    EXPECT_EQ(later.Find("a"), Entry("a", 3));
    EXPECT_EQ(later.Find("b"), Entry("b", 2));
    EXPECT_FALSE(later.Find("c"));
    // An empty port never matches.
    EXPECT_FALSE(later.Find(""));
    later.Remove("a");
    later.Remove("b");
    EXPECT_FALSE(store.Text()) << "an empty journal leaves no file";
    EXPECT_TRUE(warnings.empty());
}

TEST_F(JournalFixture, DamagedJournalIsSetAsideAndReported) {
    store.Put("zq-settings-journal 1\nport=a garbage\n");
    SettingsJournal journal = Open();
    EXPECT_FALSE(journal.Find("a"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("damaged"), std::string::npos) << warnings[0];
    // The damaged file is set aside and the journal starts empty.
    EXPECT_TRUE(store.setAside);
    // A fresh journal starts over.
    EXPECT_TRUE(journal.Put(Entry("a", 1)));
    // The fresh file is well-formed text.
    EXPECT_TRUE(ParseJournal(*store.Text()).entries);
}

TEST_F(JournalFixture, WriteFailureIsReportedNotFatal) {
    store.failWrites = true;
    SettingsJournal journal = Open();
    // Put returns false, and the failure goes to the warning callback once.
    EXPECT_FALSE(journal.Put(Entry("a", 1)));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("cannot write"), std::string::npos);
}

TEST_F(JournalFixture, EntryWithoutPortIsNeverKept) {
    SettingsJournal journal = Open();
    EXPECT_FALSE(journal.Put(Entry("", 1)));
    // The rejected entry leaves the store unwritten.
    EXPECT_FALSE(store.Text());
}

}  // namespace
