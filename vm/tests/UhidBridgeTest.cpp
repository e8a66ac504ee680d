/*
 * Tests UhidBridge, which stands between the kernel's UHID device and a FirmwareModel.
 * CreateRequest builds a UHID_CREATE2 event from the model's current product and version, the
 * report descriptor, and a physical path made from the controller's name. Answer turns GET_REPORT
 * and SET_REPORT events into reply events that carry the request id and an err of 0 or EIO. It
 * returns nothing for events that need no reply. Transfers counts the requests that reached the
 * model, which tells a request refused by the bridge from one refused by the model.
 */
#include "vm/guest/UhidBridge.h"

#include "ControllerWire.h"
#include "host/VirtualClock.h"
#include "vm/guest/HidReportDescriptor.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vmtest::Bytes;

// Builds a zeroed GET_REPORT event. The id is what the reply must echo, and the type defaults to a
// feature report.
uhid_event GetReportEvent(std::uint32_t id, std::uint8_t reportId, std::uint8_t type = UHID_FEATURE_REPORT) {
    uhid_event event{};
    event.type = UHID_GET_REPORT;
    event.u.get_report.id = id;
    event.u.get_report.rnum = reportId;
    event.u.get_report.rtype = type;
    return event;
}

uhid_event SetReportEvent(std::uint32_t id, const Bytes& report, std::uint8_t type = UHID_FEATURE_REPORT) {
    uhid_event event{};
    event.type = UHID_SET_REPORT;
    event.u.set_report.id = id;
    // The report number is taken from the report's first byte, its report ID, and is 0 for an
    // empty report.
    event.u.set_report.rnum = report.empty() ? 0 : report[0];
    event.u.set_report.rtype = type;
    event.u.set_report.size = static_cast<std::uint16_t>(report.size());
    // The caller's report must fit the event's data array.
    std::copy(report.begin(), report.end(), event.u.set_report.data);
    return event;
}

Bytes ReplyData(const uhid_event& reply) {
    const std::uint16_t size = reply.u.get_report_reply.size;
    // Only the first `size` bytes of the reply's data array are the report.
    return Bytes(reply.u.get_report_reply.data, reply.u.get_report_reply.data + size);
}

class UhidBridgeTest : public testing::Test {
protected:
    // Takes a config so fault tests can supply their own. Clock and model are declared before the
    // bridge, so they exist when it is built.
    explicit UhidBridgeTest(sim::ControllerConfig config = vmtest::HidController())
        : model_(std::move(config)), bridge_(model_, clock_, vm::ControllerReportDescriptor(true)) {}

    VirtualClock clock_;
    sim::FirmwareModel model_;
    vm::UhidBridge bridge_;
};

TEST_F(UhidBridgeTest, CreatesAUsbHidDeviceWithTheControllersIdentityAndDescriptor) {
    // Longer than the create2 name field, to check truncation.
    const std::string longName(300, 'n');
    const uhid_event create = bridge_.CreateRequest(longName);
    EXPECT_EQ(create.type, UHID_CREATE2);
    const uhid_create2_req request = create.u.create2;
    EXPECT_EQ(request.bus, BUS_USB);
    EXPECT_EQ(request.vendor, ControllerVendorId);
    EXPECT_EQ(request.product, 0x053Fu);
    EXPECT_EQ(request.version, 0x0105u);
    const Bytes descriptor = vm::ControllerReportDescriptor(true);
    ASSERT_EQ(request.rd_size, descriptor.size());
    EXPECT_EQ(Bytes(request.rd_data, request.rd_data + request.rd_size), descriptor);
    // The name is cut to fit, always terminated.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(request.name)), sizeof request.name - 1);
    // The physical path names the controller, not the device name given.
    EXPECT_STREQ(reinterpret_cast<const char*>(request.phys), "uhid-test");
    EXPECT_EQ(vm::UhidBridge::DestroyRequest().type, UHID_DESTROY);
}

std::string PhysOf(const uhid_event& create) {
    const auto* phys = reinterpret_cast<const char*>(create.u.create2.phys);
    // strnlen is bounded by the field, so an unterminated phys cannot read past it.
    return std::string(phys, strnlen(phys, sizeof create.u.create2.phys));
}

