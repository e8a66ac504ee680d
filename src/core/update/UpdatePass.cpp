// One pass of the cycle over one controller: open and identify it, screen it
// (bootloader, kind), decide whether it takes the payload, write it, and
// report the outcome.

#include "base/Products.h"
#include "base/RunFlags.h"
#include "host/ZQ_Clock.h"
#include "text/MessageFormatter.h"
#include "text/StringTable.h"
#include "update/DeviceCommands.h"
#include "update/DeviceLookup.h"
#include "update/Paging.h"
#include "update/UpdateDecision.h"
#include "update/UpdateReporter.h"
#include "update/UpdateRun.h"
#include "update/UpdateTiming.h"

using namespace UpdateTiming;

// Once a controller has been taken through its bootloader, the search's device
// holds the controllers found under the target product (or nothing, after a
// failed entry), so a later position is looked up again by the address it
// had when the search listed it.
std::int32_t UpdateRun::LocatePosition(std::int32_t position) {
    if (!listReplaced_) return position;
    UseSearchDevice();
    if (static_cast<std::size_t>(position) >= searchAddresses_.size()) return position;
    const std::string& address = searchAddresses_[static_cast<std::size_t>(position)];
    std::int32_t index = FindAddress(*device_, address);
    if (index >= 0) return index;
    device_->Clear();
    device_->Discover(static_cast<std::int32_t>(searchProductId_), AnyPath);
    // Not there any more: the entry at this position now is another controller.
    return FindAddress(*device_, address);
}

UpdateRun::PassEnd UpdateRun::RunPass(std::int32_t position, std::int32_t& retryBudget) {
    const std::int32_t index = LocatePosition(position);
    writeIndex_ = index;
    switchedPort_.clear();

    if (index < 0) {
        if (result_ == ResultCode::Success) result_ = ResultCode::ControllerAccess;
        return {.report = true, .untouched = true};
    }
    if (!writeDevice_->SelectController(static_cast<std::uint16_t>(index))) {
        if (result_ == ResultCode::Success) result_ = writeDevice_->TakeResult();
        return {.report = true};
    }

    const std::uint32_t pageSize = commands::GetId(*writeDevice_);
    if (pageSize == 0) return RetryIdentify(index, retryBudget);
    const ZQ_Controller& record = *device_->Controller(static_cast<std::uint32_t>(index));
    Current().before.firmwareVersion = writeDevice_->Controller(static_cast<std::uint32_t>(index))->firmwareVersion;
    if (const std::optional<PassEnd> end = Screen(record, retryBudget)) return *end;
    if (!Decide(index, record)) return Outcome(false);
    return Write(position, index, record, pageSize);
}

// A controller that does not answer is restarted and asked again while the
// cycle's budget lasts.
UpdateRun::PassEnd UpdateRun::RetryIdentify(std::int32_t index, std::int32_t& retryBudget) {
    if (retryBudget-- <= 0) {
        result_ = ResultCode::GetIdFailed;
        return {.report = true};
    }
    result_ = ResultCode::Success;
    commands::SetMode(*writeDevice_, ControllerMode::Start);
    device_->CloseCurrent();
    WaitSeconds(IdentifyRestartSeconds);
    // Only what the controller records from here on counts for its update.
    if (ZQ_Controller* retried = writeDevice_->Controller(static_cast<std::uint32_t>(index))) {
        retried->lastResult = ResultCode::Success;
    }
    return {.again = true};
}

// The checks before the decision; how the pass ends when one of them ends it.
std::optional<UpdateRun::PassEnd> UpdateRun::Screen(const ZQ_Controller& record, std::int32_t& retryBudget) {
    // Found only under the bootloader's product, yet not in its bootloader.
    if (FallbackMisled(record, bootloaderFallback_, searchProductId_, *payload_)) {
        Current().plan = UpdatePlan::RefuseNotInBootloader;
        writeDevice_->CloseCurrent();
        result_ = ResultCode::ControllerNotFound;
        reporter_.SetStatus(0, LoadStringId(StringId::ControllerNotFound));
        WaitSeconds(MessageSeconds);
        return PassEnd{.stop = true};
    }

    // Bootloader check: one attempt per cycle to bring the controller out. A
    // controller whose update a run began and did not finish (the journal
    // holds its settings) is updated again instead.
    if (HeldInBootloader(record, *payload_, options_.force, JournalHolds(record))) {
        const bool firstRetry = retryBudget-- == CycleRetryBudget;
        bool repeat = false;
        if (firstRetry) {
            result_ = ResultCode::Success;
            commands::SetMode(*writeDevice_, ControllerMode::Start);
            device_->CloseCurrent();
            for (int attempt = 0; attempt < BootloaderExitAttempts; ++attempt) {
                WaitSeconds(RescanSeconds);
                writeDevice_->Clear();
                if (writeDevice_->Discover(payload_->sourceProductId, AnyPath) > 0) return PassEnd{.again = true};
            }
            repeat = true;
        }
        Current().plan = UpdatePlan::RefuseInBootloader;
        result_ = ResultCode::InBootloader;
        return Outcome(repeat);
    }

    if (KindDiffers(record, options_)) {
        Current().plan = UpdatePlan::RefuseKindMismatch;
        result_ = ResultCode::KindMismatch;
        return Outcome(false);
    }
    return std::nullopt;
}

