#pragma once
// Finding a controller again after it re-enumerated. A controller is known by
// its address: its driver number or its interface path. A controller that
// switched modes shows up as the address that was not listed before.

#include "device/ZQ_Device.h"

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
