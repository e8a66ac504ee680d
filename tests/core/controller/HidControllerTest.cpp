/*
 * Tests ZQ_HID_Controller against a scripted fake device. Each table row queues fake replies, runs
 * one controller call and lists the expected value and the exact feature-report transfers, and
 * failure rows add a result code and a pause total. Command reports are 8 bytes led by report ID
 * 3. Data reports are 72 bytes led by report ID 5: an 8-byte header, then up to 64 data bytes.
 * Failure rows fix how many attempts each command makes, and the oversized and null-data rows show
 * bad arguments refused with no transfer at all, except that a null pointer with length 0 still
 * sends a header-only page. The fixed tests check the decoded identity fields, the ReadBlock copy
 * window and how GetIdentity opens the interface.
 */
#include "controller/ZQ_HID_Controller.h"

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

// Device path handed to the constructor. The open test expects the open call to receive exactly
// this string, and the failing-path test uses it as the key that makes the open fail.
const std::string kPath = R"(\\?\hid#vid_2e5a&pid_0502&mi_00#7&1a2b3c&0&0000#{4d1e55b2})";
// Sixty-four bytes counting up from 0xA1, so the first four are A1 A2 A3 A4, as the WriteBlock row
// expects; 64 is also the most data one report carries.
const Bytes kData = fake::Sequence(64, 0xA1);

// Turns a boolean result into the unsigned value the rows compare: 1 for success, 0 for failure.
std::uint32_t Flag(bool ok) { return ok ? 1u : 0u; }

// Builds a 24-byte identity reply with report ID 4 in byte 0 and pageHigh in byte 21. GetId
// returns pageHigh times 256, so 2 gives 512, 1 gives 256 and 0 gives 0.
Bytes Identity(std::uint8_t pageHigh) {
    return fake::BytesAt(24, {{0, 4}, {2, '0'}, {3, 0x12}, {4, 0x34}, {5, 0xFF}, {21, pageHigh}});
}

// Members are built in declaration order, so owner exists before io takes its script and before
// the controller takes io and the owner's clock; reordering them would hand over unbuilt objects.
class HidControllerTable : public testing::TestWithParam<Case> {
protected:
    fake::FakeDeviceOwner owner;
    fake::FakeIO io{owner.script};
    ZQ_HID_Controller controller{io, owner.clock, kPath};
};

// gtest builds a fresh fixture for every row, so script state never carries from one row to the
// next.
TEST_P(HidControllerTable, Row) { Check(GetParam(), controller, owner); }