// Through a bootloader round trip the product changes and the physical path
// (the program's key to the controller's place) does not.
TEST_F(UhidBridgeTest, CreatesTheBootloaderUnderItsOwnProductAtTheSamePlace) {
    const uhid_event running = bridge_.CreateRequest("c");
    // Mode 3, then 2500 ms and back on the bus, so the same bridge now sees the bootloader.
    ASSERT_TRUE(model_.SetFeature(vmtest::SetModeReport(3)));
    clock_.Advance(2500);
    ASSERT_TRUE(model_.OnBus(clock_.NowMs()));
    const uhid_event bootloader = bridge_.CreateRequest("c");
    EXPECT_EQ(running.u.create2.product, 0x053Fu);
    EXPECT_EQ(bootloader.u.create2.product, 0x0502u);
    EXPECT_EQ(PhysOf(bootloader), PhysOf(running));
    EXPECT_EQ(PhysOf(bootloader), "uhid-test");
}

TEST(UhidPhys, OnePlacePerControllerName) {
    VirtualClock clock;
    std::vector<std::string> seen;
    // An empty name still yields "uhid-", which is distinct from the others.
    for (const std::string name : {"typical", "typical2", "fault", ""}) {
        sim::ControllerConfig config = vmtest::HidController();
        config.name = name;
        sim::FirmwareModel model(config);
        const vm::UhidBridge bridge(model, clock, vm::ControllerReportDescriptor(true));
        const std::string phys = PhysOf(bridge.CreateRequest("same device name"));
        EXPECT_EQ(phys, "uhid-" + name);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), phys), 0) << phys;
        seen.push_back(phys);
    }
}

TEST(UhidPhys, ALongNameIsCutToFitAndTerminated) {
    const std::string name(300, 'n');
    const std::string phys = vm::UhidBridge::PhysOf(name);
    // One byte of the field is kept for the terminator. The cut keeps the "uhid-" prefix and the
    // start of the name.
    EXPECT_EQ(phys.size(), sizeof(uhid_create2_req::phys) - 1);
    EXPECT_EQ(phys, ("uhid-" + name).substr(0, phys.size()));

    VirtualClock clock;
    sim::ControllerConfig config = vmtest::HidController();
    config.name = name;
    sim::FirmwareModel model(config);
    const vm::UhidBridge bridge(model, clock, vm::ControllerReportDescriptor(true));
    // The bridge must produce the same cut path as the static PhysOf.
    EXPECT_EQ(PhysOf(bridge.CreateRequest("c")), phys);
}

struct GetCase {
    const char* name;
    std::uint8_t reportId;
    std::uint8_t type;
    int err;
    std::size_t size;                                         // reply size when err is 0
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // (index, value) the reply must hold
};
void PrintTo(const GetCase& c, std::ostream* os) { *os << c.name; }

class UhidGetReport : public UhidBridgeTest, public testing::WithParamInterface<GetCase> {};

TEST_P(UhidGetReport, AnswersFromTheModel) {
    const GetCase& c = GetParam();
    // Request id 77 must come back unchanged in the reply.
    const std::optional<uhid_event> reply = bridge_.Answer(GetReportEvent(77, c.reportId, c.type));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->type, UHID_GET_REPORT_REPLY);
    EXPECT_EQ(reply->u.get_report_reply.id, 77u);
    EXPECT_EQ(reply->u.get_report_reply.err, c.err);
    if (c.err != 0) return;
    const Bytes data = ReplyData(*reply);
    ASSERT_EQ(data.size(), c.size);
    for (const auto& [index, value] : c.bytes) EXPECT_EQ(data[index], value) << "byte " << index;
}

// Each of these gives EIO: reading report 5 with no request before it, reading the undeclared
// report 9, and asking for an input report.
INSTANTIATE_TEST_SUITE_P(
    Reports, UhidGetReport,
    testing::Values(
        // Report ID first; version big-endian at 3-4; page size / 256 at 21.
        GetCase{"Identity", 4, UHID_FEATURE_REPORT, 0, 24, {{0, 4}, {2, '1'}, {3, 0x01}, {4, 0x05}, {21, 4}}},
        GetCase{"StatusIdle", 6, UHID_FEATURE_REPORT, 0, 8, {{0, 6}, {2, 2}}},
        GetCase{"BlockReplyWithoutRequest", 5, UHID_FEATURE_REPORT, EIO, 0, {}},
        GetCase{"ReportTheControllerLacks", 9, UHID_FEATURE_REPORT, EIO, 0, {}},
        GetCase{"InputReportType", 4, UHID_INPUT_REPORT, EIO, 0, {}}),
    [](const testing::TestParamInfo<GetCase>& param) { return std::string(param.param.name); });

