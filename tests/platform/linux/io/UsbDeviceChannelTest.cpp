/*
 * Drives UsbDeviceChannel through a FakeLink, which logs every interface claim, release and
 * control transfer into a shared DeviceLog and answers device-to-host transfers from a queue of
 * replies. A Write hands the channel one raw request: an 8-byte setup packet followed by any
 * host-to-device data. A device-to-host Write performs its transfer at once and holds the reply
 * for one following Read, and any later Write drops an unread reply. In the tests on interface
 * requests, interface 0 is claimed once before the first such transfer and released when the
 * channel is destroyed; device requests claim nothing. FillDeviceListReply is checked case by case
 * for its layout and its bounds.
 */
#include "linux/io/UsbDriverRoute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the fake device saw, and what it will answer.
struct DeviceLog {
    // Holds each claim, release and transfer in call order, so a test can compare the whole
    // sequence at once.
    std::vector<std::string> events;  // "claim 0", "release 0", "transfer A1 01"
    std::vector<Bytes> sent;          // data stages of host-to-device transfers
    std::vector<unsigned> timeouts;
    // Served front first, one per device-to-host transfer; an empty queue answers with no data.
    std::deque<Bytes> replies;  // data stages of device-to-host transfers
    bool claimFails = false;
    bool transferFails = false;
};

class FakeLink final : public UsbDeviceLink {
public:
    explicit FakeLink(DeviceLog& log) : log_(log) {}
    bool ClaimInterface(std::uint8_t number) override {
        log_.events.push_back("claim " + std::to_string(number));
        return !log_.claimFails;
    }
    void ReleaseInterface(std::uint8_t number) override { log_.events.push_back("release " + std::to_string(number)); }
    // Bit 0x80 of the request type clear means host-to-device, as the USB setup packet defines; a
    // failure returns -1 before the queue is touched, so a queued reply stays for the next
    // transfer.
    int ControlTransfer(const SetupPacket& packet, std::span<std::uint8_t> data, unsigned timeoutMs) override {
        char name[32];
        std::snprintf(name, sizeof name, "transfer %02X %02X", packet.requestType, packet.request);
        log_.events.emplace_back(name);
        log_.timeouts.push_back(timeoutMs);
        if (log_.transferFails) {
            return -1;
        }
        if ((packet.requestType & 0x80) == 0) {
            log_.sent.emplace_back(data.begin(), data.end());
            return static_cast<int>(data.size());
        }
        Bytes reply = log_.replies.empty() ? Bytes{} : log_.replies.front();
        if (!log_.replies.empty()) {
            log_.replies.pop_front();
        }
        // A reply longer than the data stage is cut to fit, and the rest is lost with the popped
        // reply.
        const std::size_t count = std::min(reply.size(), data.size());
        std::copy_n(reply.begin(), count, data.begin());
        return static_cast<int>(count);
    }

private:
    DeviceLog& log_;
};

class UsbDeviceChannelTest : public ::testing::Test {
protected:
    // The channel takes sole ownership of the link, which keeps only a reference to the fixture's
    // log, so the log can still be read after the channel is reset.
    std::unique_ptr<UsbDeviceChannel> Open() {
        return std::make_unique<UsbDeviceChannel>(std::make_unique<FakeLink>(log));
    }
    DeviceLog log;
};

// Each request begins with an 8-byte setup packet, and SetPage7 carries an 8-byte data stage after
// it; the log names each transfer by its first two bytes.
const Bytes GetIdentity = {0xA1, 0x01, 0x04, 0x03, 0x00, 0x00, 0x18, 0x00};
const Bytes GetDeviceDescriptor = {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x12, 0x00};
const Bytes SetPage7 = {0x21, 0x09, 0x03, 0x03, 0x00, 0x00, 0x08, 0x00, 0x03, 0x12, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
const Bytes VendorStatus = {0xC0, 0x06, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST_F(UsbDeviceChannelTest, InterfaceRequestsClaimOnceAndReleaseOnClose) {
    auto channel = Open();
    std::uint32_t transferred = 0;
    // This reply answers GetIdentity, and the SetPage7 Write that follows drops it unread.
    log.replies.push_back(Bytes(24, 0x44));
    ASSERT_TRUE(channel->Write(GetIdentity, &transferred));
    ASSERT_TRUE(channel->Write(SetPage7, &transferred));
    ASSERT_TRUE(channel->Write(GetDeviceDescriptor, &transferred));
    channel.reset();
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"claim 0", "transfer A1 01", "transfer 21 09", "transfer 80 06", "release 0"}));
    // One timeout per transfer, 1000 ms each; the claim and the release take none.
    EXPECT_EQ(log.timeouts, (std::vector<unsigned>{1000, 1000, 1000}));
}

