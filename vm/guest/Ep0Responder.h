#pragma once
// How the USB gadget answers the control requests that reach its function
// (the kernel's gadget layer answers the device and configuration
// descriptors itself, from the gadget's configfs settings and the function's
// descriptors):
// - GET_DESCRIPTOR for the interface's report descriptor or HID class
//   descriptor (HID class only): the descriptor, cut to wLength.
// - SET_IDLE to the HID interface: accepted (usbhid sends it at binding).
// - Every other class or vendor request goes to the firmware model, as the
//   USB control request it is. Its reply (cut to wLength) is the data stage;
//   a request that the model refuses is stalled.
// - Anything else, and every request while the model is off the bus: stalled.
//
// FunctionFS completes a host-to-device data stage before the function sees
// the data, so such a request cannot be stalled once its data is known: a
// refusal by the model is then only reported (Answer::refusedAfterData).

#include "host/ZQ_Clock.h"
#include "sim/FirmwareModel.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vm {

struct Ep0Answer {
    enum class Kind { Reply, Ack, Stall } kind = Kind::Stall;
    std::vector<std::uint8_t> data;  // Reply: the data stage
    bool refusedAfterData = false;

    static Ep0Answer Stall() { return {}; }
};

class Ep0Responder {
public:
    using Setup = std::array<std::uint8_t, 8>;

    // `reportDescriptor` empty: a vendor-class function.
    Ep0Responder(sim::FirmwareModel& model, ZQ_Clock& clock, std::vector<std::uint8_t> reportDescriptor);

    // `dataOut` is the data stage of a host-to-device request (already read).
    Ep0Answer Answer(const Setup& setup, std::span<const std::uint8_t> dataOut);

    // Requests that reached the model.
    std::uint64_t Transfers() const { return transfers_; }

private:
    Ep0Answer Descriptor(std::uint16_t value, std::uint16_t length) const;
    Ep0Answer ToModel(const Setup& setup, std::span<const std::uint8_t> dataOut);

    sim::FirmwareModel& model_;
    ZQ_Clock& clock_;
    std::vector<std::uint8_t> reportDescriptor_;
    std::uint64_t transfers_ = 0;
};

}  // namespace vm
