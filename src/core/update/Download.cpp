// Taking a controller into its bootloader, and writing the image page by page
// in 64-byte pieces, each page programmed and polled until it is not busy.

#include "base/Products.h"
#include "host/ZQ_Clock.h"
#include "update/DeviceCommands.h"
#include "update/DeviceLookup.h"
#include "update/Paging.h"
#include "update/UpdateReporter.h"
#include "update/UpdateRun.h"
#include "update/UpdateTiming.h"

using namespace UpdateTiming;

namespace {
constexpr std::uint8_t StatusBusy = 1;
constexpr std::uint8_t StatusNotDone = 0;
}  // namespace

bool UpdateRun::EnterBootloader(std::int32_t index) {
    // Where the port path names the controller, that finds it again. Without
    // it: the controllers already in their bootloader, so that the one
    // switched now can be told apart from them once it is back.
    std::vector<std::string> alreadyThere;
    if (switchedPort_.empty()) {
        alreadyThere = ScanAddresses(*device_, BootloaderProductId);
        // A controller that is in its bootloader already is found again where it is.
        if (const ZQ_Controller* switched = device_->Controller(static_cast<std::uint32_t>(index))) {
            std::erase(alreadyThere, AddressOf(*switched));
        }
    }

    device_->SelectController(static_cast<std::uint16_t>(index));
    commands::GetId(*device_);
    commands::SetMode(*device_, ControllerMode::Bootloader);

    device_->CloseCurrent();
    device_->Clear();
    listReplaced_ = true;
    bootloaderDevice_ = device_->Clone();
    if (!bootloaderDevice_) {
        writeDevice_ = device_.get();
        result_ = ResultCode::OutOfMemory;
        return false;
    }
    writeDevice_ = bootloaderDevice_.get();

    for (int attempt = 0; attempt < BootloaderSearchAttempts; ++attempt) {
        WaitSeconds(RescanSeconds);
        writeDevice_->Clear();
        if (writeDevice_->Discover(BootloaderProductId, AnyPath) == 0) continue;
        const std::int32_t found = FindSwitched(*writeDevice_, alreadyThere, true);
        if (found < 0) continue;  // only controllers that were there before: not back yet
        writeIndex_ = found;
        if (WaitForController(*writeDevice_, static_cast<std::uint16_t>(found))) return true;
        break;
    }
    result_ = ResultCode::ControllerAccess;
    return false;
}

// Writes one page's pieces from `source`; false with the result set when a
// write fails.
bool UpdateRun::WritePieces(const std::uint8_t* source, std::uint32_t pieces, std::uint32_t shortLength) {
    for (std::uint32_t piece = 0; piece < pieces; ++piece) {
        std::uint32_t length = PieceSize;
        if (piece == pieces - 1 && shortLength != 0) {
            length = shortLength;
            result_ = ResultCode::PartialPage;
        }
        ZQ_Controller* controller = writeDevice_->CurrentController();
        if (!controller || !controller->WritePage(source, length, static_cast<std::uint16_t>(piece * PieceSize))) {
            result_ = writeDevice_->TakeResult();
            // A write that failed without a code is still a failed write.
            if (result_ == ResultCode::Success) result_ = ResultCode::WritePageFailed;
            return false;
        }
        source += length;
        controller->GetStatus();
    }
    return true;
}

// Programs page `page`: up to three SetPage sends, each polled while busy. A
// controller that answers "not done" may already have emptied its page
// buffer, so the pieces go again before SetPage does. False with the result
// set when the page failed.
bool UpdateRun::ProgramPage(std::uint32_t page, const std::uint8_t* source, std::uint32_t pieces,
                            std::uint32_t shortLength) {
    ZQ_Controller* controller = writeDevice_->CurrentController();
    if (!controller || !controller->SetPage(static_cast<std::uint8_t>(page))) {
        // A SetPage that fails without a code counts as accepted.
        result_ = writeDevice_->TakeResult();
        return result_ == ResultCode::Success;
    }
    int sends = SetPageSends;
    int polls = BusyPolls;
    for (;;) {
        const std::uint8_t status = controller->GetStatus();
        if (status == StatusBusy) {
            PumpMessages();
            clock_.Sleep(BusyPollPauseMs);
            if (--polls == 0) {
                result_ = ResultCode::SetPageFailed;
                return false;
            }
            continue;
        }
        if (status != StatusNotDone) return true;
        clock_.Sleep(ResendPauseMs);
        if (--sends == 0) return true;  // a page accepts after its third "not done"
        if (!WritePieces(source, pieces, shortLength)) return false;
        if (!controller->SetPage(static_cast<std::uint8_t>(page))) {
            result_ = writeDevice_->TakeResult();
            return result_ == ResultCode::Success;
        }
        polls = BusyPolls;
    }
}

// Writes the payload's image to the controller in use; true when every page
// was programmed.
bool UpdateRun::Download(std::uint32_t pageSize) {
    const std::uint32_t imageSize = payload_->size;
    const auto pages = static_cast<std::uint32_t>(PageCount(imageSize, pageSize));
    const std::uint8_t* source = payload_->data;

    reporter_.SetProgressPos(0);
    result_ = ResultCode::Success;
    clock_.Sleep(FirstPagePauseMs);
    Current().written = pages > 0;

    for (std::uint32_t page = 0; page < pages && result_ == ResultCode::Success;) {
        const PagePieces cut = PiecesOfPage(imageSize, pageSize, page);
        // A partial last page is written, not programmed: the result says why.
        if (cut.partial) result_ = ResultCode::PartialPage;
        if (!WritePieces(source, cut.pieces, cut.shortLength) || result_ != ResultCode::Success) break;
        if (!ProgramPage(page, source, cut.pieces, cut.shortLength)) break;
        source += pageSize;

        // Any code a controller recorded during this or an earlier page ends the download.
        result_ = writeDevice_->TakeResult();
        if (result_ != ResultCode::Success) break;

        ++page;
        reporter_.SetProgressPos(static_cast<int>((100 * page) / pages));
    }

    reporter_.SetProgressPos(0);
    WaitSeconds(AfterDownloadSeconds);
    return result_ == ResultCode::Success;
}