// Whether the controller takes the payload: forced, another product, an older
// version, a silent run, or the user says so.
bool UpdateRun::Decide(std::int32_t index, const ZQ_Controller& record) {
    const PayloadImage& payload = *payload_;
    const std::uint16_t version = writeDevice_->Controller(static_cast<std::uint32_t>(index))->firmwareVersion;
    bool decision = TakenWithoutAsking(version, payload, options_, bootloaderFallback_);
    Current().consent = options_.force ? Consent::Forced : Consent::Automatic;
    if (!decision) {
        const std::string question =
            FormatMessageText(LoadStringId(StringId::ConfirmQuestion), {version, payload.version});
        decision =
            reporter_.ShowBox(question, LoadStringId(StringId::ConfirmCaption), BoxType::YesNo) == BoxAnswer::Yes;
        Current().plan = UpdatePlan::Ask;
        Current().consent = decision ? Consent::Asked : Consent::Declined;
    }
    // Not updated now, but an earlier run left its settings to restore.
    if (!decision && options_.carrySettings && !RunsBootloader(record) && JournalHolds(record)) {
        RestoreOnly(index, record.productId);
    }
    return decision;
}

// Enter the bootloader where needed → download → finish and verify.
UpdateRun::PassEnd UpdateRun::Write(std::int32_t position, std::int32_t index, const ZQ_Controller& record,
                                    std::uint32_t pageSize) {
    // Where the image goes: the bootloader, or in place for the listed products.
    const bool switchToBootloader = WrittenThroughBootloader(record, *payload_);

    // Checked before anything is written: an image whose pages SetPage
    // cannot name would leave the controller with a broken one.
    if (ImageTooLarge(*writeDevice_->Controller(static_cast<std::uint32_t>(index)), *payload_, pageSize)) {
        Current().plan = UpdatePlan::RefuseTooLarge;
        result_ = ResultCode::SetPageFailed;
        return {.report = true, .untouched = true};
    }

    Current().plan = switchToBootloader ? UpdatePlan::ThroughBootloader : UpdatePlan::InPlace;
    reporter_.SetStatus(
        0, FormatMessageText(LoadStringId(StringId::Downloading), {static_cast<std::uint32_t>(position + 1)}));

    // From here on `record` may be gone: entering the bootloader empties the device.
    if (switchToBootloader) {
        if (!SaveSettings(index)) return {.report = true, .untouched = true};
        if (!EnterBootloader(index)) return {};
    }
    const std::int32_t written = writeIndex_;
    if (Download(pageSize)) {
        FinishUpdate(written, switchToBootloader, payload_->targetProductId);
        UseSearchDevice();
    }
    return Outcome(false);
}

UpdateRun::PassEnd UpdateRun::Outcome(bool repeat) {
    if (result_ == ResultCode::InBootloader) {
        reporter_.ShowBox(LoadStringId(StringId::InBootloaderText), LoadStringId(StringId::InBootloaderCaption),
                          BoxType::Ok);
    } else if (result_ == ResultCode::KindMismatch) {
        reporter_.ShowBox(LoadStringId(StringId::KindMismatchText), LoadStringId(StringId::KindMismatchCaption),
                          BoxType::Ok);
    } else {
        reporter_.SetStatus(0, LoadStringId(StringId::FirmwareUpdated));
        commands::SetMode(*writeDevice_, ControllerMode::Start);
    }
    if (result_ == ResultCode::Success) result_ = writeDevice_->TakeResult();
    if (result_ == ResultCode::Success) {
        writeDevice_->CloseCurrent();
        return {.again = repeat};
    }
    return {.report = true, .again = repeat};
}