// Every command on a working interface: the feature reports byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Requests, HidControllerTable,
    testing::ValuesIn(std::vector<Case>{
        {"GetIdentity",
         [](auto& s) {
             // GetIdentity queries attributes first, then feature value capabilities. A non-zero
             // capability count, 2 here, lets it succeed.
             s.Attributes(0x2E5A, 0x0502);
             s.FeatureValueCaps(2);
         },
         [](ZQ_Controller& c) {
             std::uint16_t v = 0, p = 0;
             // The out parameters and the stored productId must all match the attributes queued
             // above, so a success also updates the controller.
             return Flag(c.GetIdentity(v, p) && v == 0x2E5A && p == 0x0502 && c.productId == 0x0502);
         },
         1,
         {Any(fake::Op::HidGetAttributes), Any(fake::Op::HidGetFeatureValueCaps)}},
        {"IsHidClassWithoutTransfer", nullptr, [](ZQ_Controller& c) { return Flag(c.IsHidClass()); }, 1, {}},
        {"GetId",
         [](auto& s) { s.FeatureReply(Identity(2)); },
         [](ZQ_Controller& c) { return c.GetId(); },
         512,
         {FeatureRead(Concat({Hex("04"), Zeros(23)}))}},
        {"SetMode6",
         [](auto& s) { s.FeatureSet(); },
         [](ZQ_Controller& c) { return Flag(c.SetMode(6)); },
         1,
         {FeatureSent(Hex("03 07 06 00 00 00 00 00"))}},
        {"SetMode3",
         [](auto& s) { s.FeatureSet(); },
         [](ZQ_Controller& c) { return Flag(c.SetMode(3)); },
         1,
         {FeatureSent(Hex("03 07 03 00 00 00 00 00"))}},
        {"WritePagePartial",
         [](auto& s) { s.FeatureSet(); },
         [](ZQ_Controller& c) { return Flag(c.WritePage(kData.data(), 10, 0x01C0)); },
         1,
         {FeatureSent(Concat({Hex("05 11 00 00 C0 01 0A 00"), Bytes(kData.begin(), kData.begin() + 10), Zeros(54)}))}},
        {"WritePageFull",
         [](auto& s) { s.FeatureSet(); },
         [](ZQ_Controller& c) { return Flag(c.WritePage(kData.data(), 64, 0x0040)); },
         1,
         {FeatureSent(Concat({Hex("05 11 00 00 40 00 40 00"), kData}))}},
        {"SetPage",
         [](auto& s) { s.FeatureSet(); },
         [](ZQ_Controller& c) { return Flag(c.SetPage(7)); },
         1,
         {FeatureSent(Hex("03 12 00 00 07 00 00 00"))}},
        {"Commit",
         [](auto& s) { s.FeatureSet(); },
         [](ZQ_Controller& c) { return Flag(c.Commit()); },
         1,
         {FeatureSent(Hex("03 13 00 00 00 00 00 00"))}},
        {"GetStatus",
         [](auto& s) { s.FeatureReply(Hex("06 00 42")); },
         [](ZQ_Controller& c) { return std::uint32_t{c.GetStatus()}; },
         0x42,
         {FeatureRead(Concat({Hex("06"), Zeros(7)}))}},
        {"Reset",
         [](auto& s) { s.FeatureSet(); },
         [](ZQ_Controller& c) { return Flag(c.Reset(0x5A)); },
         1,
         {FeatureSent(Hex("03 05 00 00 5A 00 00 00"))}},
        {"ReadBlock",
         [](auto& s) {
             // ReadBlock first sets the command report for block 1 and length 26 (1A 00), then
             // reads a 72-byte report 5 whose bytes from offset 8 hold the block.
             s.FeatureSet();
             s.FeatureReply(Zeros(72));
         },
         [](ZQ_Controller& c) {
             std::array<std::uint8_t, 26> b{};
             return Flag(c.ReadBlock(1, 26, b.data()));
         },
         1,
         {FeatureSent(Hex("03 02 00 00 01 00 1A 00")), FeatureRead(Concat({Hex("05"), Zeros(71)}))}},
        {"WriteBlock",
         [](auto& s) {
             // WriteBlock needs two sets: the command report naming block 5 and length 4, then
             // report 5, whose header repeats them, followed by the four data bytes padded with
             // zeros to 64.
             s.FeatureSet();
             s.FeatureSet();
         },
         [](ZQ_Controller& c) { return Flag(c.WriteBlock(5, 4, kData.data())); },
         1,
         {FeatureSent(Hex("03 02 00 00 05 00 04 00")),
          FeatureSent(Concat({Hex("05 01 00 00 05 00 04 00 A1 A2 A3 A4"), Zeros(60)}))}},
        {"RestoreDefaults",
         [](auto& s) { s.FeatureSet(); },
         [](ZQ_Controller& c) { return Flag(c.RestoreDefaults()); },
         1,
         {FeatureSent(Hex("03 08 00 00 00 00 00 00"))}},
    }),
    Name);

// Match any transfer of that kind whatever its bytes, for rows that only count attempts. Among the
// rows below, only mode 6 treats a failed set as failure; modes 5 and 3 still return 1 with no
// code.
const auto kSet = Any(fake::Op::HidSetFeature);
const auto kGet = Any(fake::Op::HidGetFeature);

