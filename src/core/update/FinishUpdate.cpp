// Bringing the new firmware into service: leave the bootloader or commit in
// place, verify the version, and restore the controller's settings.

#include "base/Products.h"
#include "host/ZQ_Clock.h"
#include "update/UpdateRun.h"
#include "text/MessageFormatter.h"
#include "text/StringTable.h"
#include "update/DeviceCommands.h"
#include "update/DeviceLookup.h"
#include "update/UpdateReporter.h"
#include "update/UpdateTiming.h"

#include <algorithm>

using namespace UpdateTiming;

void UpdateRun::FinishUpdate(std::int32_t index, bool through, std::uint16_t targetProductId) {
    if (through) {
        FinishThroughBootloader(targetProductId);
    } else {
        FinishInPlace(index);
    }
}

void UpdateRun::FinishThroughBootloader(std::uint16_t targetProductId) {
    // Where the port path names the controller, that finds it again. Without
    // it: the controllers already running under the target product; the
    // updated one is the controller that appears beside them. Under "any
    // product" its own bootloader entry is listed too, and it may come back at
    // that address.
    std::vector<std::string> alreadyThere;
    if (switchedPort_.empty()) {
        alreadyThere = ScanAddresses(*device_, targetProductId);
        if (const ZQ_Controller* inBootloader = writeDevice_->CurrentController()) {
            std::erase(alreadyThere, AddressOf(*inBootloader));
        }
    }

    commands::SetMode(*writeDevice_, ControllerMode::Start);
    writeDevice_->CloseCurrent();

    int budget = RediscoveryAttempts;
    std::int32_t found = -1;
    while (budget > 0 && found < 0) {
        --budget;
        WaitSeconds(RescanSeconds);
        device_->Clear();
        if (device_->Discover(targetProductId, AnyPath) > 0) found = FindSwitched(*device_, alreadyThere, false);
    }
    if (found < 0) {
        // Not back under the target product: the update did not take.
        result_ = device_->TakeResult();
        if (result_ == ResultCode::Success) result_ = ResultCode::ControllerNotFound;
        return;
    }
    if (!WaitForController(*device_, static_cast<std::uint16_t>(found))) {
        result_ = device_->TakeResult();
        return;
    }
    writeIndex_ = found;

    VerifyVersion(found);
    if (result_ == ResultCode::Success) {
        if (options_.carrySettings) {
            RestoreSettings(found, targetProductId, alreadyThere);
        } else {
            commands::SetMode(*device_, ControllerMode::Start);
            WaitSeconds(AfterRestartSeconds);
        }
    }
    writeDevice_->CloseCurrent();
}

void UpdateRun::FinishInPlace(std::int32_t index) {
    commands::SetMode(*device_, ControllerMode::ReadyToCommit);
    reporter_.SetStatus(0, "");
    device_->CloseCurrent();
    clock_.Sleep(AfterReadyToCommitMs);
    if (!WaitForController(*device_, static_cast<std::uint16_t>(index))) {
        result_ = ResultCode::ControllerAccess;
        if (!options_.silent) WaitSeconds(MessageSeconds);
        return;
    }
    clock_.Sleep(BeforeCommitMs);
    if (!commands::Commit(*device_)) {
        // A Commit refused without a recorded code would otherwise pass as an update.
        ZQ_Controller* controller = device_->CurrentController();
        if (controller && controller->lastResult == ResultCode::Success) result_ = ResultCode::CommitFailed;
        return;
    }
    result_ = device_->TakeResult();
    clock_.Sleep(AfterCommitMs);
    VerifyVersion(index);
    if (!commands::SetMode(*device_, ControllerMode::Start)) {
        reporter_.SetStatus(0, LoadStringId(StringId::ResetEepFailed));
        if (!options_.silent) WaitSeconds(MessageSeconds);
    }
}

void UpdateRun::VerifyVersion(std::int32_t index) {
    if (commands::GetId(*device_) == 0) {
        result_ = ResultCode::GetIdFailed;
        return;
    }
    const ZQ_Controller& updated = *device_->Controller(static_cast<std::uint32_t>(index));
    const std::uint16_t version = updated.firmwareVersion;
    Current().productAfter = updated.productId;
    Current().versionAfter = version;
    const std::uint16_t payloadVersion = payload_->version;
    if (payloadVersion == NoVersion || options_.force || version == payloadVersion) {
        reporter_.SetStatus(0, FormatMessageText(LoadStringId(StringId::UpdatedToRevision), {version}));
        if (!options_.silent) WaitSeconds(MessageSeconds);
        return;
    }
    reporter_.SetStatus(0, LoadStringId(StringId::UpdateFailed));
    if (!options_.silent) WaitSeconds(MessageSeconds);
    result_ = ResultCode::VersionMismatch;
}
