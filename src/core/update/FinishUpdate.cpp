// Bringing the new firmware into service: leave the bootloader or commit in
// place, verify the version, and restore the controller's settings.

#include "base/Products.h"
#include "host/ZQ_Clock.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"
#include "text/MessageFormatter.h"
#include "text/StringTable.h"
#include "update/DeviceCommands.h"
#include "update/DeviceLookup.h"

#include <algorithm>

namespace {
constexpr int RediscoveryBudget = 6;
}  // namespace

void CZQ_UEFI_CapsuleDlg::FinishUpdate(std::int32_t index, bool through, std::uint16_t targetProductId) {
    if (through) {
        FinishThroughBootloader(index, targetProductId);
    } else {
        FinishInPlace(index);
    }
}

void CZQ_UEFI_CapsuleDlg::FinishThroughBootloader(std::int32_t /*index*/, std::uint16_t targetProductId) {
    // The controllers already running under the target product; the updated
    // one is the controller that appears beside them. Under "any product" its
    // own bootloader entry is listed too, and it may come back at that address.
    std::vector<std::string> alreadyThere = ScanAddresses(*device, targetProductId);
    if (const ZQ_Controller* inBootloader = writeDevice->CurrentController()) {
        std::erase(alreadyThere, AddressOf(*inBootloader));
    }

    commands::SetMode(*writeDevice, 5);
    writeDevice->CloseCurrent();

    int budget = RediscoveryBudget;
    std::int32_t found = -1;
    while (budget > 0 && found < 0) {
        --budget;
        WaitSeconds(3);
        device->Clear();
        if (device->Discover(targetProductId, AnyPath) > 0) found = FindSwitched(*device, alreadyThere, false);
    }
    if (found < 0) {
        // Not back under the target product: the update did not take.
        resultCode = device->TakeResult();
        if (resultCode == ResultCode::Success) resultCode = ResultCode::ControllerNotFound;
        return;
    }
    if (!WaitForController(*device, static_cast<std::uint16_t>(found))) {
        resultCode = device->TakeResult();
        return;
    }
    writeIndex_ = found;

    VerifyVersion(found);
    if (resultCode == ResultCode::Success) {
        if (carrySettings) {
            RestoreSettings(found, targetProductId, alreadyThere);
        } else {
            commands::SetMode(*device, 5);
            WaitSeconds(3);
        }
    }
    writeDevice->CloseCurrent();
}

void CZQ_UEFI_CapsuleDlg::FinishInPlace(std::int32_t index) {
    commands::SetMode(*device, 6);
    SetStatus(0, "");
    device->CloseCurrent();
    host_.clock.Sleep(1000);
    if (!WaitForController(*device, static_cast<std::uint16_t>(index))) {
        resultCode = ResultCode::ControllerAccess;
        if (!silent) WaitSeconds(5);
        return;
    }
    host_.clock.Sleep(2000);
    if (!commands::Commit(*device)) {
        // A Commit refused without a recorded code would otherwise pass as an update.
        ZQ_Controller* controller = device->CurrentController();
        if (controller && controller->lastResult == ResultCode::Success) resultCode = ResultCode::CommitFailed;
        return;
    }
    resultCode = device->TakeResult();
    host_.clock.Sleep(1000);
    VerifyVersion(index);
    if (!commands::SetMode(*device, 5)) {
        SetStatus(0, LoadStringId(StringId::ResetEepFailed));
        if (!silent) WaitSeconds(5);
    }
}

void CZQ_UEFI_CapsuleDlg::VerifyVersion(std::int32_t index) {
    if (commands::GetId(*device) == 0) {
        resultCode = ResultCode::GetIdFailed;
        return;
    }
    const std::uint16_t version = device->Controller(static_cast<std::uint32_t>(index))->firmwareVersion;
    const std::uint16_t payloadVersion = payload->version;
    if (payloadVersion == NoVersion || force || version == payloadVersion) {
        SetStatus(0, FormatMessageText(LoadStringId(StringId::UpdatedToRevision), {version}));
        if (!silent) WaitSeconds(5);
        return;
    }
    SetStatus(0, LoadStringId(StringId::UpdateFailed));
    if (!silent) WaitSeconds(5);
    resultCode = ResultCode::VersionMismatch;
}
