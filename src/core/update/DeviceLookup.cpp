/*
 * Turns controllers into string addresses and uses them to find entries again after the device
 * list is rebuilt. FindAddress, FindNewcomer and ScanAddresses all compare the strings AddressOf
 * builds. ScanAddresses runs discovery on a cloned scratch device and only reads `like`.
 */
#include "update/DeviceLookup.h"

#include "base/Products.h"
#include "base/RunFlags.h"

#include <algorithm>

std::string AddressOf(const ZQ_Controller& controller) {
    // The prefix keeps driver number 3 from ever equalling an interface path "3".
    if (controller.viaDriver != 0) return "driver:" + std::to_string(controller.deviceNumber);
    return "path:" + std::string(controller.DevicePath());
}

std::vector<std::string> AddressesOf(const ZQ_Device& device) {
    std::vector<std::string> addresses;
    for (std::uint32_t i = 0; i < device.controllerCount; ++i) {
        // Null entries are skipped, so an address's position here can differ from its controller
        // index.
        if (const ZQ_Controller* controller = device.Controller(i)) addresses.push_back(AddressOf(*controller));
    }
    return addresses;
}

std::int32_t FindAddress(const ZQ_Device& device, const std::string& address) {
    for (std::uint32_t i = 0; i < device.controllerCount; ++i) {
        const ZQ_Controller* controller = device.Controller(i);
        // The index is into `device`; with duplicate addresses the first entry wins.
        if (controller && AddressOf(*controller) == address) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t FindNewcomer(const ZQ_Device& device, const std::vector<std::string>& before) {
    for (std::uint32_t i = 0; i < device.controllerCount; ++i) {
        const ZQ_Controller* controller = device.Controller(i);
        // The first entry not listed wins, so with two newcomers the lower index is returned.
        if (controller && std::find(before.begin(), before.end(), AddressOf(*controller)) == before.end()) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

std::string PortPathOf(const ZQ_Controller& controller) {
    // With no channel the path is empty, the same value as a channel that cannot tell.
    if (!controller.io) return {};
    if (controller.viaDriver != 0) return controller.io->PortPathOfDriverDevice(controller.deviceNumber);
    return controller.io->PortPathOfDevice(std::string(controller.DevicePath()));
}

bool RunsBootloader(const ZQ_Controller& controller) {
    // A controller that reports its mode is judged by that flag alone, whatever its product.
    if (controller.ReportsBootloader()) return controller.inBootloader != 0;
    return controller.productId == BootloaderProductId;
}

std::vector<std::string> ScanAddresses(const ZQ_Device& like, std::int32_t productId) {
    std::unique_ptr<ZQ_Device> scratch = like.Clone();
    // A failed clone yields an empty list, the same as finding nothing.
    if (!scratch) return {};
    scratch->Discover(productId, AnyPath);
    return AddressesOf(*scratch);
}

ControllerIdentity IdentityOf(const ZQ_Controller& controller) {
    ControllerIdentity identity;
    // Unlike AddressOf, the address here carries no "driver:" or "path:" prefix.
    identity.route = controller.viaDriver != 0 ? "driver" : "hid";
    identity.address =
        controller.viaDriver != 0 ? std::to_string(controller.deviceNumber) : std::string(controller.DevicePath());
    identity.portPath = PortPathOf(controller);
    identity.productId = controller.productId;
    identity.inBootloader = RunsBootloader(controller);
    return identity;
}
