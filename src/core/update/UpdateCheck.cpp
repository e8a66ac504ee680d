// Looking without touching: the listing of every controller found, and the
// check of what an update would do with each. Neither sends a command that
// changes a controller: each is opened, asked for its identity (Get ID) and
// closed again.

#include "base/Products.h"
#include "update/DeviceCommands.h"
#include "update/DeviceLookup.h"
#include "update/UpdateDecision.h"
#include "update/UpdateRun.h"

namespace {

// The result an update would end with for a controller with this plan.
ResultCode ExpectedResult(UpdatePlan plan) {
    // Ask, InPlace and ThroughBootloader fall to the default, so a plan that would write, or would
    // wait for the user's answer, is expected to end in Success.
    switch (plan) {
        case UpdatePlan::None: return ResultCode::GetIdFailed;
        case UpdatePlan::RefuseNotInBootloader: return ResultCode::ControllerNotFound;
        case UpdatePlan::RefuseInBootloader: return ResultCode::InBootloader;
        case UpdatePlan::RefuseKindMismatch: return ResultCode::KindMismatch;
        case UpdatePlan::RefuseTooLarge: return ResultCode::SetPageFailed;
        default: return ResultCode::Success;
    }
}

}  // namespace

// Returns the page size from Get ID, where 0 means the controller did not answer or could not be
// selected; in every case `into.result` carries the failure and the device's result code is
// cleared.
std::uint32_t UpdateRun::ReadIdentity(std::int32_t index, ControllerRecord& into) {
    const auto entry = static_cast<std::uint16_t>(index);
    if (!device_->SelectController(entry)) {
        into.result = device_->TakeResult();
        // A select that failed without leaving a code still counts as a failure.
        if (into.result == ResultCode::Success) into.result = ResultCode::ControllerAccess;
        return 0;
    }
    const std::uint32_t pageSize = commands::GetId(*device_);
    const ZQ_Controller& controller = *device_->Controller(entry);
    into.before = IdentityOf(controller);
    // The version Get ID reported is copied only when it answered; otherwise `before` keeps the
    // identity from the listing.
    if (pageSize != 0) {
        into.before.firmwareVersion = controller.firmwareVersion;
    } else {
        into.result = ResultCode::GetIdFailed;
    }
    // Closed and cleared here so the next controller's select and Get ID start with no code left
    // over from this one.
    device_->CloseCurrent();
    device_->TakeResult();
    return pageSize;
}

void UpdateRun::Survey() {
    records_.clear();
    result_ = ResultCode::Success;
    // As the update's search: the driver's controllers when it has any, else the HID interfaces.
    for (const DeviceRoute route : {DeviceRoute::Driver, DeviceRoute::Hid}) {
        ReleaseDevices();
        // Each route gets a fresh device; a missing allocator or a failed allocation ends the
        // survey with OutOfMemory and no records.
        device_ = allocator_.device ? allocator_.device(route, owner_, AnyProductId) : nullptr;
        if (!device_) {
            result_ = ResultCode::OutOfMemory;
            return;
        }
        writeDevice_ = device_.get();
        // An error or an empty list moves on to the HID route; the first route that lists
        // controllers is the only one surveyed.
        if (device_->TakeResult() != ResultCode::Success || device_->controllerCount == 0) continue;
        for (std::uint32_t i = 0; i < device_->controllerCount; ++i) {
            ControllerRecord record;
            // Filled from the listing first, so a controller that then fails to open still has its
            // identity recorded.
            if (const ZQ_Controller* controller = device_->Controller(i)) record.before = IdentityOf(*controller);
            ReadIdentity(static_cast<std::int32_t>(i), record);
            records_.push_back(std::move(record));
        }
        return;
    }
    result_ = ResultCode::ControllerNotFound;
}

void UpdateRun::Check(const PayloadImage& payload, const UpdateOptions& options) {
    payload_ = &payload;
    options_ = options;
    records_.clear();
    result_ = ResultCode::Success;
    // Without a device from an earlier search, the check ends with no records and Success.
    if (!device_) return;
    for (std::int32_t position = 0; position < controllersFound_; ++position) {
        ControllerRecord record;
        if (const ZQ_Controller* listed = device_->Controller(static_cast<std::uint32_t>(position))) {
            record.before = IdentityOf(*listed);
        }
        const std::uint32_t pageSize = ReadIdentity(position, record);
        const ZQ_Controller* controller = device_->Controller(static_cast<std::uint32_t>(position));
        // A plan is made only when Get ID answered; otherwise the record keeps ReadIdentity's
        // failure.
        if (pageSize != 0 && controller) {
            record.plan = PlanUpdate(*controller, controller->firmwareVersion, pageSize, payload, options,
                                     bootloaderFallback_, searchProductId_, JournalHolds(*controller));
            record.reason = PlanReason(record.plan, *controller, pageSize, payload, options, bootloaderFallback_);
            record.result = ExpectedResult(record.plan);
        }
        // The run's result is the first failure met; later ones are kept only in their own
        // records.
        if (Failed(record.result) && !Failed(result_)) result_ = record.result;
        records_.push_back(std::move(record));
    }
}
