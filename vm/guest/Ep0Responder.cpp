/*
 * Answers the setup packets FunctionFS delivers on ep0. Answer sorts each request by type,
 * direction and recipient. It serves the HID descriptors itself, accepts SET_IDLE, passes other
 * class and vendor requests to the firmware model through ToModel, and stalls the rest. A
 * non-empty report descriptor marks the HID variant. ToModel asks the model, at the clock's
 * current time, whether it is on the bus, and counts only the requests that reach it.
 */
#include "vm/guest/Ep0Responder.h"

#include "vm/guest/FunctionFsDescriptors.h"

#include <linux/usb/ch9.h>

#include <algorithm>

namespace vm {
namespace {

constexpr std::uint8_t HidSetIdle = 0x0A;
constexpr std::uint8_t HidClassDescriptorType = 0x21;
constexpr std::uint8_t ReportDescriptorType = 0x22;

// Setup fields are little-endian: offset 2 is wValue and offset 6 is wLength, so bytes 0x40 0x00
// give 64.
std::uint16_t Word(const Ep0Responder::Setup& setup, std::size_t at) {
    return static_cast<std::uint16_t>(setup[at] | (setup[at + 1] << 8));
}

Ep0Answer Reply(std::vector<std::uint8_t> data, std::uint16_t length) {
    // A reply longer than wLength is cut to it; a shorter one is sent as it is.
    if (data.size() > length) data.resize(length);
    return {Ep0Answer::Kind::Reply, std::move(data), false};
}

}  // namespace

Ep0Responder::Ep0Responder(sim::FirmwareModel& model, ZQ_Clock& clock, std::vector<std::uint8_t> reportDescriptor)
    : model_(model), clock_(clock), reportDescriptor_(std::move(reportDescriptor)) {}

Ep0Answer Ep0Responder::Answer(const Setup& setup, std::span<const std::uint8_t> dataOut) {
    const std::uint8_t requestType = setup[0];
    const std::uint8_t request = setup[1];
    const std::uint16_t value = Word(setup, 2);
    const std::uint16_t length = Word(setup, 6);
    const bool hid = !reportDescriptor_.empty();
    const std::uint8_t type = requestType & USB_TYPE_MASK;
    const std::uint8_t recipient = requestType & USB_RECIP_MASK;

    if (type == USB_TYPE_STANDARD) {
        // requestType must be exactly standard, device-to-host, to the interface.
        if (hid && requestType == (USB_DIR_IN | USB_RECIP_INTERFACE) && request == USB_REQ_GET_DESCRIPTOR) {
            return Descriptor(value, length);
        }
        return Ep0Answer::Stall();
    }
    // SET_IDLE is acknowledged only in the host-to-device direction. A device-to-host request with
    // that code falls through to the model.
    if (type == USB_TYPE_CLASS && hid && recipient == USB_RECIP_INTERFACE && request == HidSetIdle &&
        (requestType & USB_DIR_IN) == 0) {
        return {Ep0Answer::Kind::Ack, {}, false};
    }
    if (type == USB_TYPE_CLASS || type == USB_TYPE_VENDOR) return ToModel(setup, dataOut);
    return Ep0Answer::Stall();
}

Ep0Answer Ep0Responder::Descriptor(std::uint16_t value, std::uint16_t length) const {
    // The high byte of wValue selects the descriptor type; the low byte, the index, is not looked
    // at.
    switch (value >> 8) {
        case ReportDescriptorType: return Reply(reportDescriptor_, length);
        case HidClassDescriptorType:
            return Reply(HidClassDescriptor(static_cast<std::uint16_t>(reportDescriptor_.size())), length);
        default: return Ep0Answer::Stall();
    }
}

Ep0Answer Ep0Responder::ToModel(const Setup& setup, std::span<const std::uint8_t> dataOut) {
    const bool in = (setup[0] & USB_DIR_IN) != 0;
    const std::uint16_t length = Word(setup, 6);
    Ep0Answer refused = Ep0Answer::Stall();
    // A host-to-device request with a data stage has already had its data taken, so a refusal is
    // flagged as coming after the data.
    refused.refusedAfterData = !in && length > 0;
    // A request made while the model is off the bus is refused and not counted.
    if (!model_.OnBus(clock_.NowMs())) return refused;
    ++transfers_;
    const std::span<const std::uint8_t, sim::FirmwareModel::SetupSize> packet(setup);
    // Device-to-host requests reach the model with an empty data stage.
    const std::span<const std::uint8_t> stage = in ? std::span<const std::uint8_t>{} : dataOut;
    std::optional<std::vector<std::uint8_t>> reply = model_.Control(packet, stage);
    if (!reply) return refused;
    if (in) return Reply(std::move(*reply), length);
    return {Ep0Answer::Kind::Ack, {}, false};
}

}  // namespace vm
