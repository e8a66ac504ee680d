/*
 * Tests ZQ_Orca_HID_Controller, which reaches the device through raw writes and reads instead of
 * feature-report calls. Each outgoing report goes behind an 8-byte setup packet in one write, and
 * each reply is asked for by a setup-packet write before it is read. The tables fix the exact
 * bytes, the number of writes and reads per command, the failure codes and pauses, and the size
 * limits. Unlike the feature-report controller, GetId and Commit try once only, GetStatus retries
 * only its reads, and every failing ReadBlock or WriteBlock step records a code. The fixed tests
 * cover the block copy window, identity decoding and how IsHidClass opens the numbered device.
 */
#include "controller/ZQ_Orca_HID_Controller.h"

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

// Device number handed to the constructor. The open test expects the driver open to receive it,
// and the failing test marks it so that the open fails.
constexpr std::int32_t kNumber = 3;
// Counts up from 0xA1, so the WriteBlock row expects A1 A2 A3 A4 as its four data bytes.
const Bytes kData = fake::Sequence(64, 0xA1);
// Setup packets of the class requests carrying feature reports 3 and 5.
const Bytes kSetCommand = Hex("21 09 03 03 00 00 08 00");
// The last two bytes hold the data length low byte first: 08 00 for the 8-byte command report, and
// 48 00 = 72 for an 8-byte header plus 64 data bytes.
const Bytes kSetData = Hex("21 09 05 03 00 00 48 00");

std::uint32_t Flag(bool ok) { return ok ? 1u : 0u; }

// Builds an 18-byte device descriptor with each ID stored low byte first. For example 0x2E5A puts
// 0x5A in byte 8 and 0x2E in byte 9, where GetIdentity reads it back.
Bytes DeviceDescriptor(std::uint16_t vendorId, std::uint16_t productId) {
    return fake::BytesAt(18, {{0, 18},
                              {1, 1},
                              {8, static_cast<std::uint8_t>(vendorId)},
                              {9, static_cast<std::uint8_t>(vendorId >> 8)},
                              {10, static_cast<std::uint8_t>(productId)},
                              {11, static_cast<std::uint8_t>(productId >> 8)}});
}
// Configuration descriptor followed by the first interface descriptor's first 9 bytes.
Bytes Configuration(std::uint8_t interfaceClass) {
    // Byte 14 is byte 5 of the interface descriptor that starts at byte 9. IsHidClass returns true
    // for 3 and false for 0xFF.
    return fake::BytesAt(18, {{0, 9}, {1, 2}, {9, 9}, {10, 4}, {14, interfaceClass}});
}

// Members are built in declaration order, so the controller gets an io and clock that already
// exist, and it is keyed by device number rather than path.
class OrcaControllerTable : public testing::TestWithParam<Case> {
protected:
    fake::FakeDeviceOwner owner;
    fake::FakeIO io{owner.script};
    ZQ_Orca_HID_Controller controller{io, owner.clock, kNumber};
};

TEST_P(OrcaControllerTable, Row) { Check(GetParam(), controller, owner); }

