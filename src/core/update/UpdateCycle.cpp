// The update cycle: for each controller found, identify it, decide whether it
// takes the payload, download, finish, and report the outcome.

#include "base/Products.h"
#include "host/ZQ_Clock.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"
#include "text/MessageFormatter.h"
#include "text/StringTable.h"
#include "update/DeviceLookup.h"
#include "update/DeviceCommands.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::uint16_t, 4> InPlaceProducts{0x0524, 0x052A, 0x052F, 0x0531};
constexpr int BootloaderExitAttempts = 6;
constexpr int RecoveryAttempts = 15;

bool WrittenInPlaceUnlessAsked(const ZQ_Controller& controller) {
    return controller.capabilityFlag != 0 ||
           std::find(InPlaceProducts.begin(), InPlaceProducts.end(), controller.productId) != InPlaceProducts.end();
}

}  // namespace

void CZQ_UEFI_CapsuleDlg::UpdateCycle() {
    host_.window.SetProgressRange(0, 100);
    host_.window.SetProgressPos(0);
    resultCode = ResultCode::Success;
    std::int32_t retryBudget = 3;
    if (controllersFound <= 0 || !device) return;

    searchAddresses_ = AddressesOf(*device);
    listReplaced_ = false;

    std::int32_t position = 0;
    while (position < controllersFound) {
        const PassEnd end = RunPass(position, retryBudget);
        if (end.report) ErrorReport(position, end.untouched);
        if (end.stop) return;
        if (!end.again) ++position;
    }
}

// Once a controller has been taken through its bootloader, `device` holds the
// controllers found under the target product (or nothing, after a failed
// entry), so a later position is looked up again by the address it had when
// the search listed it.
std::int32_t CZQ_UEFI_CapsuleDlg::LocatePosition(std::int32_t position) {
    if (!listReplaced_) return position;
    if (writeDevice != device.get()) {
        bootloaderDevice.reset();
        writeDevice = device.get();
    }
    if (static_cast<std::size_t>(position) >= searchAddresses_.size()) return position;
    const std::string& address = searchAddresses_[static_cast<std::size_t>(position)];
    std::int32_t index = FindAddress(*device, address);
    if (index >= 0) return index;
    device->Clear();
    device->Discover(static_cast<std::int32_t>(searchProductId), AnyPath);
    // Not there any more: the entry at this position now is another controller.
    return FindAddress(*device, address);
}

