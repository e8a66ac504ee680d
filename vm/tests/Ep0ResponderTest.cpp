/*
 * Tests Ep0Responder, which answers USB control setup packets for a HID-class or vendor-class
 * function from a FirmwareModel and a VirtualClock. Each answer is a Reply with data, an Ack or a
 * Stall. refusedAfterData is set when a request is refused only after its data stage, and
 * Transfers counts the requests that reached the model. A parameterised table covers descriptor,
 * class and vendor requests. Two further tests cover the mode switch that takes the controller off
 * the bus and faults injected into the model.
 */
#include "vm/guest/Ep0Responder.h"

#include "ControllerWire.h"
#include "host/VirtualClock.h"
#include "vm/guest/HidReportDescriptor.h"

#include <gtest/gtest.h>

namespace {

using vm::Ep0Answer;
using vmtest::Bytes;
using Setup = vm::Ep0Responder::Setup;
using Kind = Ep0Answer::Kind;

// A HID-class and a vendor-class function, each with its own model.
struct Function {
    // Members are built in declaration order, so clock and model exist before the responder that
    // is given them. A vendor function gets no report descriptor.
    explicit Function(bool hid)
        : model(hid ? vmtest::HidController() : vmtest::VendorController()),
          responder(model, clock, hid ? vm::ControllerReportDescriptor(true) : Bytes{}) {}
    VirtualClock clock;
    sim::FirmwareModel model;
    vm::Ep0Responder responder;
};

struct RequestCase {
    const char* name;
    bool hid;
    // The eight setup bytes are in USB order: bmRequestType, bRequest, then wValue, wIndex and
    // wLength, each low byte first.
    Setup setup;
    Bytes dataOut;
    Kind kind;
    std::size_t replySize;                                    // Reply only
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // (index, value) of the reply
    std::uint64_t transfers;                                  // requests that reached the model
};
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class Ep0Request : public testing::TestWithParam<RequestCase> {};

// None of these cases refuses a data stage, and reply bytes are compared only for Reply answers.
TEST_P(Ep0Request, IsAnsweredAsTheDeviceWould) {
    const RequestCase& c = GetParam();
    Function function(c.hid);
    const Ep0Answer answer = function.responder.Answer(c.setup, c.dataOut);
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_FALSE(answer.refusedAfterData);
    EXPECT_EQ(function.responder.Transfers(), c.transfers);
    if (c.kind != Kind::Reply) return;
    ASSERT_EQ(answer.data.size(), c.replySize);
    for (const auto& [index, value] : c.bytes) EXPECT_EQ(answer.data[index], value) << "byte " << index;
}

// Computed once for the table. The HID class descriptor case checks only its low byte, at offset 7
// where wDescriptorLength begins.
const std::size_t DescriptorSize = vm::ControllerReportDescriptor(true).size();

// The responder answers descriptor requests (report type 0x22, HID type 0x21) and SetIdle itself,
// with 0 transfers. A wLength of 4 cuts the reply to 4 bytes where 256 gets the whole descriptor.
// Feature-report class requests and vendor requests count one transfer each, even the stalled
// GetReport for report 9. A class request to the vendor function also stalls with its transfer
// counted.
INSTANTIATE_TEST_SUITE_P(
    Requests, Ep0Request,
    testing::Values(
        // usbhid's requests at binding.
        RequestCase{"ReportDescriptor",
                    true,
                    {0x81, 0x06, 0x00, 0x22, 0, 0, 0x00, 0x01},
                    {},
                    Kind::Reply,
                    DescriptorSize,
                    {{0, 0x06}, {1, 0x00}, {2, 0xFF}},
                    0},
        RequestCase{
            "ReportDescriptorCutToWLength", true, {0x81, 0x06, 0x00, 0x22, 0, 0, 4, 0}, {}, Kind::Reply, 4, {}, 0},
        RequestCase{"HidClassDescriptor",
                    true,
                    {0x81, 0x06, 0x00, 0x21, 0, 0, 9, 0},
                    {},
                    Kind::Reply,
                    9,
                    {{1, 0x21}, {7, static_cast<std::uint8_t>(DescriptorSize)}},
                    0},
        RequestCase{"SetIdle", true, {0x21, 0x0A, 0, 0, 0, 0, 0, 0}, {}, Kind::Ack, 0, {}, 0},
        RequestCase{"NoReportDescriptorOnAVendorFunction",
                    false,
                    {0x81, 0x06, 0x00, 0x22, 0, 0, 0x00, 0x01},
                    {},
                    Kind::Stall,
                    0,
                    {},
                    0},
        // The gadget layer answers device descriptors; one that got here is stalled.
        RequestCase{"DeviceDescriptor", true, {0x80, 0x06, 0x00, 0x01, 0, 0, 18, 0}, {}, Kind::Stall, 0, {}, 0},
        // Feature reports as class requests.
        RequestCase{"GetIdentityReport",
                    true,
                    {0xA1, 0x01, 0x04, 0x03, 0, 0, 24, 0},
                    {},
                    Kind::Reply,
                    24,
                    {{0, 4}, {3, 0x01}, {4, 0x05}},
                    1},
        RequestCase{"SetCommandReport",
                    true,
                    {0x21, 0x09, 0x03, 0x03, 0, 0, 8, 0},
                    vmtest::SetPageReport(0),
                    Kind::Ack,
                    0,
                    {},
                    1},
        RequestCase{
            "GetReportTheControllerLacks", true, {0xA1, 0x01, 0x09, 0x03, 0, 0, 8, 0}, {}, Kind::Stall, 0, {}, 1},
        // Vendor requests.
        RequestCase{
            "VendorGetId", false, {0xC0, 0x0A, 0, 0, 0, 0, 16, 0}, {}, Kind::Reply, 16, {{3, 0x01}, {4, 0x05}}, 1},
        RequestCase{"VendorSetMode", false, {0x40, 0x07, 0, 0, 9, 0, 0, 0}, {}, Kind::Ack, 0, {}, 1},
        RequestCase{"ClassRequestToAVendorController",
                    false,
                    {0xA1, 0x01, 0x04, 0x03, 0, 0, 24, 0},
                    {},
                    Kind::Stall,
                    0,
                    {},
                    1}),
    [](const testing::TestParamInfo<RequestCase>& param) { return std::string(param.param.name); });

// Vendor SetMode (0x07) with wIndex 3 reaches the model, which enters its bootloader at once. The
// GetId right after stalls without counting a transfer. Once the virtual clock moves 2500 ms, the
// same request is answered with byte 2 being '0'.
TEST(Ep0Responder, TheSwitchReachesTheModelAndLaterRequestsStallUntilItIsBack) {
    Function function(false);
    EXPECT_EQ(function.responder.Answer({0x40, 0x07, 0, 0, 3, 0, 0, 0}, {}).kind, Kind::Ack);
    EXPECT_EQ(function.model.Mode(), sim::FirmwareMode::Bootloader);
    EXPECT_EQ(function.responder.Answer({0xC0, 0x0A, 0, 0, 0, 0, 16, 0}, {}).kind, Kind::Stall);
    EXPECT_EQ(function.responder.Transfers(), 1u);
    function.clock.Advance(2500);
    const Ep0Answer answer = function.responder.Answer({0xC0, 0x0A, 0, 0, 0, 0, 16, 0}, {});
    ASSERT_EQ(answer.kind, Kind::Reply);
    EXPECT_EQ(answer.data[2], '0');
}

// A faulted request stalls; after a data stage it can only be reported.
TEST(Ep0Responder, FaultsStallOrAreReportedAfterTheDataStage) {
    // Each fault makes the first request of its command fail. GetId has no data stage, so its
    // stall is a plain one.
    sim::ControllerConfig config = vmtest::VendorController();
    config.faults.push_back({sim::FaultCommand::GetId, 1, 1, sim::FaultEffect::Fail});
    config.faults.push_back({sim::FaultCommand::WritePage, 1, 1, sim::FaultEffect::Fail});
    VirtualClock clock;
    sim::FirmwareModel model(config);
    vm::Ep0Responder responder(model, clock, {});

    const Ep0Answer getId = responder.Answer({0xC0, 0x0A, 0, 0, 0, 0, 16, 0}, {});
    EXPECT_EQ(getId.kind, Kind::Stall);
    EXPECT_FALSE(getId.refusedAfterData);

    const Bytes page(64, 0xAB);
    // WritePage carries 64 bytes out, so the fault is reported only after they were taken, and the
    // model programs nothing.
    const Ep0Answer write = responder.Answer({0x40, 0x03, 0x20, 0, 0, 0, 64, 0}, page);
    EXPECT_EQ(write.kind, Kind::Stall);
    EXPECT_TRUE(write.refusedAfterData);
    EXPECT_EQ(model.PagesProgrammed(), 0u);

    // The same write sent again is no longer faulted and programs the page.
    EXPECT_EQ(responder.Answer({0x40, 0x03, 0x20, 0, 0, 0, 64, 0}, page).kind, Kind::Ack);
    EXPECT_EQ(model.PagesProgrammed(), 1u);
}

}  // namespace
