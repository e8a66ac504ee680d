// The check: what an update would do with each controller, found by the same
// search and decided by the same rules as the update, with nothing written.

#include "support/UpdateRunOnBus.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace update_test;
using sim::FaultCommand;

// Commands that change a controller: none may reach it during a check.
constexpr FaultCommand WritingCommands[] = {FaultCommand::SetMode, FaultCommand::WritePage, FaultCommand::SetPage,
                                            FaultCommand::Commit, FaultCommand::WriteBlock};

// Checks that the first simulated controller received none of the writing commands and still has
// its configured version, mode and block1, with no pages programmed. The command name is streamed
// into each expectation, so a failure names the command.
void ExpectUntouched(UpdateRunOnBus& run, const ControllerConfig& config) {
    const sim::ControllerState state = run.State(0);
    for (const FaultCommand command : WritingCommands) {
        EXPECT_EQ(state.commandCounts[static_cast<std::size_t>(command)], 0u) << sim::FaultCommandName(command);
    }
    EXPECT_EQ(state.firmwareVersion, config.firmwareVersion);
    // inBootloader in the config means the controller must still be in Bootloader mode; otherwise
    // it must still be Running.
    EXPECT_EQ(state.mode, config.inBootloader ? sim::FirmwareMode::Bootloader : sim::FirmwareMode::Running);
    EXPECT_EQ(state.block1, config.block1);
    EXPECT_EQ(state.pagesProgrammed, 0u);
}

// One check scenario. The table's designated initialisers set only what differs, so the defaults
// mean a bus without the driver, a two-page image, a payload for the controller's own product, no
// flags, default options and a Success result.
struct CheckCase {
    const char* name;
    ControllerConfig controller;
    bool driver = false;
    std::uint32_t pages = 2;
    std::uint16_t source = 0;  // payload's source product; 0: the controller's
    std::uint32_t payloadFlags = 0;
    UpdateOptions options{};
    UpdatePlan plan;
    ResultCode result = ResultCode::Success;
};

// Copies the base config, applies the change to the copy and returns it, so each variant differs
// from hid in a single field.
ControllerConfig With(ControllerConfig config, void (*change)(ControllerConfig&)) {
    change(config);
    return config;
}