TEST_F(UhidBridgeTest, PassesFeatureReportsToTheModel) {
    // A page report sent as a feature report reaches the model, programs one page and counts one
    // transfer.
    const std::optional<uhid_event> reply = bridge_.Answer(SetReportEvent(5, vmtest::SetPageReport(0)));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(reply->u.set_report_reply.id, 5u);
    EXPECT_EQ(reply->u.set_report_reply.err, 0);
    EXPECT_EQ(model_.PagesProgrammed(), 1u);
    EXPECT_EQ(bridge_.Transfers(), 1u);
}

TEST_F(UhidBridgeTest, RefusesWhatTheControllerDoesNotTake) {
    const struct {
        const char* name;
        uhid_event event;
        std::uint64_t transfers;
    } cases[] = {
        {"output report", SetReportEvent(1, vmtest::SetPageReport(0), UHID_OUTPUT_REPORT), 0},
        {"unknown report ID", SetReportEvent(2, {9, 1, 2, 3}), 0},
        {"empty report", SetReportEvent(3, {}), 0},
        {"unknown command", SetReportEvent(4, vmtest::CommandReport(0x55)), 1},
    };
    // The cases share one bridge, so transfers accumulate. The first three are refused before
    // reaching the model, while the unknown command 0x55 reaches it, is counted, and is refused
    // there.
    for (const auto& c : cases) {
        const std::optional<uhid_event> reply = bridge_.Answer(c.event);
        ASSERT_TRUE(reply.has_value()) << c.name;
        EXPECT_EQ(reply->u.set_report_reply.err, EIO) << c.name;
        EXPECT_EQ(bridge_.Transfers(), c.transfers) << c.name;
    }
    EXPECT_EQ(model_.PagesProgrammed(), 0u);
}

class UhidBridgeFaultTest : public UhidBridgeTest {
protected:
    static sim::ControllerConfig Faulty() {
        sim::ControllerConfig config = vmtest::HidController();
        // The first SetPage fails.
        config.faults.push_back({sim::FaultCommand::SetPage, 1, 1, sim::FaultEffect::Fail});
        return config;
    }
    UhidBridgeFaultTest() : UhidBridgeTest(Faulty()) {}
};

TEST_F(UhidBridgeFaultTest, AFaultedTransferFailsWithEio) {
    // The retry succeeds, and only it programs a page.
    EXPECT_EQ(bridge_.Answer(SetReportEvent(1, vmtest::SetPageReport(0)))->u.set_report_reply.err, EIO);
    EXPECT_EQ(bridge_.Answer(SetReportEvent(2, vmtest::SetPageReport(0)))->u.set_report_reply.err, 0);
    EXPECT_EQ(model_.PagesProgrammed(), 1u);
}

TEST_F(UhidBridgeTest, RequestsFailWhileTheControllerIsOffTheBus) {
    // After the mode switch, GetReport fails with EIO and counts no transfer until 2500 ms pass
    // and the bootloader is back.
    ASSERT_EQ(bridge_.Answer(SetReportEvent(1, vmtest::SetModeReport(3)))->u.set_report_reply.err, 0);
    EXPECT_EQ(bridge_.Answer(GetReportEvent(2, 4))->u.get_report_reply.err, EIO);
    EXPECT_EQ(bridge_.Transfers(), 1u);
    clock_.Advance(2500);
    const std::optional<uhid_event> reply = bridge_.Answer(GetReportEvent(3, 4));
    EXPECT_EQ(reply->u.get_report_reply.err, 0);
    EXPECT_EQ(ReplyData(*reply)[2], '0');  // the bootloader answers
}

TEST_F(UhidBridgeTest, EventsWithoutRequestGetNoReply) {
    // Start, stop, open, close and output events get no reply and reach nothing.
    for (const std::uint32_t type : {UHID_START, UHID_STOP, UHID_OPEN, UHID_CLOSE, UHID_OUTPUT}) {
        uhid_event event{};
        event.type = type;
        EXPECT_FALSE(bridge_.Answer(event).has_value()) << type;
    }
    EXPECT_EQ(bridge_.Transfers(), 0u);
}

}  // namespace
