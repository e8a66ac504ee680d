/*
 * Tests ScanProductVersion, which searches a span of 16-bit little-endian characters for the
 * ProductVersion key and returns "ProductVersion <value>\n". Also tests BuildVersionBlock, which
 * writes such a block. WideBlock assembles blocks by hand, and its first value is a countdown that
 * limits how far the scan may go before finding the key. The cases cover the countdown, cut and
 * odd-length spans, strings that run to the span end, a stray 'P' just before the key, clipping of
 * long values, and non-ASCII characters becoming '?'.
 */
#include "text/VersionBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A block written by hand: 16-bit little-endian characters.
class WideBlock {
public:
    // Each value is appended as two bytes, low byte first.
    WideBlock& Value(std::uint16_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        return *this;
    }
    // With terminated false, the string runs straight into whatever is appended next, or into the
    // end of the span.
    WideBlock& Text(std::u16string_view text, bool terminated = true) {
        for (const char16_t c : text) Value(static_cast<std::uint16_t>(c));
        if (terminated) Value(0);
        return *this;
    }
    // Sets the first value, the countdown of characters that may be skipped.
    WideBlock& Length(std::uint16_t length) {
        // Length overwrites the first two bytes, so at least one Value must already have been
        // written.
        bytes[0] = static_cast<std::uint8_t>(length & 0xFF);
        bytes[1] = static_cast<std::uint8_t>(length >> 8);
        return *this;
    }
    // The count rounds down, so a trailing odd byte is not counted as a character.
    std::size_t Characters() const { return bytes.size() / 2; }

    std::vector<std::uint8_t> bytes;
};

// Several strings, some starting with 'P', before the version.
WideBlock TypicalBlock() {
    WideBlock block;
    // Several keys and values after this one begin with 'P', so the scan has to pass false starts
    // before it reaches ProductVersion.
    block.Value(0).Value(0).Value(1).Text(u"VS_VERSION_INFO").Value(0);
    block.Value(24).Value(7).Value(1).Text(u"CompanyName").Text(u"Ombrix");
    block.Value(24).Value(7).Value(1).Text(u"ProductName").Text(u"Loader");
    block.Value(24).Value(6).Value(1).Text(u"PrivateBuild").Text(u"P");
    block.Value(36).Value(6).Value(1).Text(u"ProductVersion").Text(u"2.3.4");
    block.Value(24).Value(4).Value(1).Text(u"Comments").Text(u"Pre");
    // The countdown is set last, to the block's total byte count, which is more characters than
    // the block holds.
    return block.Length(static_cast<std::uint16_t>(block.bytes.size()));
}

// Returns the character index where the key starts, or 0 if the key is absent. A test uses it to
// set a countdown that runs out before the key.
std::size_t KeyPosition(const WideBlock& block) {
    const std::u16string key = u"ProductVersion";
    for (std::size_t i = 0; i + key.size() <= block.Characters(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < key.size() && match; ++k) {
            // Each character is rebuilt from its two bytes, low byte first.
            match = (block.bytes[2 * (i + k)] | (block.bytes[2 * (i + k) + 1] << 8)) == key[k];
        }
        if (match) return i;
    }
    return 0;
}

TEST(VersionBlock, FindsTheVersionAmongOtherStrings) {
    EXPECT_EQ(ScanProductVersion(TypicalBlock().bytes), "ProductVersion 2.3.4\n");
}

TEST(VersionBlock, AbsentKeyGivesNothing) {
    WideBlock block;
    block.Value(0).Value(0).Value(1).Text(u"VS_VERSION_INFO").Text(u"ProductName").Text(u"ProductVersio");
    block.Length(static_cast<std::uint16_t>(block.bytes.size()));
    EXPECT_EQ(ScanProductVersion(block.bytes), std::nullopt);
}

TEST(VersionBlock, CountdownLimitsTheSearch) {
    // The key's first character is character 10, right after a terminator.
    const auto block = [](std::uint16_t countdown) {
        WideBlock b;
        b.Value(countdown).Text(u"abcdefgh").Text(u"ProductVersion").Text(u"5.6");
        return b.bytes;
    };
    EXPECT_EQ(ScanProductVersion(block(10)), "ProductVersion 5.6\n");
    EXPECT_EQ(ScanProductVersion(block(9)), std::nullopt);
    EXPECT_EQ(ScanProductVersion(block(0)), std::nullopt);

    // Earlier 'P's cost their characters too.
    const WideBlock typical = TypicalBlock();
    WideBlock tooShort = typical;
    // Half of the key's position is spent before the key is reached, partly on the earlier strings
    // that begin with 'P'.
    tooShort.Length(static_cast<std::uint16_t>(KeyPosition(typical) / 2));
    EXPECT_EQ(ScanProductVersion(tooShort.bytes), std::nullopt);
}

