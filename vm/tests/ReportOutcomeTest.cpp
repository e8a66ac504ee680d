/*
 * Tests ReadReportOutcome, which reads one controller's outcome out of the simulator's JSON
 * report, against the summary the guest makes of its own model. The first test drives a SimBus
 * controller through two states and renders a report for each. OutcomeLine of what was read must
 * equal the exit status followed by SummaryLine of the model's snapshot. The second test feeds
 * reports that each lack one part and checks the error.
 */
#include "vm/host/ReportOutcome.h"

#include "ControllerWire.h"
#include "host/VirtualClock.h"
#include "sim/Report.h"
#include "sim/SimBus.h"

#include <gtest/gtest.h>

namespace {

// The host reads the simulator's report, the guest summarises its own model:
// for the same controller state both must give the same line, or a guest run
// could never match (or always match) its simulated twin.
TEST(ReportOutcome, ReadsTheSimulatorsReportAsTheGuestSummarisesTheModel) {
    sim::ControllerConfig config = vmtest::HidController();
    // Non-default settings bytes, so both lines must carry the real values rather than defaults.
    config.block1[0] = 0xA5;
    config.block5 = {1, 2, 3, 0xFE};
    VirtualClock clock;
    sim::BusSetup setup;
    setup.controllers.push_back(config);
    sim::SimBus bus(setup, clock);
    sim::FirmwareModel& model = bus.Model(0);

    // Steps run in order on the same bus, each change applied on top of the last. Exit status 1003
    // must appear as 235, its low eight bits (1003 - 3 x 256).
    const struct {
        const char* name;
        int exitStatus;
        std::string shellStatus;
        std::function<void()> change;
    } steps[] = {
        {"as configured", 0, "0", [] {}},
        {"in its bootloader with a page programmed", 1003, "235",
         [&] {
             ASSERT_TRUE(model.SetFeature(vmtest::SetModeReport(3)));
             clock.Advance(config.reenumerateMs);
             ASSERT_TRUE(model.OnBus(clock.NowMs()));
             // A page report in the bootloader programs page 0, which gives pages=1.
             ASSERT_TRUE(model.SetFeature(vmtest::SetPageReport(0)));
         }},
    };
    for (const auto& step : steps) {
        step.change();
        const std::string report =
            sim::RenderReport({step.exitStatus, 0, clock.NowMs()}, {}, bus.ControllerStates(), nullptr);
        std::string error;
        const std::optional<vm::ReportOutcome> outcome = vm::ReadReportOutcome(report, 0, error);
        ASSERT_TRUE(outcome.has_value()) << step.name << ": " << error;
        EXPECT_EQ(vm::OutcomeLine(*outcome), "exit=" + step.shellStatus + " " + vm::SummaryLine(vm::SnapshotOf(model)))
            << step.name;
    }
    // block1 prints as 26 bytes: a5 followed by 50 zero digits.
    EXPECT_EQ(vm::SummaryLine(vm::SnapshotOf(model)), "mode=bootloader product=0x0502 version=0x0105 block1=a5" +
                                                          std::string(50, '0') + " block5=010203fe image=no pages=1");
}

TEST(ReportOutcome, RejectsWhatIsNotACompleteReport) {
    const std::string controller =
        R"({"name":"A","mode":"running","productId":"0x053F","firmwareVersion":"0x0105","block1":"00",)"
        R"("block5":"00","imageInstalled":false,"pagesProgrammed":0})";
    const struct {
        const char* name;
        std::string text;
        std::size_t index;
        const char* error;
    } cases[] = {
        {"not JSON", "exitStatus=0", 0, "not a JSON report"},
        {"no exit status", R"({"controllers":[)" + controller + "]}", 0, "exitStatus missing"},
        {"no such controller", R"({"exitStatus":0,"controllers":[)" + controller + "]}", 1, "no controller 1"},
        {"unknown mode", R"({"exitStatus":0,"controllers":[{"mode":"asleep"}]})", 0, "incomplete"},
        {"version not hex",
         R"({"exitStatus":0,"controllers":[)" + std::string(controller).replace(controller.find("0x0105"), 6, "0105") +
             "]}",
         0, "incomplete"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(vm::ReadReportOutcome(c.text, c.index, error).has_value()) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    // The base controller with an exit status is accepted, so each refused case fails only for its
    // one difference.
    std::string error;
    EXPECT_TRUE(vm::ReadReportOutcome(R"({"exitStatus":0,"controllers":[)" + controller + "]}", 0, error));
}

}  // namespace