// Failed transfers: retries, pauses and the code each command leaves behind.
INSTANTIATE_TEST_SUITE_P(Failures, HidControllerTable,
                         testing::ValuesIn(std::vector<Case>{
                             {"GetIdGivesUpAfterThreeReads",
                              [](auto& s) {
                                  // All three reads fail, so GetId stops after the third, returns
                                  // 0 and records GetIdFailed. The 1800 of pause is 600 after each
                                  // failed read, the last one included.
                                  for (int i = 0; i < 3; ++i) s.FailFeatureGet();
                              },
                              [](ZQ_Controller& c) { return c.GetId(); },
                              0,
                              {kGet, kGet, kGet},
                              ResultCode::GetIdFailed,
                              1800},
                             {"GetIdThirdReadSucceeds",
                              [](auto& s) {
                                  // Two failures and then a good reply give 2 × 600 = 1200 of
                                  // pause and a page size of 256 from byte 21 = 1, with no code
                                  // recorded.
                                  s.FailFeatureGet();
                                  s.FailFeatureGet();
                                  s.FeatureReply(Identity(1));
                              },
                              [](ZQ_Controller& c) { return c.GetId(); },
                              256,
                              {kGet, kGet, kGet},
                              Untouched,
                              1200},
                             {"GetIdZeroPageSizeRecordsNothing",
                              [](auto& s) { s.FeatureReply(Identity(0)); },
                              [](ZQ_Controller& c) { return c.GetId(); },
                              0,
                              {kGet},
                              Untouched,
                              0},
                             {"SetMode6Fails",
                              [](auto& s) { s.FeatureSet(false); },
                              [](ZQ_Controller& c) { return Flag(c.SetMode(6)); },
                              0,
                              {kSet},
                              ResultCode::SetModeFailed},
                             {"SetMode5FailureIgnored",
                              [](auto& s) { s.FeatureSet(false); },
                              [](ZQ_Controller& c) { return Flag(c.SetMode(5)); },
                              1,
                              {kSet},
                              Untouched},
                             {"SetMode3FailureIgnored",
                              [](auto& s) { s.FeatureSet(false); },
                              [](ZQ_Controller& c) { return Flag(c.SetMode(3)); },
                              1,
                              {kSet},
                              Untouched},
                             {"WritePageFails",
                              [](auto& s) { s.FeatureSet(false); },
                              [](ZQ_Controller& c) { return Flag(c.WritePage(kData.data(), 64, 0)); },
                              0,
                              {kSet},
                              ResultCode::WritePageFailed},
                             {"SetPageFails",
                              [](auto& s) { s.FeatureSet(false); },
                              [](ZQ_Controller& c) { return Flag(c.SetPage(1)); },
                              0,
                              {kSet},
                              ResultCode::SetPageFailed},
                             {"CommitGivesUpAfterThreeSends",
                              [](auto& s) {
                                  // Commit sends at most three times with a pause of 500 after
                                  // each failure, so three failures give 1500 and CommitFailed.
                                  for (int i = 0; i < 3; ++i) s.FeatureSet(false);
                              },
                              [](ZQ_Controller& c) { return Flag(c.Commit()); },
                              0,
                              {kSet, kSet, kSet},
                              ResultCode::CommitFailed,
                              1500},
                             {"CommitSecondSendSucceeds",
                              [](auto& s) {
                                  // One failure, then success: a single 500 pause, result 1 and no
                                  // code.
                                  s.FeatureSet(false);
                                  s.FeatureSet();
                              },
                              [](ZQ_Controller& c) { return Flag(c.Commit()); },
                              1,
                              {kSet, kSet},
                              Untouched,
                              500},
                             {"GetStatusGivesUpAfterThreeReads",
                              [](auto& s) {
                                  // GetStatus also tries three reads but pauses only 300 after
                                  // each failure, 900 in all.
                                  for (int i = 0; i < 3; ++i) s.FailFeatureGet();
                              },
                              [](ZQ_Controller& c) { return std::uint32_t{c.GetStatus()}; },
                              0,
                              {kGet, kGet, kGet},
                              ResultCode::GetStatusFailed,
                              900},
                             {"GetStatusSecondReadSucceeds",
                              [](auto& s) {
                                  // The status is byte 2 of the reply, so 06 00 07 gives 7, after
                                  // one 300 pause.
                                  s.FailFeatureGet();
                                  s.FeatureReply(Hex("06 00 07"));
                              },
                              [](ZQ_Controller& c) { return std::uint32_t{c.GetStatus()}; },
                              7,
                              {kGet, kGet},
                              Untouched,
                              300},
                             {"ResetFails",
                              [](auto& s) { s.FeatureSet(false); },
                              [](ZQ_Controller& c) { return Flag(c.Reset(1)); },
                              0,
                              {kSet},
                              ResultCode::ResetFailed},
                             {"ReadBlockRequestFailsSilently",
                              [](auto& s) { s.FeatureSet(false); },
                              [](ZQ_Controller& c) {
                                  // A failed command report makes ReadBlock return 0 without a
                                  // reply read and without recording ReadBlockFailed. Only a
                                  // failed reply read, in the next row, records that code.
                                  std::array<std::uint8_t, 4> b{};
                                  return Flag(c.ReadBlock(5, 4, b.data()));
                              },
                              0,
                              {kSet},
                              Untouched},
                             {"ReadBlockReplyFails",
                              [](auto& s) {
                                  s.FeatureSet();
                                  s.FailFeatureGet();
                              },
                              [](ZQ_Controller& c) {
                                  std::array<std::uint8_t, 4> b{};
                                  return Flag(c.ReadBlock(5, 4, b.data()));
                              },
                              0,
                              {kSet, kGet},
                              ResultCode::ReadBlockFailed},
                             {"WriteBlockRequestFailsSilently",
                              [](auto& s) { s.FeatureSet(false); },
                              [](ZQ_Controller& c) { return Flag(c.WriteBlock(1, 26, kData.data())); },
                              0,
                              {kSet},
                              Untouched},
                             {"WriteBlockDataFails",
                              [](auto& s) {
                                  // WriteBlock splits the same way: a failed command report leaves
                                  // no code, while a failed data report records WriteBlockFailed.
                                  s.FeatureSet();
                                  s.FeatureSet(false);
                              },
                              [](ZQ_Controller& c) { return Flag(c.WriteBlock(1, 26, kData.data())); },
                              0,
                              {kSet, kSet},
                              ResultCode::WriteBlockFailed},
                             {"RestoreDefaultsFails",
                              [](auto& s) { s.FeatureSet(false); },
                              [](ZQ_Controller& c) { return Flag(c.RestoreDefaults()); },
                              0,
                              {kSet},
                              ResultCode::RestoreDefaultsFailed},
                             {"GetIdentityAttributesFail",
                              [](auto& s) { s.Attributes(0, 0, false); },
                              [](ZQ_Controller& c) {
                                  // A failed attributes query ends GetIdentity, so the
                                  // capabilities query never runs.
                                  std::uint16_t v = 0, p = 0;
                                  return Flag(c.GetIdentity(v, p));
                              },
                              0,
                              {Any(fake::Op::HidGetAttributes)},
                              Untouched},
                             {"GetIdentityCapabilitiesFail",
                              [](auto& s) {
                                  // The attributes succeed and the capabilities query fails, so
                                  // both queries appear and the call returns 0.
                                  s.Attributes(0x2E5A, 0x0502);
                                  s.FeatureValueCaps(0, false);
                              },
                              [](ZQ_Controller& c) {
                                  std::uint16_t v = 0, p = 0;
                                  return Flag(c.GetIdentity(v, p));
                              },
                              0,
                              {Any(fake::Op::HidGetAttributes), Any(fake::Op::HidGetFeatureValueCaps)},
                              Untouched},
                             {"GetIdentityNoFeatureValues",
                              [](auto& s) {
                                  // Zero feature values count as failure even though both queries
                                  // succeed. productId must stay 0, so a failed identity query
                                  // stores nothing.
                                  s.Attributes(0x2E5A, 0x0502);
                                  s.FeatureValueCaps(0);
                              },
                              [](ZQ_Controller& c) {
                                  std::uint16_t v = 0, p = 0;
                                  return Flag(c.GetIdentity(v, p) || c.productId != 0);
                              },
                              0,
                              {Any(fake::Op::HidGetAttributes), Any(fake::Op::HidGetFeatureValueCaps)},
                              Untouched},
                         }),
                         Name);

