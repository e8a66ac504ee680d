// Taking a controller into its bootloader, and writing the image page by page
// in 64-byte pieces, each page programmed and polled until it is not busy.

#include "base/Products.h"
#include "host/ZQ_Clock.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"
#include "update/DeviceCommands.h"
#include "update/DeviceLookup.h"

namespace {

constexpr std::uint32_t PieceSize = 64;
constexpr int BootloaderSearchAttempts = 6;
constexpr int SetPageSends = 3;
constexpr int BusyPolls = 20;
constexpr std::uint32_t BusyPollPauseMs = 100;
constexpr std::uint32_t ResendPauseMs = 500;
constexpr std::uint32_t FirstPagePauseMs = 3000;

constexpr std::uint8_t StatusBusy = 1;
constexpr std::uint8_t StatusNotDone = 0;

}  // namespace

bool CZQ_UEFI_CapsuleDlg::EnterBootloader(std::int32_t index) {
    // The controllers already in their bootloader, so that the one switched
    // now can be told apart from them once it is back.
    std::vector<std::string> alreadyThere = ScanAddresses(*device, BootloaderProductId);
    // A controller that is in its bootloader already is found again where it is.
    if (const ZQ_Controller* switched = device->Controller(static_cast<std::uint32_t>(index))) {
        std::erase(alreadyThere, AddressOf(*switched));
    }

    device->SelectController(static_cast<std::uint16_t>(index));
    commands::GetId(*device);
    commands::SetMode(*device, 3);

    device->CloseCurrent();
    device->Clear();
    listReplaced_ = true;
    bootloaderDevice = device->Clone();
    if (!bootloaderDevice) {
        writeDevice = device.get();
        resultCode = ResultCode::OutOfMemory;
        return false;
    }
    writeDevice = bootloaderDevice.get();

    for (int attempt = 0; attempt < BootloaderSearchAttempts; ++attempt) {
        WaitSeconds(3);
        writeDevice->Clear();
        if (writeDevice->Discover(BootloaderProductId, AnyPath) == 0) continue;
        const std::int32_t found = FindSwitched(*writeDevice, alreadyThere, true);
        if (found < 0) continue;  // only controllers that were there before: not back yet
        writeIndex_ = found;
        if (WaitForController(*writeDevice, static_cast<std::uint16_t>(found))) return true;
        break;
    }
    resultCode = ResultCode::ControllerAccess;
    return false;
}

// Writes one page's pieces from `source`; false with `resultCode` set when a
// write fails.
bool CZQ_UEFI_CapsuleDlg::WritePieces(const std::uint8_t* source, std::uint32_t pieces, std::uint32_t shortLength) {
    for (std::uint32_t piece = 0; piece < pieces; ++piece) {
        std::uint32_t length = PieceSize;
        if (piece == pieces - 1 && shortLength != 0) {
            length = shortLength;
            resultCode = ResultCode::PartialPage;
        }
        ZQ_Controller* controller = writeDevice->CurrentController();
        if (!controller || !controller->WritePage(source, length, static_cast<std::uint16_t>(piece * PieceSize))) {
            resultCode = writeDevice->TakeResult();
            // A write that failed without a code is still a failed write.
            if (resultCode == ResultCode::Success) resultCode = ResultCode::WritePageFailed;
            return false;
        }
        source += length;
        controller->GetStatus();
    }
    return true;
}

// Programs page `page`: up to three SetPage sends, each polled while busy. A
// controller that answers "not done" may already have emptied its page
// buffer, so the pieces go again before SetPage does. False with `resultCode`
// set when the page failed.
bool CZQ_UEFI_CapsuleDlg::ProgramPage(std::uint32_t page, const std::uint8_t* source, std::uint32_t pieces,
                                      std::uint32_t shortLength) {
    ZQ_Controller* controller = writeDevice->CurrentController();
    if (!controller || !controller->SetPage(static_cast<std::uint8_t>(page))) {
        // A SetPage that fails without a code counts as accepted.
        resultCode = writeDevice->TakeResult();
        return resultCode == ResultCode::Success;
    }
    int sends = SetPageSends;
    int polls = BusyPolls;
    for (;;) {
        const std::uint8_t status = controller->GetStatus();
        if (status == StatusBusy) {
            PumpMessages();
            host_.clock.Sleep(BusyPollPauseMs);
            if (--polls == 0) {
                resultCode = ResultCode::SetPageFailed;
                return false;
            }
            continue;
        }
        if (status != StatusNotDone) return true;
        host_.clock.Sleep(ResendPauseMs);
        if (--sends == 0) return true;  // a page accepts after its third "not done"
        if (!WritePieces(source, pieces, shortLength)) return false;
        if (!controller->SetPage(static_cast<std::uint8_t>(page))) {
            resultCode = writeDevice->TakeResult();
            return resultCode == ResultCode::Success;
        }
        polls = BusyPolls;
    }
}

void CZQ_UEFI_CapsuleDlg::Download(std::int32_t index, std::uint32_t pageSize, bool switchToBootloader) {
    const std::uint32_t imageSize = payload->size;
    const std::uint32_t remainder = imageSize % pageSize;
    const std::uint32_t pages = imageSize / pageSize + (remainder != 0 ? 1 : 0);
    const std::uint8_t* source = payload->data;

    host_.window.SetProgressPos(0);
    resultCode = ResultCode::Success;
    host_.clock.Sleep(FirstPagePauseMs);

    for (std::uint32_t page = 0; page < pages && resultCode == ResultCode::Success;) {
        std::uint32_t pieces = pageSize / PieceSize;
        std::uint32_t shortLength = 0;
        if (remainder != 0 && page == pages - 1) {
            resultCode = ResultCode::PartialPage;
            pieces = (remainder + PieceSize - 1) / PieceSize;
            shortLength = remainder % PieceSize;
        }
        if (!WritePieces(source, pieces, shortLength) || resultCode != ResultCode::Success) break;
        if (!ProgramPage(page, source, pieces, shortLength)) break;
        source += pageSize;

        // Any code a controller recorded during this or an earlier page ends the download.
        resultCode = writeDevice->TakeResult();
        if (resultCode != ResultCode::Success) break;

        ++page;
        host_.window.SetProgressPos(static_cast<int>((100 * page) / pages));
    }

    host_.window.SetProgressPos(0);
    WaitSeconds(2);
    if (resultCode != ResultCode::Success) return;
    FinishUpdate(index, switchToBootloader, payload->targetProductId);
    if (writeDevice != device.get()) {
        bootloaderDevice.reset();
        writeDevice = device.get();
    }
}
