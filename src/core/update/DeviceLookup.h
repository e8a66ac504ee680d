#pragma once
// Finding a controller again after it re-enumerated. Where the platform tells
// a controller's port path, that names it whatever address it came back at.
// Otherwise it is known by its address (driver number or interface path), and
// a controller that switched modes shows up as the address that was not
// listed before; an address may come back on the same controller or another.

#include "device/ZQ_Device.h"
#include "update/RunRecord.h"

#include <cstdint>
#include <string>
#include <vector>

std::string AddressOf(const ZQ_Controller& controller);
std::vector<std::string> AddressesOf(const ZQ_Device& device);
// Entry of `device` with `address`; -1 when none.
std::int32_t FindAddress(const ZQ_Device& device, const std::string& address);
// First entry of `device` whose address is not in `before`; -1 when none.
std::int32_t FindNewcomer(const ZQ_Device& device, const std::vector<std::string>& before);
// Addresses of the controllers now listed for `productId`, found by a
// scratch device of the same kind as `like`.
std::vector<std::string> ScanAddresses(const ZQ_Device& like, std::int32_t productId);
// Where the controller is plugged in; "" when its channel cannot tell.
std::string PortPathOf(const ZQ_Controller& controller);
// True when the controller runs its bootloader: it says so, or, for a
// controller that cannot say so, it enumerated under the bootloader's product.
bool RunsBootloader(const ZQ_Controller& controller);
// The controller as a search lists it (its version is not known before Get ID).
ControllerIdentity IdentityOf(const ZQ_Controller& controller);