TEST_F(UsbDeviceChannelTest, DeviceRequestsClaimNothing) {
    auto channel = Open();
    ASSERT_TRUE(channel->Write(GetDeviceDescriptor, nullptr));
    ASSERT_TRUE(channel->Write(Bytes{0x40, 0x07, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00}, nullptr));
    channel.reset();
    EXPECT_EQ(log.events, (std::vector<std::string>{"transfer 80 06", "transfer 40 07"}));
}

TEST_F(UsbDeviceChannelTest, ClaimRefusedFailsWithoutTransfer) {
    // A kernel driver holds the interface: it is not detached, the request fails.
    log.claimFails = true;
    auto channel = Open();
    // With the claim refused, no transfer is attempted and the Read has nothing to return; no
    // release is logged because nothing was claimed.
    EXPECT_FALSE(channel->Write(SetPage7, nullptr));
    std::array<std::uint8_t, 8> buffer{};
    EXPECT_FALSE(channel->Read(buffer, nullptr));
    channel.reset();
    EXPECT_EQ(log.events, (std::vector<std::string>{"claim 0"}));
}

TEST_F(UsbDeviceChannelTest, HostToDeviceSendsTheDataStage) {
    auto channel = Open();
    std::uint32_t transferred = 0;
    ASSERT_TRUE(channel->Write(SetPage7, &transferred));
    ASSERT_EQ(log.sent.size(), 1u);
    EXPECT_EQ(log.sent[0], Bytes(SetPage7.begin() + 8, SetPage7.end()));
    // The count covers the whole request, setup packet and data stage: 8 + 8 = 16.
    EXPECT_EQ(transferred, 16u);
}

TEST_F(UsbDeviceChannelTest, ReadReturnsTheDataStageOnce) {
    auto channel = Open();
    Bytes identity(24);
    for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<std::uint8_t>(i + 1);
    log.replies.push_back(identity);
    std::uint32_t transferred = 0;
    ASSERT_TRUE(channel->Write(GetIdentity, &transferred));
    // For a device-to-host request, only the 8-byte setup packet counts here; the 24 reply bytes
    // are reported by the Read.
    EXPECT_EQ(transferred, 8u);

    Bytes buffer(24, 0);
    ASSERT_TRUE(channel->Read(buffer, &transferred));
    EXPECT_EQ(transferred, 24u);
    EXPECT_EQ(buffer, identity);
    // The held reply is handed out once, so a second Read fails.
    EXPECT_FALSE(channel->Read(buffer, &transferred));
}

TEST_F(UsbDeviceChannelTest, ReadWithNothingPendingFails) {
    auto channel = Open();
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_FALSE(channel->Read(buffer, nullptr));
    // A host-to-device request leaves nothing to read either.
    ASSERT_TRUE(channel->Write(SetPage7, nullptr));
    EXPECT_FALSE(channel->Read(buffer, nullptr));
}

TEST_F(UsbDeviceChannelTest, NextWriteDiscardsAnUnreadReply) {
    auto channel = Open();
    log.replies.push_back(Bytes(18, 0x11));
    log.replies.push_back(Bytes(24, 0x22));
    ASSERT_TRUE(channel->Write(GetDeviceDescriptor, nullptr));
    ASSERT_TRUE(channel->Write(GetIdentity, nullptr));
    Bytes buffer(24, 0);
    std::uint32_t transferred = 0;
    ASSERT_TRUE(channel->Read(buffer, &transferred));
    EXPECT_EQ(buffer, Bytes(24, 0x22));

    // A host-to-device request in between discards it too.
    log.replies.push_back(Bytes(18, 0x33));
    ASSERT_TRUE(channel->Write(GetDeviceDescriptor, nullptr));
    ASSERT_TRUE(channel->Write(SetPage7, nullptr));
    // SetPage7 drops the unread 0x33 descriptor reply, so the Read has nothing to return.
    EXPECT_FALSE(channel->Read(buffer, &transferred));
}

TEST_F(UsbDeviceChannelTest, ShortAndOversizedReplies) {
    auto channel = Open();
    std::uint32_t transferred = 0;

    // The device answers 10 of 24 bytes: the read reports 10, the rest stays.
    log.replies.push_back(Bytes(10, 0x5A));
    ASSERT_TRUE(channel->Write(GetIdentity, nullptr));
    Bytes buffer(24, 0xEE);
    ASSERT_TRUE(channel->Read(buffer, &transferred));
    EXPECT_EQ(transferred, 10u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), Bytes(10, 0x5A));
    // Bytes past the reported count keep their old 0xEE.
    EXPECT_EQ(Bytes(buffer.begin() + 10, buffer.end()), Bytes(14, 0xEE));

    // A read buffer smaller than the reply gets what fits, never more.
    log.replies.push_back(Bytes(18, 0x33));
    ASSERT_TRUE(channel->Write(GetDeviceDescriptor, nullptr));
    std::vector<std::uint8_t> small(9, 0);
    // 18 bytes are held and 9 fit, so the Read reports 9.
    ASSERT_TRUE(channel->Read(small, &transferred));
    EXPECT_EQ(transferred, 9u);
    EXPECT_EQ(small, Bytes(9, 0x33));
    // The rest of that reply is gone.
    EXPECT_FALSE(channel->Read(small, &transferred));
}

