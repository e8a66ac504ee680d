/*
 * Table-driven tests that check how ZQ_Vendor_Controller turns each controller call into scripted
 * device transfers, and what it makes of the replies. Every row names its case, a script setup, a
 * call on the controller, an expected number, the expected transfers and sometimes a ResultCode;
 * Check then replays that row against the shared fake owner. Bool results go through Flag so they
 * share the numeric expected column with GetId and GetStatus. The row fixture and the plain
 * fixture build the owner first, then the FakeIO on its script, then the controller on that IO and
 * clock. The later TEST_F cases inspect fields and buffers that a row cannot express.
 */
#include "controller/ZQ_Vendor_Controller.h"

#include "ControllerCase.h"
#include "support/FakeDeviceOwner.h"

#include <gtest/gtest.h>

#include <array>

using namespace controller_case;
using fake::Bytes;
using fake::Concat;
using fake::Hex;
using fake::Zeros;

namespace {

// Device number handed to every controller; GetIdentityOpensTheNumberedDevice expects the driver
// open to use exactly this number.
constexpr std::int32_t kNumber = 12;
// Sixty-four patterned bytes, the most a page write accepts; block writes send a prefix of it, so
// the sent payload can be matched byte for byte.
const Bytes kData = fake::Sequence(64, 0xA1);

// Maps a bool to 1 or 0 so it can be compared with a row's expected number.
std::uint32_t Flag(bool ok) { return ok ? 1u : 0u; }

class VendorControllerTable : public testing::TestWithParam<Case> {
protected:
    fake::FakeDeviceOwner owner;
    fake::FakeIO io{owner.script};
    // Declared after owner and io on purpose, since members initialize in declaration order and
    // the controller keeps references to both.
    ZQ_Vendor_Controller controller{io, owner.clock, kNumber};
};

// Check receives the controller as its ZQ_Controller base, so the rows test the calls through the
// base interface.
TEST_P(VendorControllerTable, Row) { Check(GetParam(), controller, owner); }

// The sent headers carry the arguments little-endian: WritePage(kData, 64, 0x0140) sends 40 00 at
// bytes 6-7 for the length and 40 01 at bytes 4-5 for the offset. A 10-byte WritePage still sends
// 64 payload bytes, the 10 data bytes followed by 54 zeros. WriteBlock puts the block number in
// byte 5 and the count in byte 6 (26 gives 1A, 50 gives 32) and sends only that many bytes.
INSTANTIATE_TEST_SUITE_P(
    Requests, VendorControllerTable,
    testing::ValuesIn(std::vector<Case>{
        {"GetIdentity",
         [](auto& s) {
             s.Written();
             // An 18-byte reply with bytes 8-9 = 5A 2E and 10-11 = 21 43 must give vendor 0x2E5A
             // and product 0x4321, read little-endian.
             s.Reply(fake::BytesAt(18, {{8, 0x5A}, {9, 0x2E}, {10, 0x21}, {11, 0x43}}));
         },
         [](ZQ_Controller& c) {
             std::uint16_t v = 0, p = 0;
             // Also requires that the product id is stored in the controller's productId field,
             // not just returned.
             return Flag(c.GetIdentity(v, p) && v == 0x2E5A && p == 0x4321 && c.productId == 0x4321);
         },
         1,
         {Sent(Hex("80 06 00 01 00 00 12 00")), Read(Zeros(18))}},
        {"IsHidClass",
         [](auto& s) {
             s.Written();
             // A 9-byte reply with bytes 0, 1 and 5 set to 9, 4 and 3 counts as the class; the
             // next row shows that 0xFF at byte 5 does not.
             s.Reply(fake::BytesAt(9, {{0, 9}, {1, 4}, {5, 3}}));
         },
         [](ZQ_Controller& c) { return Flag(c.IsHidClass()); },
         1,
         {Sent(Hex("80 06 00 04 00 00 09 00")), Read(Zeros(9))}},
        {"IsHidClassVendorInterface",
         [](auto& s) {
             s.Written();
             s.Reply(fake::BytesAt(9, {{5, 0xFF}}));
         },
         [](ZQ_Controller& c) { return Flag(c.IsHidClass()); },
         0,
         {Sent(Hex("80 06 00 04 00 00 09 00")), Read(Zeros(9))}},
        {"GetIdFixedPage",
         [](auto& s) {
             s.Written();
             // GetId returns 64 here whatever the version bytes contain, so the expected 64 does
             // not depend on bytes 3-4.
             s.Reply(fake::BytesAt(16, {{3, 0x03}, {4, 0x21}}));
         },
         [](ZQ_Controller& c) { return c.GetId(); },
         64,
         {Sent(Hex("C0 0A 00 00 00 00 10 00")), Read(Zeros(16))}},
        {"SetMode6",
         [](auto& s) { s.Written(); },
         [](ZQ_Controller& c) { return Flag(c.SetMode(6)); },
         1,
         {Sent(Hex("40 07 00 00 06 00 00 00"))}},
        {"WritePagePartial",
         [](auto& s) { s.Written(); },
         [](ZQ_Controller& c) { return Flag(c.WritePage(kData.data(), 10, 0)); },
         1,
         {Sent(Concat({Hex("40 03 20 00 00 00 0A 00"), Bytes(kData.begin(), kData.begin() + 10), Zeros(54)}))}},
        {"WritePageFullAtOffset",
         [](auto& s) { s.Written(); },
         [](ZQ_Controller& c) { return Flag(c.WritePage(kData.data(), 64, 0x0140)); },
         1,
         {Sent(Concat({Hex("40 03 20 00 40 01 40 00"), kData}))}},
        {"GetStatus",
         [](auto& s) {
             s.Written();
             // GetStatus returns byte 2 of the 28-byte reply, so 0x33 placed there comes back as
             // the result.
             s.Reply(fake::BytesAt(28, {{2, 0x33}}));
         },
         [](ZQ_Controller& c) { return std::uint32_t{c.GetStatus()}; },
         0x33,
         {Sent(Hex("C0 06 1C 00 00 00 00 00")), Read(Zeros(28))}},
        {"ReadBlock",
         [](auto& s) {
             s.Written();
             // The reply length equals the requested count of 4, which the header repeats in byte
             // 6 after block number 5 in byte 5.
             s.Reply(Hex("11 22 33 44"));
         },
         [](ZQ_Controller& c) {
             std::array<std::uint8_t, 4> b{};
             return Flag(c.ReadBlock(5, 4, b.data()));
         },
         1,
         {Sent(Hex("C0 02 00 00 00 05 04 00")), Read(Zeros(4))}},
        {"WriteBlock",
         [](auto& s) { s.Written(); },
         [](ZQ_Controller& c) { return Flag(c.WriteBlock(1, 26, kData.data())); },
         1,
         {Sent(Concat({Hex("40 03 00 00 00 01 1A 00"), Bytes(kData.begin(), kData.begin() + 26)}))}},
        {"WriteBlock50",
         [](auto& s) { s.Written(); },
         [](ZQ_Controller& c) { return Flag(c.WriteBlock(2, 50, kData.data())); },
         1,
         {Sent(Concat({Hex("40 03 00 00 00 02 32 00"), Bytes(kData.begin(), kData.begin() + 50)}))}},
        // Commands without a request: fixed results, no transfer.
        {"SetPageFixedFalse", nullptr, [](ZQ_Controller& c) { return Flag(c.SetPage(1)); }, 0, {}},
        {"CommitFixedFalse", nullptr, [](ZQ_Controller& c) { return Flag(c.Commit()); }, 0, {}},
        {"RestoreDefaultsFixedFalse", nullptr, [](ZQ_Controller& c) { return Flag(c.RestoreDefaults()); }, 0, {}},
        {"ResetFixedTrue", nullptr, [](ZQ_Controller& c) { return Flag(c.Reset(9)); }, 1, {}},
    }),
    Name);

// These match any transfer of their kind, so the failure rows check only how many writes and reads
// happen and in what order, not their bytes.
const auto kWrite = Any(fake::Op::Write);
const auto kRead = Any(fake::Op::Read);

// A failed SetMode(6) records SetModeFailed and returns false, but SetMode(5) returns true with no
// code even when the write fails. ReadBlock and WriteBlock failures return false without recording
// a ResultCode.
INSTANTIATE_TEST_SUITE_P(Failures, VendorControllerTable,
                         testing::ValuesIn(std::vector<Case>{
                             {"GetIdRequestFails",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return c.GetId(); },
                              0,
                              {kWrite},
                              ResultCode::GetIdFailed},
                             {"GetIdReplyFails",
                              [](auto& s) {
                                  s.Written();
                                  // The request goes out but the reply read fails, so GetId
                                  // returns 0 with only one write and one read made.
                                  s.FailRead();
                              },
                              [](ZQ_Controller& c) { return c.GetId(); },
                              0,
                              {kWrite, kRead},
                              ResultCode::GetIdFailed},
                             {"SetMode6Fails",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return Flag(c.SetMode(6)); },
                              0,
                              {kWrite},
                              ResultCode::SetModeFailed},
                             {"SetMode5FailureIgnored",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return Flag(c.SetMode(5)); },
                              1,
                              {kWrite}},
                             {"WritePageFails",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return Flag(c.WritePage(kData.data(), 64, 0)); },
                              0,
                              {kWrite},
                              ResultCode::WritePageFailed},
                             {"GetStatusRequestFails",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return std::uint32_t{c.GetStatus()}; },
                              0,
                              {kWrite},
                              ResultCode::GetStatusFailed},
                             {"GetStatusReplyFailsOnce",
                              [](auto& s) {
                                  s.Written();
                                  // Exactly one write and one read are expected, so a failed reply
                                  // is not retried before GetStatus returns 0 and records
                                  // GetStatusFailed.
                                  s.FailRead();
                              },
                              [](ZQ_Controller& c) { return std::uint32_t{c.GetStatus()}; },
                              0,
                              {kWrite, kRead},
                              ResultCode::GetStatusFailed},
                             {"ReadBlockRequestFailsSilently",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) {
                                  std::array<std::uint8_t, 4> b{};
                                  return Flag(c.ReadBlock(5, 4, b.data()));
                              },
                              0,
                              {kWrite}},
                             {"ReadBlockReplyFailsSilently",
                              [](auto& s) {
                                  s.Written();
                                  // The reply read fails after a good request; the row expects
                                  // false and no recorded code.
                                  s.FailRead();
                              },
                              [](ZQ_Controller& c) {
                                  std::array<std::uint8_t, 4> b{};
                                  return Flag(c.ReadBlock(5, 4, b.data()));
                              },
                              0,
                              {kWrite, kRead}},
                             {"WriteBlockFailsSilently",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return Flag(c.WriteBlock(1, 26, kData.data())); },
                              0,
                              {kWrite}},
                             // The identity query opens the numbered device itself; the class query does not.
                             {"IsHidClassClosedDoesNotOpen",
                              nullptr,
                              [](ZQ_Controller& c) { return Flag(c.IsHidClass() || c.handle != ZQ_InvalidHandle); },
                              0,
                              {kWrite},
                              Untouched,
                              0,
                              false},
                             {"GetIdentityOpensWhenClosed",
                              [](auto& s) {
                                  s.Written();
                                  s.Reply(Zeros(18));
                              },
                              [](ZQ_Controller& c) {
                                  std::uint16_t v = 1, p = 1;
                                  // The values start at 1, so v == 0 proves the all-zero reply was
                                  // decoded; a valid handle afterwards shows GetIdentity opened
                                  // the device.
                                  return Flag(c.GetIdentity(v, p) && c.handle != ZQ_InvalidHandle && v == 0);
                              },
                              1,
                              {kWrite, kRead},
                              Untouched,
                              0,
                              false},
                         }),
                         Name);