// For a single controller, Check's return value and the record's result must agree with the case.
// The record must carry the expected plan, a non-empty reason and the version read before, and the
// controller must be left untouched.
TEST(UpdateCheck, SaysWhatTheUpdateWouldDoAndWritesNothing) {
    const ControllerConfig hid = Config("A");
    const ControllerConfig inPlace = With(hid, [](ControllerConfig& c) { c.productId = 0x0524; });
    const ControllerConfig current = With(hid, [](ControllerConfig& c) { c.firmwareVersion = NewVersion; });
    const ControllerConfig capable = With(hid, [](ControllerConfig& c) { c.capability = true; });
    const ControllerConfig waiting = With(hid, [](ControllerConfig& c) { c.inBootloader = true; });
    const ControllerConfig driverHid = With(hid, [](ControllerConfig& c) { c.route = sim::Route::DriverHid; });
    const ControllerConfig vendor = With(hid, [](ControllerConfig& c) { c.route = sim::Route::DriverVendor; });
    // The same current controller gets Ask in interactive mode but ThroughBootloader when silent
    // or forced. 257 pages are refused with RefuseTooLarge and SetPageFailed, while the default 2
    // pages pass.
    const CheckCase cases[] = {
        {.name = "older, not a product written in place", .controller = hid, .plan = UpdatePlan::ThroughBootloader},
        {.name = "older, a product written in place", .controller = inPlace, .plan = UpdatePlan::InPlace},
        {.name = "the payload asks for the bootloader",
         .controller = inPlace,
         .payloadFlags = RunFlag::UseBootloader,
         .plan = UpdatePlan::ThroughBootloader},
        {.name = "capable of an update in place", .controller = capable, .plan = UpdatePlan::InPlace},
        {.name = "current, interactive", .controller = current, .plan = UpdatePlan::Ask},
        {.name = "current, silent",
         .controller = current,
         .options = {.silent = true},
         .plan = UpdatePlan::ThroughBootloader},
        {.name = "current, forced",
         .controller = current,
         .options = {.force = true},
         .plan = UpdatePlan::ThroughBootloader},
        {.name = "in its bootloader, payload for any product",
         .controller = waiting,
         .source = AnyProductId,
         .plan = UpdatePlan::RefuseInBootloader,
         .result = ResultCode::InBootloader},
        {.name = "the other kind",
         .controller = hid,
         .source = AnyProductId,
         .options = {.kindCheck = true, .payloadKind = 0},  // ASIC; the controller is discrete
         .plan = UpdatePlan::RefuseKindMismatch,
         .result = ResultCode::KindMismatch},
        {.name = "more pages than Set Page can name",
         .controller = hid,
         .pages = 257,
         .plan = UpdatePlan::RefuseTooLarge,
         .result = ResultCode::SetPageFailed},
        {.name = "behind the driver, HID class",
         .controller = driverHid,
         .driver = true,
         .plan = UpdatePlan::ThroughBootloader},
        {.name = "behind the driver, vendor class",
         .controller = vendor,
         .driver = true,
         .plan = UpdatePlan::ThroughBootloader},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bus for each case, so the command counts start at zero for ExpectUntouched.
        UpdateRunOnBus run({c.controller}, c.driver, c.pages);
        run.Payload().targetProductId = c.controller.productId;
        // A source of 0 in the table means the controller's own product id; AnyProductId and any
        // other value go into the header as given.
        run.Payload().sourceProductId = c.source != 0 ? c.source : c.controller.productId;
        run.Payload().flags = c.payloadFlags;
        EXPECT_EQ(run.Check(c.options), c.result);
        ASSERT_EQ(run.Records().size(), 1u);
        const ControllerRecord& record = run.Records()[0];
        EXPECT_EQ(record.plan, c.plan);
        EXPECT_EQ(record.result, c.result);
        EXPECT_FALSE(record.reason.empty());
        EXPECT_EQ(record.before.firmwareVersion, c.controller.firmwareVersion);
        ExpectUntouched(run, c.controller);
    }
}

// The run record of a real cycle tells the same plan the check foretold.
TEST(UpdateCheck, TheCycleDoesWhatTheCheckSaid) {
    // Runs for the default Product and for 0x0524, the product the first test expects to be
    // written in place, so both plans are compared against a real cycle.
    for (const std::uint16_t product : {Product, std::uint16_t{0x0524}}) {
        ControllerConfig config = Config("A");
        config.productId = product;
        // The check and the update run on separate buses, so the check's reads cannot affect the
        // controller that is then updated.
        UpdateRunOnBus check({config});
        check.Payload().sourceProductId = check.Payload().targetProductId = product;
        // The check runs silent, because in interactive mode a current controller would get Ask;
        // its result is not asserted, and only its recorded plan is compared.
        check.Check(UpdateOptions{.silent = true});
        UpdateRunOnBus update({config});
        update.Payload().sourceProductId = update.Payload().targetProductId = product;
        ASSERT_EQ(update.Run(), ResultCode::Success);
        ASSERT_EQ(update.Records().size(), 1u);
        const ControllerRecord& done = update.Records()[0];
        EXPECT_EQ(done.plan, check.Records().at(0).plan);
        EXPECT_EQ(done.consent, Consent::Automatic);
        EXPECT_TRUE(done.written);
        EXPECT_EQ(done.versionAfter, NewVersion);
        EXPECT_EQ(done.productAfter, product);
        // Settings are carried over an update through the bootloader only.
        EXPECT_EQ(done.settingsRestored, done.plan == UpdatePlan::ThroughBootloader);
        // A non-zero duration shows that the record timed the cycle.
        EXPECT_GT(done.milliseconds, 0u);
    }
}

}  // namespace