INSTANTIATE_TEST_SUITE_P(Requests, OrcaControllerTable,
                         testing::ValuesIn(std::vector<Case>{
                             {"GetIdentity",
                              [](auto& s) {
                                  // GetIdentity writes one request ending in 12 00, 18 bytes, then
                                  // reads 18 bytes and takes both IDs from bytes 8 to 11.
                                  s.Written();
                                  s.Reply(DeviceDescriptor(0x2E5A, 0x0502));
                              },
                              [](ZQ_Controller& c) {
                                  std::uint16_t v = 0, p = 0;
                                  return Flag(c.GetIdentity(v, p) && v == 0x2E5A && p == 0x0502 &&
                                              c.productId == 0x0502);
                              },
                              1,
                              {Sent(Hex("80 06 00 01 00 00 12 00")), Read(Zeros(18))}},
                             {"IsHidClass",
                              [](auto& s) {
                                  // This request differs from GetIdentity's only in byte 3, 02
                                  // rather than 01, and also asks for 18 bytes.
                                  s.Written();
                                  s.Reply(Configuration(3));
                              },
                              [](ZQ_Controller& c) { return Flag(c.IsHidClass()); },
                              1,
                              {Sent(Hex("80 06 00 02 00 00 12 00")), Read(Zeros(18))}},
                             {"GetId",
                              [](auto& s) {
                                  // GetId asks for 24 bytes (18 00) of report 4, then reads a
                                  // 24-byte buffer led by 04. Byte 21 = 2 gives a page size of
                                  // 512.
                                  s.Written();
                                  s.Reply(fake::BytesAt(24, {{0, 4}, {21, 2}}));
                              },
                              [](ZQ_Controller& c) { return c.GetId(); },
                              512,
                              {Sent(Hex("A1 01 04 03 00 00 18 00")), Read(Concat({Hex("04"), Zeros(23)}))}},
                             {"SetMode6",
                              [](auto& s) { s.Written(); },
                              [](ZQ_Controller& c) { return Flag(c.SetMode(6)); },
                              1,
                              {Sent(Concat({kSetCommand, Hex("03 07 06 00 00 00 00 00")}))}},
                             {"WritePagePartial",
                              [](auto& s) { s.Written(); },
                              [](ZQ_Controller& c) { return Flag(c.WritePage(kData.data(), 10, 0x01C0)); },
                              1,
                              {Sent(Concat({kSetData, Hex("05 11 00 00 C0 01 0A 00"),
                                            Bytes(kData.begin(), kData.begin() + 10), Zeros(54)}))}},
                             {"WritePageFull",
                              [](auto& s) { s.Written(); },
                              [](ZQ_Controller& c) { return Flag(c.WritePage(kData.data(), 64, 0x0080)); },
                              1,
                              {Sent(Concat({kSetData, Hex("05 11 00 00 80 00 40 00"), kData}))}},
                             {"SetPage",
                              [](auto& s) { s.Written(); },
                              [](ZQ_Controller& c) { return Flag(c.SetPage(7)); },
                              1,
                              {Sent(Hex("21 09 03 03 00 00 08 00 03 12 00 00 07 00 00 00"))}},
                             {"Commit",
                              [](auto& s) { s.Written(); },
                              [](ZQ_Controller& c) { return Flag(c.Commit()); },
                              1,
                              {Sent(Concat({kSetCommand, Hex("03 13 00 00 00 00 00 00")}))}},
                             {"GetStatus",
                              [](auto& s) {
                                  // GetStatus asks for 8 bytes of report 6 and takes the status
                                  // from reply byte 2, so 06 00 81 gives 0x81.
                                  s.Written();
                                  s.Reply(Hex("06 00 81"));
                              },
                              [](ZQ_Controller& c) { return std::uint32_t{c.GetStatus()}; },
                              0x81,
                              {Sent(Hex("A1 01 06 03 00 00 08 00")), Read(Concat({Hex("06"), Zeros(7)}))}},
                             {"Reset",
                              [](auto& s) { s.Written(); },
                              [](ZQ_Controller& c) { return Flag(c.Reset(0x5A)); },
                              1,
                              {Sent(Concat({kSetCommand, Hex("03 05 00 00 5A 00 00 00")}))}},
                             {"ReadBlock",
                              [](auto& s) {
                                  // ReadBlock needs two writes before its read: the command report
                                  // for block 1 and length 26, then a request for 68 bytes (44 00)
                                  // of report 5.
                                  s.Written();
                                  s.Written();
                                  s.Reply(Zeros(68));
                              },
                              [](ZQ_Controller& c) {
                                  std::array<std::uint8_t, 26> b{};
                                  return Flag(c.ReadBlock(1, 26, b.data()));
                              },
                              1,
                              {Sent(Concat({kSetCommand, Hex("03 02 00 00 01 00 1A 00")})),
                               Sent(Hex("A1 01 05 03 00 00 44 00")), Read(Concat({Hex("05"), Zeros(67)}))}},
                             {"WriteBlock",
                              [](auto& s) {
                                  // WriteBlock writes the command report, then report 5 with its
                                  // header and the data padded with zeros to 64 bytes, each behind
                                  // its own setup packet.
                                  s.Written();
                                  s.Written();
                              },
                              [](ZQ_Controller& c) { return Flag(c.WriteBlock(5, 4, kData.data())); },
                              1,
                              {Sent(Concat({kSetCommand, Hex("03 02 00 00 05 00 04 00")})),
                               Sent(Concat({kSetData, Hex("05 01 00 00 05 00 04 00 A1 A2 A3 A4"), Zeros(60)}))}},
                             {"RestoreDefaults",
                              [](auto& s) { s.Written(); },
                              [](ZQ_Controller& c) { return Flag(c.RestoreDefaults()); },
                              1,
                              {Sent(Concat({kSetCommand, Hex("03 08 00 00 00 00 00 00")}))}},
                         }),
                         Name);

