// The searches for controllers, answered by the fuzz input through stream
// channels: the touch driver's device list and what each numbered device
// answers, or the HID interface walk and what each interface answers. The
// input is the route (first byte mod 2: driver, HID), the product wanted (a
// Word), the channel's answers to the search made on construction, a path
// filter (a Long) and the answers to a second search, then a controller to
// select (a Byte), the answers to its Get ID, and how its channel is closed
// (a Byte mod 3: by the device, by a third search and its answers, or when
// the device goes). Answers are laid out as harness/StreamIO.h says.

#include "harness/ByteStream.h"
#include "harness/Check.h"
#include "harness/StreamIO.h"

#include "base/Products.h"
#include "device/ZQ_DeviceOwner.h"
#include "device/ZQ_Orca_Device.h"
#include "device/ZQ_USB_Device.h"
#include "host/VirtualClock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

class StreamOwner final : public ZQ_DeviceOwner {
public:
    explicit StreamOwner(fuzz::StreamState& state) : state_(state) {}
    std::unique_ptr<ZQ_IO> CreateChannel() override { return std::make_unique<fuzz::StreamIO>(state_); }
    ZQ_Clock& Clock() override { return clock_; }
    void ShowStatusMessage(int, int) override {}
    void PrintStdout(std::string_view text) override { ZQ_FUZZ_CHECK(!text.empty() && text.back() == '\n'); }

private:
    fuzz::StreamState& state_;
    VirtualClock clock_;
};

// The number between the last two '&' as the C library reads it, from at most
// 11 characters, saturated to 32 bits.
std::int32_t LibraryPathNumber(std::string_view path) {
    const std::size_t last = path.rfind('&');
    if (last == std::string_view::npos || last == 0) return -1;
    const std::size_t previous = path.rfind('&', last - 1);
    if (previous == std::string_view::npos) return -1;
    const std::string text(path.substr(previous + 1, std::min<std::size_t>(last - previous - 1, 11)));
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// What every search leaves behind: a dense list of matching controllers,
// each with its channel closed, and no handle open anywhere.
void CheckList(const ZQ_Device& device, bool viaDriver, std::int32_t wanted, std::int32_t pathFilter,
               const fuzz::StreamState& state) {
    ZQ_FUZZ_CHECK(device.controllerCount <= MaxControllers);
    for (std::uint32_t i = 0; i < MaxControllers; ++i) {
        const ZQ_Controller* controller = device.Controller(i);
        ZQ_FUZZ_CHECK((controller != nullptr) == (i < device.controllerCount));
        if (controller == nullptr) continue;
        ZQ_FUZZ_CHECK(controller->handle == ZQ_InvalidHandle && controller->io == device.io.get());
        ZQ_FUZZ_CHECK(controller->viaDriver == (viaDriver ? 1 : 0));
        if (wanted != AnyProductId) ZQ_FUZZ_CHECK(controller->productId == wanted);
        if (viaDriver) {
            ZQ_FUZZ_CHECK(controller->deviceNumber > 0);
        } else {
            ZQ_FUZZ_CHECK(controller->DevicePath().size() < DevicePathCapacity);
            if (pathFilter != AnyPath) ZQ_FUZZ_CHECK(PathNumber(controller->DevicePath()) == pathFilter);
        }
    }
    ZQ_FUZZ_CHECK(device.current == -1);
    ZQ_FUZZ_CHECK(state.open.empty());
}

std::unique_ptr<ZQ_Device> Make(bool viaDriver, StreamOwner& owner, std::int32_t wanted) {
    if (viaDriver) return std::make_unique<ZQ_Orca_Device>(owner, wanted);
    return std::make_unique<ZQ_USB_Device>(owner, wanted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::StreamState state({data, size});
    StreamOwner owner(state);
    const bool viaDriver = state.input.Byte() % 2 == 0;
    const std::int32_t wanted = state.input.Word();

    std::unique_ptr<ZQ_Device> device = Make(viaDriver, owner, wanted);
    CheckList(*device, viaDriver, wanted, AnyPath, state);
    ZQ_FUZZ_CHECK((device->controllerCount == 0) == (device->lastResult == ResultCode::ControllerNotFound));

    const auto pathFilter = static_cast<std::int32_t>(state.input.Long());
    const std::uint32_t found = device->Discover(wanted, pathFilter);
    ZQ_FUZZ_CHECK(found == device->controllerCount);
    CheckList(*device, viaDriver, wanted, pathFilter, state);

    // Selecting opens the controller's channel. Whichever way it is closed
    // again (by the device, by a new search, or when the device goes), no
    // handle is left open.
    const std::uint8_t index = state.input.Byte();
    if (device->SelectController(index)) {
        ZQ_FUZZ_CHECK(index < device->controllerCount && device->current == index);
        ZQ_Controller* controller = device->CurrentController();
        ZQ_FUZZ_CHECK(controller != nullptr && state.open.count(controller->handle) == 1);
        static_cast<void>(controller->GetId());
        const ResultCode controllerResult = controller->lastResult;
        ZQ_FUZZ_CHECK(device->TakeResult() == controllerResult);
        switch (state.input.Byte() % 3) {
            case 0:
                device->CloseCurrent();
                ZQ_FUZZ_CHECK(controller->handle == ZQ_InvalidHandle && state.open.empty());
                break;
            case 1:
                ZQ_FUZZ_CHECK(device->Discover(wanted, AnyPath) == device->controllerCount);
                CheckList(*device, viaDriver, wanted, AnyPath, state);
                break;
            default: break;
        }
    } else {
        ZQ_FUZZ_CHECK(device->TakeResult() == ResultCode::ControllerAccess);
    }

    const std::unique_ptr<ZQ_Device> clone = device->Clone();
    ZQ_FUZZ_CHECK(clone && clone->controllerCount == 0 && !clone->io);

    device.reset();
    ZQ_FUZZ_CHECK(state.open.empty());

    for (const std::string& path : state.walkPaths) ZQ_FUZZ_CHECK(PathNumber(path) == LibraryPathNumber(path));
    return 0;
}