// Lengths beyond the 64 data bytes of a report are refused before any transfer.
INSTANTIATE_TEST_SUITE_P(Oversized, HidControllerTable,
                         testing::ValuesIn(std::vector<Case>{
                             {"WritePage65",
                              nullptr,
                              [](ZQ_Controller& c) {
                                  // The 65-byte limit is checked before any transfer.
                                  // WritePageHuge below passes 0x10040, whose low 16 bits, 0x0040
                                  // = 64, would fit the two-byte length field, so the check must
                                  // use the full length.
                                  const auto d = fake::Sequence(65);
                                  return Flag(c.WritePage(d.data(), 65, 0));
                              },
                              0,
                              {},
                              ResultCode::WritePageFailed},
                             {"ReadBlock65",
                              nullptr,
                              [](ZQ_Controller& c) {
                                  // ReadBlock refuses 65 before even the command report, which is
                                  // why the transfer list is empty.
                                  std::array<std::uint8_t, 65> b{};
                                  return Flag(c.ReadBlock(1, 65, b.data()));
                              },
                              0,
                              {},
                              ResultCode::ReadBlockFailed},
                             {"WriteBlock65",
                              nullptr,
                              [](ZQ_Controller& c) {
                                  // WriteBlock keeps the same 64-byte limit, so 65 data bytes
                                  // leave WriteBlockFailed with no transfer.
                                  const auto d = fake::Sequence(65);
                                  return Flag(c.WriteBlock(1, 65, d.data()));
                              },
                              0,
                              {},
                              ResultCode::WriteBlockFailed},
                             {"WritePageHuge",
                              nullptr,
                              [](ZQ_Controller& c) { return Flag(c.WritePage(kData.data(), 0x10040, 0)); },
                              0,
                              {},
                              ResultCode::WritePageFailed},
                         }),
                         Name);