// More than the request can carry is refused before anything is sent.
INSTANTIATE_TEST_SUITE_P(Oversized, VendorControllerTable,
                         testing::ValuesIn(std::vector<Case>{
                             {"WriteBlock51",
                              nullptr,
                              [](ZQ_Controller& c) { return Flag(c.WriteBlock(1, 51, kData.data())); },
                              0,
                              {},
                              ResultCode::WriteBlockFailed},
                             {"WritePage65",
                              nullptr,
                              [](ZQ_Controller& c) {
                                  const auto d = fake::Sequence(65);
                                  // Sixty-five bytes is one more than a page carries, so WritePage
                                  // refuses before any transfer and records WritePageFailed.
                                  return Flag(c.WritePage(d.data(), 65, 0));
                              },
                              0,
                              {},
                              ResultCode::WritePageFailed},
                             {"ReadBlockBeyondWLength",
                              nullptr,
                              [](ZQ_Controller& c) {
                                  std::vector<std::uint8_t> b(0x10000);
                                  // 0x10000 does not fit the two-byte length at header bytes 6-7,
                                  // so ReadBlock fails with no transfer.
                                  return Flag(c.ReadBlock(1, 0x10000, b.data()));
                              },
                              0,
                              {},
                              ResultCode::ReadBlockFailed},
                         }),
                         Name);

