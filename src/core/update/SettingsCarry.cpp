// Carrying a controller's settings over an update: blocks 1 and 5 are saved,
// and journalled on disk, before anything is written to the controller, and
// written back into the new firmware. The journal entry goes only once the
// blocks read back as written, so a run that fails anywhere in between leaves
// them for the next run to restore.

#include "base/Products.h"
#include "update/UpdateRun.h"
#include "update/DeviceCommands.h"
#include "update/DeviceLookup.h"
#include "update/UpdateTiming.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>

using namespace UpdateTiming;

namespace {

// The bytes of block 1 that are the user's; the rest belongs to the firmware.
constexpr std::size_t OwnHeadEnd = 10;
constexpr std::size_t OwnTailBegin = 21;
constexpr std::size_t OwnTailEnd = 25;

// One block transfer, tried again after a pause when it fails. A failure that
// a later attempt made good leaves no code behind in the controller.
template <typename Transfer>
bool Retried(ZQ_Device& onDevice, const std::function<void()>& pause, Transfer transfer) {
    ZQ_Controller* controller = onDevice.CurrentController();
    if (!controller) return false;
    const ResultCode before = controller->lastResult;
    for (int attempt = 0; attempt < BlockAttempts; ++attempt) {
        if (attempt > 0) pause();
        if (transfer(*controller)) {
            controller->lastResult = before;
            return true;
        }
    }
    return false;
}

// Block `block` read into, or written from, all of `bytes`, tried as above.
bool ReadBlockRetried(ZQ_Device& onDevice, const std::function<void()>& pause, std::uint8_t block,
                      std::span<std::uint8_t> bytes) {
    return Retried(onDevice, pause, [&](ZQ_Controller& c) {
        return c.ReadBlock(block, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    });
}

bool WriteBlockRetried(ZQ_Device& onDevice, const std::function<void()>& pause, std::uint8_t block,
                       std::span<const std::uint8_t> bytes) {
    return Retried(onDevice, pause, [&](ZQ_Controller& c) {
        return c.WriteBlock(block, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    });
}

ResultCode FailureOf(ZQ_Device& onDevice, ResultCode fallback) {
    const ResultCode code = onDevice.TakeResult();
    return code == ResultCode::Success ? fallback : code;
}

}  // namespace

bool UpdateRun::JournalHolds(const ZQ_Controller& controller) {
    return journal_.Find(PortPathOf(controller)).has_value();
}

bool UpdateRun::SaveSettings(std::int32_t index) {
    device_->SelectController(static_cast<std::uint16_t>(index));
    const ZQ_Controller* controller = device_->CurrentController();
    switchedPort_ = controller ? PortPathOf(*controller) : std::string();
    if (!options_.carrySettings) return true;

    if (const std::optional<SettingsEntry> entry = journal_.Find(switchedPort_)) {
        // An earlier run saved them and did not get to write them back: they
        // are the user's, not what the controller holds now.
        savedBlock1_ = entry->block1;
        savedBlock5_ = entry->block5;
        return true;
    }

    const auto pause = [this] { WaitSeconds(BlockRetrySeconds); };
    const bool read =
        ReadBlockRetried(*device_, pause, 1, savedBlock1_) && ReadBlockRetried(*device_, pause, 5, savedBlock5_);
    if (!read || !controller) {
        // Nothing has been written yet: better no update than settings lost.
        result_ = FailureOf(*device_, ResultCode::ReadBlockFailed);
        return false;
    }
    // Without a port path the blocks are carried in memory only.
    journal_.Put({switchedPort_, controller->productId, controller->firmwareVersion, savedBlock1_, savedBlock5_});
    return true;
}

bool UpdateRun::RestoreSettings(std::int32_t index, std::uint16_t productId, const std::vector<std::string>& before) {
    const auto pause = [this] { WaitSeconds(BlockRetrySeconds); };
    device_->SelectController(static_cast<std::uint16_t>(index));

    std::array<std::uint8_t, SettingsBlock1Size> block1{};
    if (!ReadBlockRetried(*device_, pause, 1, block1)) {
        result_ = FailureOf(*device_, ResultCode::ReadBlockFailed);
        return false;
    }
    std::copy(savedBlock1_.begin(), savedBlock1_.begin() + OwnHeadEnd, block1.begin());
    std::copy(savedBlock1_.begin() + OwnTailBegin, savedBlock1_.begin() + OwnTailEnd, block1.begin() + OwnTailBegin);
    const bool written =
        WriteBlockRetried(*device_, pause, 1, block1) && WriteBlockRetried(*device_, pause, 5, savedBlock5_);
    if (!written) {
        result_ = FailureOf(*device_, ResultCode::WriteBlockFailed);
        return false;
    }

    // The controller restarts with its settings, and leaves the bus once more.
    WaitSeconds(BeforeSettingsRestartSeconds);
    commands::SetMode(*device_, ControllerMode::Start);
    listReplaced_ = true;
    int budget = RediscoveryAttempts;
    const std::int32_t again = FindAgain(productId, before, budget);
    if (again < 0) {
        result_ = ResultCode::ControllerAccess;
        return false;
    }
    writeIndex_ = again;

    // Only what reads back as written counts as restored.
    std::array<std::uint8_t, SettingsBlock1Size> check1{};
    std::array<std::uint8_t, SettingsBlock5Size> check5{};
    const bool readBack = ReadBlockRetried(*device_, pause, 1, check1) && ReadBlockRetried(*device_, pause, 5, check5);
    const bool same =
        readBack && check5 == savedBlock5_ && std::equal(block1.begin(), block1.begin() + OwnHeadEnd, check1.begin()) &&
        std::equal(block1.begin() + OwnTailBegin, block1.begin() + OwnTailEnd, check1.begin() + OwnTailBegin);
    if (!same) {
        result_ = readBack ? ResultCode::WriteBlockFailed : FailureOf(*device_, ResultCode::ReadBlockFailed);
        return false;
    }
    if (!switchedPort_.empty()) journal_.Remove(switchedPort_);
    device_->TakeResult();
    result_ = ResultCode::Success;
    Current().settingsRestored = true;
    return true;
}

void UpdateRun::RestoreOnly(std::int32_t index, std::uint16_t productId) {
    const ZQ_Controller* controller = device_->Controller(static_cast<std::uint32_t>(index));
    if (!controller) return;
    const std::optional<SettingsEntry> entry = journal_.Find(PortPathOf(*controller));
    if (!entry) return;
    switchedPort_ = entry->port;
    savedBlock1_ = entry->block1;
    savedBlock5_ = entry->block5;
    RestoreSettings(index, productId, {});
}
