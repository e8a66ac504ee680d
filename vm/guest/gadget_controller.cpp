// An emulated touch controller as a real USB device: a configfs gadget on
// the system's USB device controller (dummy_hcd in the virtual machine) with
// one FunctionFS function whose ep0 requests the firmware model answers. The
// kernel's USB host side enumerates it like any device plugged in: the
// HID-class flavour is bound by usbhid and reached through hidraw, the
// vendor-class flavour has no kernel driver and is reached through usbfs.
// When the firmware leaves the bus (a mode switch or restart) the gadget is
// unbound, and bound again under the product of the new mode when the
// firmware comes back.
//
// Usage: gadget_controller --scenario FILE [--controller N] --state FILE --class hid|vendor
//                          [--image FILE] [--sim-state FILE]
// Runs until SIGTERM or SIGINT, then writes the state files and ends
// (vm/guest/EmulatorProcess.h tells the options and files).

#include "common/SystemClock.h"
#include "vm/guest/BusPresence.h"
#include "vm/guest/ConfigfsGadget.h"
#include "vm/guest/EmulatedController.h"
#include "vm/guest/EmulatorProcess.h"
#include "vm/guest/Ep0Responder.h"
#include "vm/guest/FunctionFsDescriptors.h"
#include "vm/guest/HidReportDescriptor.h"

#include <linux/usb/functionfs.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The data stage of the request just read, carried out as `answer` says. For
// a host-to-device request with data, the data was read before the answer.
void Respond(int ep0, const usb_ctrlrequest& setup, const vm::Ep0Answer& answer) {
    const bool in = (setup.bRequestType & USB_DIR_IN) != 0;
    std::uint8_t none = 0;
    ssize_t result = 0;
    switch (answer.kind) {
        case vm::Ep0Answer::Kind::Reply: result = ::write(ep0, answer.data.data(), answer.data.size()); break;
        case vm::Ep0Answer::Kind::Ack:
            // An empty read acknowledges a request without data stage.
            result = ::read(ep0, &none, 0);
            break;
        case vm::Ep0Answer::Kind::Stall:
            // I/O against the request's direction stalls it.
            result = in ? ::read(ep0, &none, 0) : ::write(ep0, &none, 0);
            break;
    }
    if (result < 0 && errno != EL2HLT) {
        std::fprintf(stderr, "gadget_controller: ep0 request %02x %02x: %s\n", setup.bRequestType, setup.bRequest,
                     std::strerror(errno));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<vm::EmulatorOptions> options =
        vm::ParseEmulatorOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "gadget_controller: %s\n", error.c_str());
        return 2;
    }
    vm::EmulatedController::LoadResult loaded = vm::LoadController(*options);
    if (!loaded.controller) {
        std::fprintf(stderr, "gadget_controller: %s\n", loaded.error.c_str());
        return 2;
    }
    sim::FirmwareModel& model = loaded.controller->Model();
    if (model.HidClass() == options->vendorClass) {
        std::fprintf(stderr, "gadget_controller: the scenario's controller route does not fit --class %s\n",
                     options->vendorClass ? "vendor" : "hid");
        return 2;
    }

    const vm::GadgetClass kind = options->vendorClass ? vm::GadgetClass::Vendor : vm::GadgetClass::Hid;
    const std::vector<std::uint8_t> reportDescriptor =
        kind == vm::GadgetClass::Hid ? vm::ControllerReportDescriptor(model.Config().featureValueCaps > 0)
                                     : std::vector<std::uint8_t>{};
    SystemClock clock;
    vm::Ep0Responder responder(model, clock, reportDescriptor);
    vm::BusPresence presence(model);

    const int signals = vm::TerminationSignalDescriptor();
    std::unique_ptr<vm::ConfigfsGadget> gadget = vm::ConfigfsGadget::Create(
        "zq", vm::FunctionFsDescriptors(kind, static_cast<std::uint16_t>(reportDescriptor.size())),
        vm::FunctionFsStrings(), error);
    if (signals < 0 || !gadget) {
        std::fprintf(stderr, "gadget_controller: %s\n", error.c_str());
        return 1;
    }
    const int ep0 = gadget->Ep0();

    const auto followPresence = [&]() -> bool {
        for (vm::BusStep step = presence.Next(clock.NowMs()); step != vm::BusStep::None;
             step = presence.Next(clock.NowMs())) {
            bool done = false;
            if (step == vm::BusStep::Arrive) {
                done = gadget->SetIdentity({model.VendorId(), model.ProductId(), model.FirmwareVersion()}, error) &&
                       gadget->Bind(error);
            } else {
                done = gadget->Unbind(error);
            }
            if (!done) {
                std::fprintf(stderr, "gadget_controller: %s\n", error.c_str());
                return false;
            }
            std::fprintf(stderr, "gadget_controller: %s product 0x%04X\n",
                         step == vm::BusStep::Arrive ? "arrived as" : "left the bus, was", model.ProductId());
        }
        return true;
    };

    int status = followPresence() ? 0 : 1;
    while (status == 0) {
        pollfd waits[2] = {{ep0, POLLIN, 0}, {signals, POLLIN, 0}};
        const int ready = ::poll(waits, 2, vm::PollTimeout(presence.WakeAt(), clock.NowMs()));
        if (ready < 0 && errno != EINTR) {
            status = 1;
            break;
        }
        if (waits[1].revents != 0) break;
        if (waits[0].revents & POLLIN) {
            usb_functionfs_event event{};
            const ssize_t got = ::read(ep0, &event, sizeof event);
            if (got < 0 && errno != EINTR && errno != EAGAIN) {
                std::fprintf(stderr, "gadget_controller: ep0 events: %s\n", std::strerror(errno));
                status = 1;
                break;
            }
            if (got == static_cast<ssize_t>(sizeof event) && event.type == FUNCTIONFS_SETUP) {
                const usb_ctrlrequest setup = event.u.setup;
                vm::Ep0Responder::Setup packet{};
                std::memcpy(packet.data(), &setup, packet.size());
                const bool in = (setup.bRequestType & USB_DIR_IN) != 0;
                std::vector<std::uint8_t> data;
                if (!in && setup.wLength > 0) {
                    data.resize(setup.wLength);
                    const ssize_t stage = ::read(ep0, data.data(), data.size());
                    data.resize(stage > 0 ? static_cast<std::size_t>(stage) : 0);
                }
                const vm::Ep0Answer answer = responder.Answer(packet, data);
                if (answer.refusedAfterData) {
                    std::fprintf(stderr, "gadget_controller: request %02x %02x refused after its data stage\n",
                                 setup.bRequestType, setup.bRequest);
                }
                if (in || setup.wLength == 0) Respond(ep0, setup, answer);
            }
        }
        if (status == 0 && !followPresence()) status = 1;
    }

    const bool written = vm::SaveController(*options, model, responder.Transfers(), error);
    gadget.reset();
    if (!written) {
        std::fprintf(stderr, "gadget_controller: %s\n", error.c_str());
        status = 1;
    }
    return status;
}