class VendorController : public testing::Test {
protected:
    fake::FakeDeviceOwner owner;
    // Direct handle on the owner's script so these tests can queue replies and inspect recorded
    // calls.
    fake::FakeScript& script = *owner.script;
    fake::FakeIO io{owner.script};
    ZQ_Vendor_Controller controller{io, owner.clock, kNumber};
};

TEST_F(VendorController, GetIdSetsOnlyTheVersion) {
    // Opens the channel explicitly before the call; the rows above leave this to Check.
    ASSERT_TRUE(controller.OpenChannel());
    script.Written();
    // Byte 2 holds '0' and byte 5 holds 0xFF as noise; only bytes 3-4 are read, big-endian, giving
    // version 0x0456.
    script.Reply(fake::BytesAt(16, {{2, '0'}, {3, 0x04}, {4, 0x56}, {5, 0xFF}}));
    EXPECT_EQ(controller.GetId(), 64u);
    EXPECT_EQ(controller.firmwareVersion, 0x0456);
    // Page size, capability, bootloader and kind fields must stay 0, so GetId writes only
    // firmwareVersion.
    EXPECT_EQ(controller.pageSize, 0);
    EXPECT_EQ(controller.capabilityFlag, 0);
    EXPECT_EQ(controller.inBootloader, 0);
    EXPECT_EQ(controller.kindBit, 0);
}

TEST_F(VendorController, ReadBlockReadsStraightIntoTheCallersBuffer) {
    ASSERT_TRUE(controller.OpenChannel());
    script.Written();
    script.Reply(Hex("11 22 33 44"));
    std::array<std::uint8_t, 6> buffer{};
    // Filling with 0xEE shows that only the first 4 bytes get written, with no zero padding past
    // the requested count.
    buffer.fill(0xEE);
    ASSERT_TRUE(controller.ReadBlock(5, 4, buffer.data()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Hex("11 22 33 44 EE EE"));
}

TEST_F(VendorController, GetIdentityOpensTheNumberedDevice) {
    // Makes the driver open for device 12 fail, so GetIdentity must return false.
    script.failingDriverNumbers.insert(kNumber);
    std::uint16_t vendorId = 0, productId = 0;
    EXPECT_FALSE(controller.GetIdentity(vendorId, productId));
    const auto opens = script.CallsOf(fake::Op::OpenDriver);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].number, kNumber);
    // The open is checked for the controller's own number and these flags, and no transfer may
    // follow a failed open.
    EXPECT_EQ(opens[0].flags, 0x33u);
    EXPECT_TRUE(script.Transfers().empty());
}

}  // namespace
