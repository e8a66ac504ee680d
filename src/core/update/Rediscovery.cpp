// Finding the controller being updated again after it left the bus: by its
// port path where the platform tells it, else as the address that was not
// listed before it left.

#include "base/Products.h"
#include "base/RunFlags.h"
#include "update/UpdateRun.h"
#include "update/DeviceLookup.h"
#include "update/UpdateTiming.h"

#include <algorithm>

std::int32_t UpdateRun::FindSwitched(const ZQ_Device& onDevice, const std::vector<std::string>& before,
                                     bool inBootloader) const {
    for (std::uint32_t i = 0; i < onDevice.controllerCount; ++i) {
        const ZQ_Controller* controller = onDevice.Controller(i);
        // Still (or already) in the other mode: not back yet. Under "any
        // product" the bootloader's own entry is listed too.
        if (!controller || (controller->productId == BootloaderProductId) != inBootloader) continue;
        if (!switchedPort_.empty()) {
            if (PortPathOf(*controller) == switchedPort_) return static_cast<std::int32_t>(i);
            continue;
        }
        if (std::find(before.begin(), before.end(), AddressOf(*controller)) == before.end()) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// Waits for the controller to come back under `productId` (running its
// firmware) on `device`, with what is left of `budget`; its entry, opened,
// or -1.
std::int32_t UpdateRun::FindAgain(std::uint16_t productId, const std::vector<std::string>& before, int& budget) {
    while (budget > 0) {
        --budget;
        WaitSeconds(UpdateTiming::RescanSeconds);
        device_->Clear();
        if (device_->Discover(productId, AnyPath) == 0) continue;
        const std::int32_t found = FindSwitched(*device_, before, false);
        if (found < 0) continue;
        return WaitForController(*device_, static_cast<std::uint16_t>(found)) ? found : -1;
    }
    return -1;
}