// Matchers for rows that only count writes and reads.
const auto kWrite = Any(fake::Op::Write);
const auto kRead = Any(fake::Op::Read);

INSTANTIATE_TEST_SUITE_P(Failures, OrcaControllerTable,
                         testing::ValuesIn(std::vector<Case>{
                             {"GetIdentityRequestFails",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) {
                                  // A failed descriptor request ends GetIdentity before any read.
                                  std::uint16_t v = 0, p = 0;
                                  return Flag(c.GetIdentity(v, p));
                              },
                              0,
                              {kWrite}},
                             {"GetIdentityReplyFails",
                              [](auto& s) {
                                  // The request succeeds and the read fails, so both transfers
                                  // appear and the call returns 0.
                                  s.Written();
                                  s.FailRead();
                              },
                              [](ZQ_Controller& c) {
                                  std::uint16_t v = 0, p = 0;
                                  return Flag(c.GetIdentity(v, p));
                              },
                              0,
                              {kWrite, kRead}},
                             {"IsHidClassVendorInterface",
                              [](auto& s) {
                                  // Both transfers succeed, but an interface class of 0xFF makes
                                  // IsHidClass return 0.
                                  s.Written();
                                  s.Reply(Configuration(0xFF));
                              },
                              [](ZQ_Controller& c) { return Flag(c.IsHidClass()); },
                              0,
                              {kWrite, kRead}},
                             {"IsHidClassReplyFails",
                              [](auto& s) {
                                  s.Written();
                                  s.FailRead();
                              },
                              [](ZQ_Controller& c) { return Flag(c.IsHidClass()); },
                              0,
                              {kWrite, kRead}},
                             {"GetIdRequestFailsWithoutRead",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return c.GetId(); },
                              0,
                              {kWrite},
                              ResultCode::GetIdFailed},
                             {"GetIdReplyFailsOnce",
                              [](auto& s) {
                                  // GetId makes a single read here, so one failed read already
                                  // gives 0 and GetIdFailed.
                                  s.Written();
                                  s.FailRead();
                              },
                              [](ZQ_Controller& c) { return c.GetId(); },
                              0,
                              {kWrite, kRead},
                              ResultCode::GetIdFailed},
                             {"GetIdZeroPageSizeRecordsNothing",
                              [](auto& s) {
                                  // Byte 21 is 0, so the page size is 0 and GetId returns 0 even
                                  // though every transfer succeeds.
                                  s.Written();
                                  s.Reply(fake::BytesAt(24, {{0, 4}, {3, 1}}));
                              },
                              [](ZQ_Controller& c) { return c.GetId(); },
                              0,
                              {kWrite, kRead}},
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
                             {"SetPageFails",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return Flag(c.SetPage(2)); },
                              0,
                              {kWrite},
                              ResultCode::SetPageFailed},
                             {"CommitSingleAttempt",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return Flag(c.Commit()); },
                              0,
                              {kWrite},
                              ResultCode::CommitFailed},
                             {"GetStatusRequestFails",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return std::uint32_t{c.GetStatus()}; },
                              0,
                              {kWrite},
                              ResultCode::GetStatusFailed},
                             {"GetStatusThreeReadsFail",
                              [](auto& s) {
                                  // GetStatus writes its request once and retries only the read:
                                  // three reads, 300 of pause after each failure, 900 in all.
                                  s.Written();
                                  for (int i = 0; i < 3; ++i) s.FailRead();
                              },
                              [](ZQ_Controller& c) { return std::uint32_t{c.GetStatus()}; },
                              0,
                              {kWrite, kRead, kRead, kRead},
                              ResultCode::GetStatusFailed,
                              900},
                             {"GetStatusThirdReadSucceeds",
                              [](auto& s) {
                                  // Two failed reads, then a good one: 600 of pause and status 5
                                  // from reply byte 2.
                                  s.Written();
                                  s.FailRead();
                                  s.FailRead();
                                  s.Reply(Hex("06 00 05"));
                              },
                              [](ZQ_Controller& c) { return std::uint32_t{c.GetStatus()}; },
                              5,
                              {kWrite, kRead, kRead, kRead},
                              Untouched,
                              600},
                             {"ResetFails",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return Flag(c.Reset(0)); },
                              0,
                              {kWrite},
                              ResultCode::ResetFailed},
                             {"ReadBlockRequestFails",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) {
                                  // A failed command write already records ReadBlockFailed here,
                                  // where the feature-report controller fails silently.
                                  std::array<std::uint8_t, 4> b{};
                                  return Flag(c.ReadBlock(5, 4, b.data()));
                              },
                              0,
                              {kWrite},
                              ResultCode::ReadBlockFailed},
                             {"ReadBlockReplyRequestFails",
                              [](auto& s) {
                                  // The command write succeeds but the write asking for the reply
                                  // fails, so no read is attempted.
                                  s.Written();
                                  s.Written(false);
                              },
                              [](ZQ_Controller& c) {
                                  std::array<std::uint8_t, 4> b{};
                                  return Flag(c.ReadBlock(5, 4, b.data()));
                              },
                              0,
                              {kWrite, kWrite},
                              ResultCode::ReadBlockFailed},
                             {"ReadBlockReplyFails",
                              [](auto& s) {
                                  // Both writes succeed and only the read fails, which still
                                  // records ReadBlockFailed.
                                  s.Written();
                                  s.Written();
                                  s.FailRead();
                              },
                              [](ZQ_Controller& c) {
                                  std::array<std::uint8_t, 4> b{};
                                  return Flag(c.ReadBlock(5, 4, b.data()));
                              },
                              0,
                              {kWrite, kWrite, kRead},
                              ResultCode::ReadBlockFailed},
                             {"WriteBlockRequestFails",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return Flag(c.WriteBlock(1, 26, kData.data())); },
                              0,
                              {kWrite},
                              ResultCode::WriteBlockFailed},
                             {"WriteBlockDataFails",
                              [](auto& s) {
                                  // WriteBlock records WriteBlockFailed whether the command write
                                  // or the data write fails.
                                  s.Written();
                                  s.Written(false);
                              },
                              [](ZQ_Controller& c) { return Flag(c.WriteBlock(1, 26, kData.data())); },
                              0,
                              {kWrite, kWrite},
                              ResultCode::WriteBlockFailed},
                             {"RestoreDefaultsFails",
                              [](auto& s) { s.Written(false); },
                              [](ZQ_Controller& c) { return Flag(c.RestoreDefaults()); },
                              0,
                              {kWrite},
                              ResultCode::RestoreDefaultsFailed},
                             // On a closed channel the descriptor request fails; the query never opens it.
                             {"GetIdentityClosedDoesNotOpen",
                              nullptr,
                              [](ZQ_Controller& c) {
                                  // The row's last field leaves the channel closed. GetIdentity
                                  // still tries its descriptor write, which fails, and it must
                                  // neither succeed nor leave a handle behind.
                                  std::uint16_t v = 0, p = 0;
                                  return Flag(c.GetIdentity(v, p) || c.handle != ZQ_InvalidHandle);
                              },
                              0,
                              {kWrite},
                              Untouched,
                              0,
                              false},
                         }),
                         Name);