TEST_F(UsbDeviceChannelTest, ZeroLengthInRequestReadsZeroBytes) {
    // The vendor status request asks wLength 0: the device sends no data
    // stage, so the read succeeds with nothing and leaves the buffer alone.
    auto channel = Open();
    log.replies.push_back(Bytes(28, 0x77));  // whatever the device holds, none is asked for
    ASSERT_TRUE(channel->Write(VendorStatus, nullptr));
    Bytes buffer(28, 0xEE);
    // Preset to a nonzero value to show that the Read writes 0 to it.
    std::uint32_t transferred = 99;
    ASSERT_TRUE(channel->Read(buffer, &transferred));
    EXPECT_EQ(transferred, 0u);
    EXPECT_EQ(buffer, Bytes(28, 0xEE));
}

TEST_F(UsbDeviceChannelTest, TransferFailureFailsWriteAndLeavesNothingToRead) {
    auto channel = Open();
    // Set after Open, so the channel is built normally and only the transfers fail.
    log.transferFails = true;
    std::array<std::uint8_t, 24> buffer{};
    EXPECT_FALSE(channel->Write(GetIdentity, nullptr));
    // A failed Write holds no reply, and the later SetPage7 Write fails the same way.
    EXPECT_FALSE(channel->Read(buffer, nullptr));
    EXPECT_FALSE(channel->Write(SetPage7, nullptr));
}

TEST_F(UsbDeviceChannelTest, UnplannableWriteTouchesNothing) {
    auto channel = Open();
    // Too short to hold a setup packet.
    EXPECT_FALSE(channel->Write(Bytes{0xA1, 0x01, 0x04}, nullptr));
    // SetPage7 with its last byte cut off is refused as well; neither request reaches the link, so
    // nothing is claimed or logged.
    EXPECT_FALSE(channel->Write(Bytes(SetPage7.begin(), SetPage7.end() - 1), nullptr));
    channel.reset();
    EXPECT_TRUE(log.events.empty());
}

// filled is the expected return of FillDeviceListReply, or nullopt for a refusal; listed is how
// many leading numbers must appear in out.
struct ReplyCase {
    std::string name;
    std::vector<std::uint16_t> numbers;
    std::size_t outSize;
    std::optional<std::uint32_t> filled;
    std::size_t listed;
};

// gtest prints a case by its name in failure messages.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class DeviceListReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(DeviceListReply, LayoutAndBounds) {
    const ReplyCase& c = GetParam();
    Bytes out(c.outSize, 0xAA);
    const std::optional<std::uint32_t> filled = FillDeviceListReply(c.numbers, out);
    ASSERT_EQ(filled, c.filled);
    if (!filled) {
        // A refused reply leaves every byte of out at its 0xAA fill.
        EXPECT_EQ(out, Bytes(c.outSize, 0xAA));
        return;
    }
    // The layout is four zero bytes, then one 16-bit word per listed number, then zeros to the end
    // of out.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(4, 0));
    for (std::size_t i = 0; i < c.listed; ++i) {
        // Low byte first: 261 is 0x0105 and is stored as 05 01.
        const std::uint16_t word = static_cast<std::uint16_t>(out[4 + 2 * i] | (out[5 + 2 * i] << 8));
        EXPECT_EQ(word, c.numbers[i]) << "entry " << i;
    }
    for (std::size_t i = 4 + 2 * c.listed; i < out.size(); ++i) {
        EXPECT_EQ(out[i], 0) << "byte " << i;
    }
}

std::vector<std::uint16_t> ManyNumbers(std::size_t count) {
    std::vector<std::uint16_t> numbers;
    // Distinct values 0x0101, 0x0102 and so on, so a misplaced entry shows.
    for (std::size_t i = 0; i < count; ++i) numbers.push_back(static_cast<std::uint16_t>(0x0101 + i));
    return numbers;
}

// Traced sizes: Two fills 4 + 2 × 2 = 8 bytes; 70 numbers in 136 bytes list 66, as 4 + 2 × 66 =
// 136; 5 numbers in 11 bytes list 3, filling 10 bytes and zeroing byte 10; 3 bytes cannot hold the
// header, so nothing is written. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Replies, DeviceListReply,
                         ::testing::Values(ReplyCase{"None", {}, 136, 4u, 0},
                                           ReplyCase{"Two", {261, 0x0302}, 136, 8u, 2},
                                           ReplyCase{"AtMost66", ManyNumbers(70), 136, 136u, 66},
                                           ReplyCase{"BoundedByBuffer", ManyNumbers(5), 11, 10u, 3},
                                           ReplyCase{"NoRoomForHeader", {261}, 3, std::nullopt, 0}),
                         [](const ::testing::TestParamInfo<ReplyCase>& param) { return param.param.name; });

}  // namespace
