// The update run on its own, against simulated controllers: how many times a
// controller may fail to answer or stay busy before the run gives up, and
// which result the run ends with when several controllers end differently.

#include "base/Products.h"
#include "controller/ZQ_HID_Controller.h"
#include "host/MemoryStateStore.h"
#include "host/VirtualClock.h"
#include "sim/SimBus.h"
#include "support/SimBusOwner.h"
#include "update/UpdateReporter.h"
#include "update/UpdateRun.h"
#include "update/UpdateTiming.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using sim::ControllerConfig;
using sim::Fault;
using sim::FaultCommand;
using sim::FaultEffect;

constexpr std::uint16_t Product = 0x053F;
constexpr std::uint16_t OldVersion = 0x0105;
constexpr std::uint16_t NewVersion = 0x0106;
constexpr std::uint32_t PageSize = 1024;

class QuietReporter final : public UpdateReporter {
public:
    void SetStatus(int, std::string_view text) override { statuses.emplace_back(text); }
    BoxAnswer ShowBox(std::string_view, std::string_view, BoxType) override { return BoxAnswer::Yes; }
    void SetProgressRange(int, int) override {}
    void SetProgressPos(int) override {}
    void PumpMessages() override {}

    std::vector<std::string> statuses;
};

ControllerConfig Config(const char* name, std::vector<Fault> faults = {}, std::uint32_t busyPolls = 1) {
    ControllerConfig config;
    config.name = name;
    config.route = sim::Route::Hid;
    config.productId = Product;
    config.firmwareVersion = OldVersion;
    config.pageSize = PageSize;
    std::iota(config.block1.begin(), config.block1.end(), std::uint8_t{0x10});
    config.block5 = {1, 2, 3, 4};
    config.busyPolls = busyPolls;
    config.faults = std::move(faults);
    return config;
}

// A silent run of a two-page image over the given controllers.
class UpdateRunOnBus {
public:
    explicit UpdateRunOnBus(std::vector<ControllerConfig> controllers)
        : bus_(sim::BusSetup{false, 0, false, std::move(controllers)}, clock_),
          owner_(bus_, clock_),
          journal_(&store_, [](std::string_view) {}),
          run_(owner_, reporter_, journal_, RunAllocator{}) {
        image_.resize(2 * PageSize);
        std::iota(image_.begin(), image_.end(), std::uint8_t{1});
        payload_.data = image_.data();
        payload_.size = static_cast<std::uint32_t>(image_.size());
        payload_.sourceProductId = Product;
        payload_.targetProductId = Product;
        payload_.version = NewVersion;
        bus_.SetExpectedPayload([this] { return sim::ExpectedPayload{image_, Product, NewVersion}; });
    }

    ResultCode Run() {
        if (!run_.Search(Product, Product)) return run_.Result();
        run_.Cycle(payload_, UpdateOptions{.silent = true});
        run_.ReleaseDevices();
        bus_.Settle();
        return run_.Result();
    }

    sim::ControllerState State(std::size_t index) { return bus_.ControllerStates().at(index); }

private:
    VirtualClock clock_;
    sim::SimBus bus_;
    SimBusOwner owner_;
    MemoryStateStore store_;
    SettingsJournal journal_;
    QuietReporter reporter_;
    UpdateRun run_;
    std::vector<std::uint8_t> image_;
    PayloadImage payload_;
};

TEST(UpdateRunBudgets, AControllerIsRestartedForGetIdWhileTheCycleBudgetLasts) {
    constexpr auto Budget = static_cast<std::uint32_t>(UpdateTiming::CycleRetryBudget);
    struct Case {
        std::uint32_t silentAnswers;
        ResultCode result;
    } const cases[] = {
        {Budget, ResultCode::Success},
        {Budget + 1, ResultCode::GetIdFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.silentAnswers << " GetId answers missing");
        // Each answer that is missing is every transfer of one GetId.
        const std::uint32_t transfers = c.silentAnswers * ZQ_HID_Controller::GetIdAttempts;
        UpdateRunOnBus run({Config("A", {Fault{FaultCommand::GetId, 1, transfers, FaultEffect::Fail}})});
        EXPECT_EQ(run.Run(), c.result);
        EXPECT_EQ(run.State(0).imageInstalled, c.result == ResultCode::Success);
    }
}

TEST(UpdateRunBudgets, APageStaysBusyForAtMostTheBusyPollBudget) {
    constexpr auto Polls = static_cast<std::uint32_t>(UpdateTiming::BusyPolls);
    struct Case {
        std::uint32_t busyAnswers;
        ResultCode result;
    } const cases[] = {
        {Polls - 1, ResultCode::Success},
        {Polls, ResultCode::SetPageFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.busyAnswers << " busy answers per page");
        UpdateRunOnBus run({Config("A", {}, c.busyAnswers)});
        EXPECT_EQ(run.Run(), c.result);
        EXPECT_EQ(run.State(0).imageInstalled, c.result == ResultCode::Success);
    }
}

// The first controller that fails decides the run's result; a good one after
// it does not hide it, and a later failure does not replace it.
TEST(UpdateRunResult, TheFirstFailureWins) {
    const std::vector<Fault> failsWrite{{FaultCommand::WritePage, 1, 1, FaultEffect::Fail}};
    const std::vector<Fault> failsGetId{{FaultCommand::GetId, 1, 100, FaultEffect::Fail}};
    struct Case {
        const char* name;
        std::vector<Fault> first;
        std::vector<Fault> second;
        ResultCode result;
    } const cases[] = {
        {"both good", {}, {}, ResultCode::Success},
        {"first fails", failsWrite, {}, ResultCode::WritePageFailed},
        {"second fails", {}, failsWrite, ResultCode::WritePageFailed},
        {"both fail", failsWrite, failsGetId, ResultCode::WritePageFailed},
        {"both fail, the other way round", failsGetId, failsWrite, ResultCode::GetIdFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRunOnBus run({Config("A", c.first), Config("B", c.second)});
        EXPECT_EQ(run.Run(), c.result);
        // Whatever the first did, the second was still updated when it could be.
        EXPECT_EQ(run.State(1).imageInstalled, c.second.empty());
    }
}

}  // namespace