// The block reply holds 60 block bytes; the data report 64. Beyond that nothing is sent.
INSTANTIATE_TEST_SUITE_P(Oversized, OrcaControllerTable,
                         testing::ValuesIn(std::vector<Case>{
                             {"ReadBlock61",
                              nullptr,
                              [](ZQ_Controller& c) {
                                  // A 68-byte reply holds only 60 block bytes after its 8-byte
                                  // header, so 61 is refused before any write.
                                  std::array<std::uint8_t, 64> b{};
                                  return Flag(c.ReadBlock(1, 61, b.data()));
                              },
                              0,
                              {},
                              ResultCode::ReadBlockFailed},
                             {"ReadBlock60",
                              [](auto& s) {
                                  // At 60 bytes, the most that fits, the full sequence of two
                                  // writes and one read runs.
                                  s.Written();
                                  s.Written();
                                  s.Reply(Zeros(68));
                              },
                              [](ZQ_Controller& c) {
                                  std::array<std::uint8_t, 60> b{};
                                  return Flag(c.ReadBlock(1, 60, b.data()));
                              },
                              1,
                              {kWrite, kWrite, kRead}},
                             {"WritePage65",
                              nullptr,
                              [](ZQ_Controller& c) {
                                  // Writes keep the 64-byte limit of the data report, so 65 is
                                  // refused with no transfer and the matching code.
                                  const auto d = fake::Sequence(65);
                                  return Flag(c.WritePage(d.data(), 65, 0));
                              },
                              0,
                              {},
                              ResultCode::WritePageFailed},
                             {"WriteBlock65",
                              nullptr,
                              [](ZQ_Controller& c) {
                                  const auto d = fake::Sequence(65);
                                  return Flag(c.WriteBlock(1, 65, d.data()));
                              },
                              0,
                              {},
                              ResultCode::WriteBlockFailed},
                         }),
                         Name);