// No data pointer: refused before any transfer unless no bytes are asked for.
INSTANTIATE_TEST_SUITE_P(MissingData, HidControllerTable,
                         testing::ValuesIn(std::vector<Case>{
                             {"ReadBlockIntoNull",
                              nullptr,
                              [](ZQ_Controller& c) { return Flag(c.ReadBlock(1, 4, nullptr)); },
                              0,
                              {},
                              ResultCode::ReadBlockFailed},
                             {"WriteBlockFromNull",
                              nullptr,
                              [](ZQ_Controller& c) { return Flag(c.WriteBlock(1, 4, nullptr)); },
                              0,
                              {},
                              ResultCode::WriteBlockFailed},
                             {"WritePageFromNull",
                              nullptr,
                              [](ZQ_Controller& c) { return Flag(c.WritePage(nullptr, 1, 0)); },
                              0,
                              {},
                              ResultCode::WritePageFailed},
                             {"EmptyWritePageFromNull",
                              [](auto& s) { s.FeatureSet(); },
                              [](ZQ_Controller& c) { return Flag(c.WritePage(nullptr, 0, 0x0100)); },
                              1,
                              {FeatureSent(Concat({Hex("05 11 00 00 00 01 00 00"), Zeros(64)}))}},
                         }),
                         Name);

