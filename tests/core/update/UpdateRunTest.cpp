// The update run on its own, against simulated controllers: how many times a
// controller may fail to answer or stay busy before the run gives up, and
// which result the run ends with when several controllers end differently.

#include "controller/ZQ_HID_Controller.h"
#include "support/UpdateRunOnBus.h"
#include "update/UpdateTiming.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace update_test;
using sim::Fault;
using sim::FaultCommand;
using sim::FaultEffect;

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