// script is an alias of the owner's fake script, so tests can queue transfers and inspect the
// recorded calls.
class OrcaController : public testing::Test {
protected:
    fake::FakeDeviceOwner owner;
    fake::FakeScript& script = *owner.script;
    fake::FakeIO io{owner.script};
    ZQ_Orca_HID_Controller controller{io, owner.clock, kNumber};
};

TEST_F(OrcaController, ReadBlockReturnsReplyBytes8To33) {
    // The reply counts up from 0x40, so the block must start at 0x48, reply byte 8, and span bytes
    // 8 to 33 for 26 bytes.
    ASSERT_TRUE(controller.OpenChannel());
    script.Written();
    script.Written();
    script.Reply(fake::Sequence(68, 0x40));
    std::array<std::uint8_t, 28> buffer{};
    // The two 0xEE bytes past the block must survive, which shows no more than 26 bytes are
    // copied.
    buffer.fill(0xEE);
    ASSERT_TRUE(controller.ReadBlock(1, 26, buffer.data()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 26), fake::Sequence(26, 0x48));
    EXPECT_EQ(buffer[26], 0xEE);
    EXPECT_EQ(buffer[27], 0xEE);
}

TEST_F(OrcaController, GetIdDecodesTheIdentityReport) {
    // Firmware bytes 0x01 0x07 give 0x0107, flag byte 0x80 gives 0x80, and byte 21 = 2 gives 512.
    // With 'B' in byte 2 and 1 in byte 19, inBootloader and kindBit both come out 0.
    ASSERT_TRUE(controller.OpenChannel());
    script.Written();
    script.Reply(fake::BytesAt(24, {{0, 4}, {2, 'B'}, {3, 0x01}, {4, 0x07}, {5, 0x80}, {19, 1}, {21, 2}}));
    EXPECT_EQ(controller.GetId(), 512u);
    EXPECT_EQ(controller.firmwareVersion, 0x0107);
    EXPECT_EQ(controller.pageSize, 512);
    EXPECT_EQ(controller.capabilityFlag, 0x80);
    EXPECT_EQ(controller.inBootloader, 0);
    EXPECT_EQ(controller.kindBit, 0);
}

TEST_F(OrcaController, IsHidClassOpensTheNumberedDeviceWhenClosed) {
    // No OpenChannel call comes first: IsHidClass opens the device by kNumber itself, keeps the
    // handle on the controller and sends its first transfer on that handle.
    script.Written();
    script.Reply(Configuration(3));
    EXPECT_TRUE(controller.IsHidClass());
    const auto opens = script.CallsOf(fake::Op::OpenDriver);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].number, kNumber);
    EXPECT_EQ(opens[0].flags, 0x33u);
    EXPECT_EQ(controller.handle, opens[0].handle);
    EXPECT_EQ(script.Transfers().front().handle, opens[0].handle);
}

TEST_F(OrcaController, IsHidClassFailsWhenTheDeviceDoesNotOpen) {
    // If the numbered open fails, IsHidClass returns false without any transfer.
    script.failingDriverNumbers.insert(kNumber);
    EXPECT_FALSE(controller.IsHidClass());
    EXPECT_TRUE(script.Transfers().empty());
}

}  // namespace
