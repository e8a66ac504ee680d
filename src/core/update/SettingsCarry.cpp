// Carrying a controller's settings over an update: blocks 1 and 5 are saved,
// and journalled on disk, before anything is written to the controller, and
// written back into the new firmware. The journal entry goes only once the
// blocks read back as written, so a run that fails anywhere in between leaves
// them for the next run to restore.

#include "ui/CZQ_UEFI_CapsuleDlg.h"
#include "update/DeviceCommands.h"
#include "update/DeviceLookup.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>

namespace {

constexpr int BlockAttempts = 3;
constexpr int RestartSearchAttempts = 6;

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

bool CZQ_UEFI_CapsuleDlg::JournalHolds(const ZQ_Controller& controller) {
    return journal_.Find(PortPathOf(controller)).has_value();
}

bool CZQ_UEFI_CapsuleDlg::SaveSettings(std::int32_t index) {
    device->SelectController(static_cast<std::uint16_t>(index));
    const ZQ_Controller* controller = device->CurrentController();
    switchedPort_ = controller ? PortPathOf(*controller) : std::string();
    if (!carrySettings) return true;

    if (const std::optional<SettingsEntry> entry = journal_.Find(switchedPort_)) {
        // An earlier run saved them and did not get to write them back: they
        // are the user's, not what the controller holds now.
        savedBlock1 = entry->block1;
        savedBlock5 = entry->block5;
        return true;
    }

    const auto pause = [this] { WaitSeconds(1); };
    const bool read =
        ReadBlockRetried(*device, pause, 1, savedBlock1) && ReadBlockRetried(*device, pause, 5, savedBlock5);
    if (!read || !controller) {
        // Nothing has been written yet: better no update than settings lost.
        resultCode = FailureOf(*device, ResultCode::ReadBlockFailed);
        return false;
    }
    // Without a port path the blocks are carried in memory only.
    journal_.Put({switchedPort_, controller->productId, controller->firmwareVersion, savedBlock1, savedBlock5});
    return true;
}

bool CZQ_UEFI_CapsuleDlg::RestoreSettings(std::int32_t index, std::uint16_t productId,
                                          const std::vector<std::string>& before) {
    const auto pause = [this] { WaitSeconds(1); };
    device->SelectController(static_cast<std::uint16_t>(index));

    std::array<std::uint8_t, Block1Size> block1{};
    if (!ReadBlockRetried(*device, pause, 1, block1)) {
        resultCode = FailureOf(*device, ResultCode::ReadBlockFailed);
        return false;
    }
    std::copy(savedBlock1.begin(), savedBlock1.begin() + OwnHeadEnd, block1.begin());
    std::copy(savedBlock1.begin() + OwnTailBegin, savedBlock1.begin() + OwnTailEnd, block1.begin() + OwnTailBegin);
    const bool written =
        WriteBlockRetried(*device, pause, 1, block1) && WriteBlockRetried(*device, pause, 5, savedBlock5);
    if (!written) {
        resultCode = FailureOf(*device, ResultCode::WriteBlockFailed);
        return false;
    }

    // The controller restarts with its settings, and leaves the bus once more.
    WaitSeconds(3);
    commands::SetMode(*device, 5);
    listReplaced_ = true;
    int budget = RestartSearchAttempts;
    const std::int32_t again = FindAgain(productId, before, budget);
    if (again < 0) {
        resultCode = ResultCode::ControllerAccess;
        return false;
    }
    writeIndex_ = again;

    // Only what reads back as written counts as restored.
    std::array<std::uint8_t, Block1Size> check1{};
    std::array<std::uint8_t, Block5Size> check5{};
    const bool readBack =
        ReadBlockRetried(*device, pause, 1, check1) && ReadBlockRetried(*device, pause, 5, check5);
    const bool same = readBack && check5 == savedBlock5 &&
                      std::equal(block1.begin(), block1.begin() + OwnHeadEnd, check1.begin()) &&
                      std::equal(block1.begin() + OwnTailBegin, block1.begin() + OwnTailEnd,
                                 check1.begin() + OwnTailBegin);
    if (!same) {
        resultCode = readBack ? ResultCode::WriteBlockFailed : FailureOf(*device, ResultCode::ReadBlockFailed);
        return false;
    }
    if (!switchedPort_.empty()) journal_.Remove(switchedPort_);
    device->TakeResult();
    resultCode = ResultCode::Success;
    return true;
}

void CZQ_UEFI_CapsuleDlg::RestoreOnly(std::int32_t index, std::uint16_t productId) {
    const ZQ_Controller* controller = device->Controller(static_cast<std::uint32_t>(index));
    if (!controller) return;
    const std::optional<SettingsEntry> entry = journal_.Find(PortPathOf(*controller));
    if (!entry) return;
    switchedPort_ = entry->port;
    savedBlock1 = entry->block1;
    savedBlock5 = entry->block5;
    RestoreSettings(index, productId, {});
}