TEST(VersionBlock, LargeCountdownNeverReadsPastTheSpan) {
    WideBlock block;
    // The countdown of 0xFFFF is far larger than the 9 characters present, so the scan must stop
    // at the end of the span and return nothing.
    block.Value(0xFFFF).Text(u"PPPP").Text(u"Pxx", false);
    EXPECT_EQ(ScanProductVersion(block.bytes), std::nullopt);
}

TEST(VersionBlock, EveryTruncationStaysInsideTheSpan) {
    // Each cut copies the bytes into a buffer of exactly that size, so a
    // read past the span is caught by the sanitizers.
    const std::vector<std::uint8_t> whole = BuildVersionBlock("3.1.4");
    // Every length from 0 to the full size is tried, odd lengths included. Whatever the scan
    // returns for a cut span must still have the usual prefix and final newline.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const auto text = ScanProductVersion(cut);
        if (!text) continue;
        EXPECT_EQ(text->rfind("ProductVersion ", 0), 0u);
        EXPECT_EQ(text->back(), '\n');
    }
    EXPECT_EQ(ScanProductVersion(whole), "ProductVersion 3.1.4\n");
}

TEST(VersionBlock, StringsRunningIntoTheEndOfTheSpan) {
    struct Case {
        const char* label;
        std::u16string tail;
        bool terminated;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"unterminated value", u"9.9", false, "ProductVersion 9.9\n"},
        {"key ends the span", u"", false, "ProductVersion \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WideBlock block;
        block.Value(0x200).Text(u"ProductVersion").Text(c.tail, c.terminated);
        EXPECT_EQ(ScanProductVersion(block.bytes), c.text);
    }
    WideBlock unterminatedKey;
    unterminatedKey.Value(0x200).Text(u"ProductVersion", false);
    EXPECT_EQ(ScanProductVersion(unterminatedKey.bytes), "ProductVersion \n");
}

TEST(VersionBlock, OddAndTinyLengths) {
    std::vector<std::uint8_t> odd = TypicalBlock().bytes;
    // The appended 'P' is half a character, so it is ignored.
    odd.push_back('P');
    EXPECT_EQ(ScanProductVersion(odd), "ProductVersion 2.3.4\n");

    // The last character loses its high byte: the value runs to the end of the span.
    WideBlock cut;
    cut.Value(0x200).Text(u"ProductVersion").Text(u"7.1");
    // The last character here is the terminator, so "7.1" survives whole and simply ends at the
    // end of the span.
    cut.bytes.pop_back();
    EXPECT_EQ(ScanProductVersion(cut.bytes), "ProductVersion 7.1\n");

    // A single byte holds no full character, and an empty span gives nothing.
    const std::vector<std::uint8_t> one = {'P'};
    EXPECT_EQ(ScanProductVersion(one), std::nullopt);
    EXPECT_EQ(ScanProductVersion({}), std::nullopt);
}

TEST(VersionBlock, KeyFoundInsideALongerStringStartsAtTheKey) {
    // A length field of 0x50 reads as 'P' and runs into the key with no terminator between.
    WideBlock block;
    // The result must start at the real key, even though a scan starting at the 0x50 character
    // fails two characters earlier.
    block.Value(0x200).Value(0).Value(0x50).Value(22).Value(1).Text(u"ProductVersion").Text(u"4.5");
    EXPECT_EQ(ScanProductVersion(block.bytes), "ProductVersion 4.5\n");
}

TEST(VersionBlock, TextIsBoundedAndNarrow) {
    WideBlock longValue;
    // With 300 digits, the text is clipped to exactly MaxVersionTextLength and still ends in a
    // newline.
    longValue.Value(0x400).Text(u"ProductVersion").Text(std::u16string(300, u'9'));
    const auto text = ScanProductVersion(longValue.bytes);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), MaxVersionTextLength);
    EXPECT_EQ(text->substr(0, 18), "ProductVersion 999");
    EXPECT_EQ(text->back(), '\n');

    WideBlock wide;
    wide.Value(0x200).Text(u"ProductVersion").Text(u"1.0\u00e9\u4e2d");
    // Each of the two non-ASCII characters becomes a single '?'.
    EXPECT_EQ(ScanProductVersion(wide.bytes), "ProductVersion 1.0??\n");
}

TEST(VersionBlock, BuiltBlockHoldsItsLengthAndScansBack) {
    // The cases are an empty version, one character, 21 characters, and a dotted version. Each
    // built block must be of even length and at least 2 bytes, with its first value equal to its
    // byte size, and it must scan back to the same text.
    const std::string versions[] = {"1.0.4", "", "1", std::string(21, '7'), "10.20.30.40"};
    for (const auto& version : versions) {
        SCOPED_TRACE(version);
        const auto block = BuildVersionBlock(version);
        ASSERT_GE(block.size(), 2u);
        EXPECT_EQ(block.size() % 2, 0u);
        EXPECT_EQ(static_cast<std::size_t>(block[0] | (block[1] << 8)), block.size());
        EXPECT_EQ(ScanProductVersion(block), "ProductVersion " + version + "\n");
    }
}

}  // namespace