CZQ_UEFI_CapsuleDlg::PassEnd CZQ_UEFI_CapsuleDlg::RunPass(std::int32_t position, std::int32_t& retryBudget) {
    const std::int32_t index = LocatePosition(position);
    writeIndex_ = index;
    switchedPort_.clear();

    // Open.
    if (index < 0) {
        if (resultCode == ResultCode::Success) resultCode = ResultCode::ControllerAccess;
        return {.report = true, .untouched = true};
    }
    if (!writeDevice->SelectController(static_cast<std::uint16_t>(index))) {
        if (resultCode == ResultCode::Success) resultCode = writeDevice->TakeResult();
        return {.report = true};
    }

    // Identify; a controller that does not answer is restarted and asked again
    // while the cycle's budget lasts.
    const std::uint32_t pageSize = commands::GetId(*writeDevice);
    if (pageSize == 0) {
        const std::int32_t old = retryBudget--;
        if (old <= 0) {
            resultCode = ResultCode::GetIdFailed;
            return {.report = true};
        }
        resultCode = ResultCode::Success;
        commands::SetMode(*writeDevice, 5);
        device->CloseCurrent();
        WaitSeconds(5);
        // Only what the controller records from here on counts for its update.
        if (ZQ_Controller* retried = writeDevice->Controller(static_cast<std::uint32_t>(index))) {
            retried->lastResult = ResultCode::Success;
        }
        return {.again = true};
    }
    const ZQ_Controller& record = *device->Controller(static_cast<std::uint32_t>(index));
    const std::uint16_t version = writeDevice->Controller(static_cast<std::uint32_t>(index))->firmwareVersion;
    const std::uint16_t payloadVersion = payload->version;

    // Found only under the bootloader's product, yet not in its bootloader.
    if (bootloaderFallback && !RunsBootloader(record) && searchProductId != payload->targetProductId) {
        writeDevice->CloseCurrent();
        resultCode = ResultCode::ControllerNotFound;
        SetStatus(0, LoadStringId(StringId::ControllerNotFound));
        WaitSeconds(5);
        return {.stop = true};
    }

    // Bootloader check: one attempt per cycle to bring the controller out. A
    // controller whose update a run began and did not finish (the journal
    // holds its settings) is updated again instead.
    const bool anySource = payload->sourceProductId == AnyProductId || payload->sourceProductId == BootloaderProductId;
    if (!force && anySource && RunsBootloader(record) && !JournalHolds(record)) {
        const std::int32_t old = retryBudget--;
        bool repeat = false;
        if (old == 3) {
            resultCode = ResultCode::Success;
            commands::SetMode(*writeDevice, 5);
            device->CloseCurrent();
            for (int attempt = 0; attempt < BootloaderExitAttempts; ++attempt) {
                WaitSeconds(3);
                writeDevice->Clear();
                if (writeDevice->Discover(payload->sourceProductId, AnyPath) > 0) return {.again = true};
            }
            repeat = true;
        }
        resultCode = ResultCode::InBootloader;
        return Outcome(repeat);
    }

    // Discrete/ASIC kind.
    if (kindCheck && static_cast<std::uint32_t>(record.kindBit) != payloadKind) {
        resultCode = ResultCode::KindMismatch;
        return Outcome(false);
    }

    // Decision.
    bool decision = force || payload->sourceProductId != payload->targetProductId || bootloaderFallback;
    if (!decision) decision = version < payloadVersion || silent;
    if (!decision) {
        const std::string question = FormatMessageText(LoadStringId(StringId::ConfirmQuestion), {version, payloadVersion});
        decision = ShowBox(question, LoadStringId(StringId::ConfirmCaption), BoxType::YesNo) == BoxAnswer::Yes;
    }
    if (!decision) {
        // Not updated now, but an earlier run left its settings to restore.
        if (carrySettings && !RunsBootloader(record) && JournalHolds(record)) RestoreOnly(index, record.productId);
        return Outcome(false);
    }

    // Where the image goes: the bootloader, or in place for the listed products.
    // A controller already in its bootloader has no firmware to commit to.
    const bool switchToBootloader = RunsBootloader(record) || !WrittenInPlaceUnlessAsked(record) ||
                                    (payload->flags & RunFlag::UseBootloader) != 0;

    // Checked before anything is written: an image whose pages SetPage
    // cannot name would leave the controller with a broken one.
    const std::uint32_t pageLimit = writeDevice->Controller(static_cast<std::uint32_t>(index))->PageLimit();
    const std::uint64_t pages = (static_cast<std::uint64_t>(payload->size) + pageSize - 1) / pageSize;
    if (pageLimit != 0 && pages > pageLimit) {
        resultCode = ResultCode::SetPageFailed;
        return {.report = true, .untouched = true};
    }

    SetStatus(0, FormatMessageText(LoadStringId(StringId::Downloading), {static_cast<std::uint32_t>(position + 1)}));

    if (switchToBootloader) {
        if (!SaveSettings(index)) return {.report = true, .untouched = true};
        if (!EnterBootloader(index)) return {};
    }

    Download(writeIndex_, pageSize, switchToBootloader);
    return Outcome(false);
}

CZQ_UEFI_CapsuleDlg::PassEnd CZQ_UEFI_CapsuleDlg::Outcome(bool repeat) {
    if (resultCode == ResultCode::InBootloader) {
        ShowBox(StringId::InBootloaderText, StringId::InBootloaderCaption, BoxType::Ok);
    } else if (resultCode == ResultCode::KindMismatch) {
        ShowBox(StringId::KindMismatchText, StringId::KindMismatchCaption, BoxType::Ok);
    } else {
        SetStatus(0, LoadStringId(StringId::FirmwareUpdated));
        commands::SetMode(*writeDevice, 5);
    }
    if (resultCode == ResultCode::Success) resultCode = writeDevice->TakeResult();
    if (resultCode == ResultCode::Success) {
        writeDevice->CloseCurrent();
        return {.again = repeat};
    }
    return {.report = true, .again = repeat};
}

void CZQ_UEFI_CapsuleDlg::ErrorReport(std::int32_t position, bool untouched) {
    SetStatus(StringId::FirmwareDownload, FormatMessageText(LoadStringId(StringId::DownloadError),
                                     {static_cast<std::uint32_t>(position), ToValue(resultCode)}));
    WaitSeconds(5);
    if (untouched) {
        writeDevice->CloseCurrent();
        return;
    }

    // Put the controller back into service where it can be reached.
    if (commands::SetMode(*writeDevice, 5)) return;
    writeDevice->CloseCurrent();
    for (int attempt = 0; attempt < RecoveryAttempts; ++attempt) {
        host_.clock.Sleep(1000);
        if (writeDevice->SelectController(static_cast<std::uint16_t>(writeIndex_))) {
            commands::SetMode(*writeDevice, 5);
            return;
        }
    }
}
