#pragma once
// The firmware model behind a uhid device: the creation request that shows
// the controller to the kernel's HID core, and the answers to the kernel's
// feature-report requests, which hidraw users (the program under test) cause.
//
// Feature reports keep their report ID in the first data byte both ways, as
// a USB HID device sends them for a numbered report. A request that the model
// refuses, or one for a report type or ID that the controller does not have,
// is answered with EIO, which the hidraw caller sees as a failed request.

#include "host/ZQ_Clock.h"
#include "sim/FirmwareModel.h"

#include <linux/uhid.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm {

class UhidBridge {
public:
    UhidBridge(sim::FirmwareModel& model, ZQ_Clock& clock, std::vector<std::uint8_t> reportDescriptor);

    // A USB HID device with the model's current vendor and product, its
    // firmware version as the device release number, and PhysOf the
    // controller's name as its physical path.
    uhid_event CreateRequest(const std::string& name) const;
    // A uhid device hangs off no USB port; its physical path (HID_PHYS to
    // the program under test) stands in for one: "uhid-<controller name>",
    // cut to fit the request. It stays the same each time the controller
    // comes back, whatever product it comes back as.
    static std::string PhysOf(const std::string& controllerName);
    static uhid_event DestroyRequest();

    // The reply to one event from the kernel; none when it needs no reply.
    std::optional<uhid_event> Answer(const uhid_event& event);

    // Feature-report requests that reached the model.
    std::uint64_t Transfers() const { return transfers_; }

private:
    std::optional<std::vector<std::uint8_t>> GetReport(std::uint8_t reportId, std::uint8_t reportType);
    bool SetReport(std::uint8_t reportType, const std::vector<std::uint8_t>& report);

    sim::FirmwareModel& model_;
    ZQ_Clock& clock_;
    std::vector<std::uint8_t> reportDescriptor_;
    std::uint64_t transfers_ = 0;
};

}  // namespace vm
