/*
 * Manages the controllers that one discovery found. It owns them and the channel object they
 * borrow, opens one at a time through SelectController, and merges the device's result with the
 * selected controller's in TakeResult. Handles are closed before their controller is dropped.
 * Controllers are deleted before `io`, because each of them holds a raw pointer to it. `current`
 * is -1 whenever nothing is selected.
 */
#include "device/ZQ_Device.h"

#include <utility>

ZQ_Device::ZQ_Device(ZQ_DeviceOwner& deviceOwner) : owner(&deviceOwner) {}

// The selected controller's channel is closed first; Clear then closes any
// other handle a command left open, deletes the controllers and only then the
// channel object they borrow.
ZQ_Device::~ZQ_Device() {
    CloseCurrent();
    Clear();
}

bool ZQ_Device::SelectController(std::uint16_t index) {
    // The previous selection is closed even when the new index proves invalid, so a failed select
    // leaves nothing selected.
    CloseCurrent();
    // The index is checked against controllerCount, not only MaxControllers, so an empty slot past
    // the found controllers is never opened.
    ZQ_Controller* controller = index < controllerCount ? Controller(index) : nullptr;
    if (controller == nullptr || !controller->OpenChannel()) {
        lastResult = ResultCode::ControllerAccess;
        return false;
    }
    current = index;
    lastResult = ResultCode::Success;
    return true;
}

void ZQ_Device::CloseCurrent() {
    if (ZQ_Controller* controller = CurrentController()) {
        if (controller->handle != ZQ_InvalidHandle) {
            // Without a channel object the handle is only forgotten, not closed.
            if (io) io->Close(controller->handle);
            controller->handle = ZQ_InvalidHandle;
        }
    }
    current = -1;
}

ResultCode ZQ_Device::TakeResult() {
    ResultCode result = lastResult;
    if (result == ResultCode::Success) {
        // Only the device's own code is cleared here; the controller keeps its lastResult, so the
        // same controller failure is returned again on the next call.
        if (const ZQ_Controller* controller = CurrentController()) result = controller->lastResult;
    }
    lastResult = ResultCode::Success;
    return result;
}

void ZQ_Device::Clear() {
    for (auto& controller : controllers) {
        if (!controller) continue;
        if (controller->handle != ZQ_InvalidHandle) {
            if (io) io->Close(controller->handle);
            controller->handle = ZQ_InvalidHandle;
        }
        controller.reset();
    }
    // io is reset only after the loop, because every controller deleted above still pointed at it.
    io.reset();
    controllerCount = 0;
    current = -1;
}

ZQ_Controller* ZQ_Device::CurrentController() const {
    // An index below MaxControllers but past controllerCount yields that empty slot's null.
    if (current < 0 || static_cast<std::uint32_t>(current) >= MaxControllers) return nullptr;
    return controllers[static_cast<std::size_t>(current)].get();
}

ZQ_Controller* ZQ_Device::Controller(std::uint32_t index) const {
    return index < MaxControllers ? controllers[index].get() : nullptr;
}

bool ZQ_Device::Append(std::unique_ptr<ZQ_Controller> controller) {
    if (!controller) return false;
    if (controllerCount >= MaxControllers) {
        // The list is full: the controller is dropped, its channel closed first.
        if (controller->handle != ZQ_InvalidHandle && io) io->Close(controller->handle);
        controller->handle = ZQ_InvalidHandle;
        return false;
    }
    controllers[controllerCount] = std::move(controller);
    ++controllerCount;
    return true;
}

void ZQ_Device::DiscoverAtConstruction(std::int32_t wantedProductId) {
    if (Discover(wantedProductId, AnyPath) == 0) lastResult = ResultCode::ControllerNotFound;
}
