/*
 * Sends each feature report as a USB class request written to the driver's numbered device.
 * SetFeature wraps a report to be sent, GetFeature asks for one, and Receive then reads the
 * answer. Unlike the HID path, this class sends Commit once and sends one status request, retrying
 * only the read of its reply. It decides whether the interface is HID from one byte of the
 * configuration descriptor reply. IsHidClass opens the channel; GetIdentity relies on that having
 * happened.
 */
#include "controller/ZQ_Orca_HID_Controller.h"

#include <array>

namespace {
// Index 14 lies past the 9-byte configuration descriptor, at offset 5 of the interface descriptor
// that follows, where USB places bInterfaceClass.
constexpr std::size_t ConfigurationInterfaceClass = 14;  // bInterfaceClass of the first interface
}  // namespace

ZQ_Orca_HID_Controller::ZQ_Orca_HID_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::int32_t number)
    : ZQ_Feature_Controller(channel, clock, number) {}

bool ZQ_Orca_HID_Controller::SendReport(const report::CommandReport& command) {
    return Send(report::SetFeature(command));
}

bool ZQ_Orca_HID_Controller::SendReport(const report::DataReport& data) { return Send(report::SetFeature(data)); }

bool ZQ_Orca_HID_Controller::ReceiveBlock(std::span<std::uint8_t> reply) {
    // The request names the reply's size, so the same size is both asked for and read; a refused
    // request skips the read.
    return Send(report::GetFeature(report::DataId, static_cast<std::uint16_t>(reply.size()))) && Receive(reply);
}

// Does not open the channel: on a closed handle the request simply fails.
bool ZQ_Orca_HID_Controller::GetIdentity(std::uint16_t& vendorIdOut, std::uint16_t& productIdOut) {
    return ReadDeviceIds(vendorIdOut, productIdOut);
}

bool ZQ_Orca_HID_Controller::IsHidClass() {
    if (handle == ZQ_InvalidHandle && !OpenChannel()) return false;
    if (!Send(report::GetDescriptor(report::usb::ConfigurationDescriptor, report::usb::DescriptorReplySize))) {
        return false;
    }
    // The configuration descriptor and the start of the first interface descriptor.
    std::array<std::uint8_t, report::usb::DescriptorReplySize> reply{};
    if (!Receive(reply)) return false;
    // The count read is not checked, so a reply shorter than 15 bytes leaves byte 14 at its zero
    // initial value.
    return reply[ConfigurationInterfaceClass] == report::usb::HidClass;
}

std::uint32_t ZQ_Orca_HID_Controller::GetId() {
    auto reply = report::IdentityRequest();
    // The identity request is sent once with no retry, and either failing transfer records
    // GetIdFailed.
    if (!Send(report::GetFeature(report::IdentityId, report::IdentitySize)) || !Receive(reply)) {
        Record(ResultCode::GetIdFailed);
        return 0;
    }
    return TakeIdentity(reply);
}

bool ZQ_Orca_HID_Controller::Commit() { return Checked(SendReport(report::Commit()), ResultCode::CommitFailed); }

std::uint8_t ZQ_Orca_HID_Controller::GetStatus() {
    std::uint8_t status = 0;
    // A refused request records GetStatusFailed with no read attempt; otherwise 3 reads with 300
    // ms pauses add up to 0.9 s for a silent controller.
    const bool read = Send(report::GetFeature(report::StatusId, report::StatusSize)) &&
                      Retried(GetStatusReads, GetStatusPauseMs, [&] {
                          auto reply = report::StatusRequest();
                          if (!Receive(reply)) return false;
                          status = reply[report::StatusByte];
                          return true;
                      });
    return Checked(read, ResultCode::GetStatusFailed) ? status : 0;
}