// script is an alias of the owner's fake script, so tests can queue replies and inspect calls
// directly.
class HidController : public testing::Test {
protected:
    fake::FakeDeviceOwner owner;
    fake::FakeScript& script = *owner.script;
    fake::FakeIO io{owner.script};
    ZQ_HID_Controller controller{io, owner.clock, kPath};
};

TEST_F(HidController, GetIdStoresTheDecodedRecordAndAFailureKeepsIt) {
    // The channel is opened before GetId so its reads go out on a live handle.
    ASSERT_TRUE(controller.OpenChannel());
    // Firmware bytes 0x02 0x10, flag byte 0xC3, and 4 in byte 21, which gives a page size of 4 ×
    // 256 = 1024.
    script.FeatureReply(fake::BytesAt(24, {{0, 4}, {2, '0'}, {3, 0x02}, {4, 0x10}, {5, 0xC3}, {19, 0}, {21, 4}}));
    EXPECT_EQ(controller.GetId(), 1024u);
    // firmwareVersion joins bytes 3 and 4 high byte first, so 0x02, 0x10 becomes 0x0210.
    // capabilityFlag keeps only the top bit of byte 5, as 0xC3 yielding 0x80 shows.
    const auto check = [&] {
        EXPECT_EQ(controller.firmwareVersion, 0x0210);
        EXPECT_EQ(controller.pageSize, 1024);
        EXPECT_EQ(controller.capabilityFlag, 0x80);
        EXPECT_EQ(controller.inBootloader, 1);
        EXPECT_EQ(controller.kindBit, 1);
    };
    check();
    // Three failed reads make GetId return 0, and the second check proves every field from the
    // earlier success survives the failure.
    for (int i = 0; i < 3; ++i) script.FailFeatureGet();
    EXPECT_EQ(controller.GetId(), 0u);
    check();
}

TEST_F(HidController, ReadBlockCopiesTheBlockFromByte8AndNothingMore) {
    ASSERT_TRUE(controller.OpenChannel());
    script.FeatureSet();
    // The reply counts up from 0x10, so a buffer starting with 0x18 proves the copy begins at
    // reply byte 8.
    script.FeatureReply(fake::Sequence(72, 0x10));
    std::array<std::uint8_t, 30> buffer{};
    // The 0xEE filler in the four spare bytes must survive, which shows ReadBlock writes exactly
    // the requested 26 bytes and no more.
    buffer.fill(0xEE);
    ASSERT_TRUE(controller.ReadBlock(1, 26, buffer.data()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 26), fake::Sequence(26, 0x18));
    EXPECT_EQ(Bytes(buffer.begin() + 26, buffer.end()), Bytes(4, 0xEE));
}

// The identity query opens the interface when needed: by path, no access, shared.
TEST_F(HidController, GetIdentityOpensByPathAndLeavesTheHandleOpen) {
    // With zero feature values GetIdentity returns false, yet it must still have opened the
    // interface once by kPath. The handle stays on the controller and no close call is made.
    script.Attributes(0x2E5A, 0x0502);
    script.FeatureValueCaps(0);
    std::uint16_t vendorId = 0, productId = 0;
    EXPECT_FALSE(controller.GetIdentity(vendorId, productId));
    const auto opens = script.CallsOf(fake::Op::OpenDevice);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, kPath);
    EXPECT_EQ(opens[0].flags, 0x330u);
    EXPECT_EQ(controller.handle, opens[0].handle);
    EXPECT_TRUE(script.CallsOf(fake::Op::Close).empty());
}

TEST_F(HidController, GetIdentityFailsWhenTheInterfaceDoesNotOpen) {
    // A failing path makes the open fail, so GetIdentity returns false with no transfer, and
    // handle keeps ZQ_InvalidHandle.
    script.failingPaths.insert(kPath);
    std::uint16_t vendorId = 0, productId = 0;
    EXPECT_FALSE(controller.GetIdentity(vendorId, productId));
    EXPECT_TRUE(script.Transfers().empty());
    EXPECT_EQ(controller.handle, ZQ_InvalidHandle);
}

}  // namespace
