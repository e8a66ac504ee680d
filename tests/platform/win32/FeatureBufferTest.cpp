/*
 * Tests two buffer helpers for HID feature reports. PaddedFeatureReport puts a report's bytes
 * first and zero-fills up to an interface length, and CopyFeatureReply copies a reply into a
 * caller's span. Reports are counting bytes, so a byte in the wrong place shows by its value.
 */
#include "win32/FeatureBuffer.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Values run 1, 2, 3 and on, so every report byte up to 255 differs from the zero padding; the
// reports here are at most 72 bytes.
std::vector<std::uint8_t> Counting(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}

TEST(PaddedFeatureReport, ReportBytesFirstThenZerosToTheInterfaceLength) {
    struct Case {
        const char* name;
        std::size_t reportSize;
        std::size_t interfaceLength;
        std::size_t expectedSize;
    };
    // Traced: an 8-byte report with interface length 72 gives 72 bytes, with bytes 8 to 71 zero; a
    // 72-byte report with length 24 keeps all 72; length 0 leaves a 24-byte report at 24.
    const Case cases[] = {
        {"command report in a data-sized interface", 8, 72, 72},
        {"report as long as the interface's", 72, 72, 72},
        {"longer report is passed whole, never cut", 72, 24, 72},
        {"capabilities unknown", 24, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> report = Counting(c.reportSize);
        const std::vector<std::uint8_t> padded = PaddedFeatureReport(report, c.interfaceLength);
        ASSERT_EQ(padded.size(), c.expectedSize);
        EXPECT_TRUE(std::equal(report.begin(), report.end(), padded.begin()));
        for (std::size_t i = c.reportSize; i < padded.size(); ++i) EXPECT_EQ(padded[i], 0) << "byte " << i;
    }
}

TEST(CopyFeatureReply, FillsTheCallersBufferAndNoMore) {
    const std::vector<std::uint8_t> reply = Counting(72);
    // The 0xEE fill past the 24-byte span shows whether the copy stops at the span's end, though
    // the reply holds 72 bytes.
    std::vector<std::uint8_t> memory(32, 0xEE);
    // The caller's buffer is the first 24 bytes; the rest must stay as it was.
    CopyFeatureReply(reply, std::span(memory).first(24));
    EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + 24, reply.begin()));
    for (std::size_t i = 24; i < memory.size(); ++i) EXPECT_EQ(memory[i], 0xEE) << "byte " << i;

    // A reply shorter than the buffer fills only its own length.
    std::vector<std::uint8_t> wide(16, 0xEE);
    CopyFeatureReply(std::span(reply).first(4), wide);
    // wide[3] is the reply's fourth byte, value 4 from Counting; wide[4] still 0xEE shows only 4
    // of the 16 bytes were written.
    EXPECT_EQ(wide[3], 4);
    EXPECT_EQ(wide[4], 0xEE);
}

}  // namespace
