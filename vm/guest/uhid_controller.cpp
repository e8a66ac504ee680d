// An emulated touch controller on the kernel's HID core: a uhid device whose
// feature reports 3 to 6 the firmware model answers. The kernel gives it a
// hidraw node, through which the program under test finds and updates it.
// When the firmware leaves the bus (a mode switch or restart) the device is
// destroyed, and created again under the product of the new mode when the
// firmware comes back, at the same physical path ("uhid-<controller name>",
// the HID_PHYS by which the program tells where a controller is plugged in).
//
// Usage: uhid_controller --scenario FILE [--controller N] --state FILE [--image FILE] [--sim-state FILE]
// Runs until SIGTERM or SIGINT, then writes the state files and ends
// (vm/guest/EmulatorProcess.h tells the options and files).

#include "common/SystemClock.h"
#include "vm/guest/BusPresence.h"
#include "vm/guest/EmulatedController.h"
#include "vm/guest/EmulatorProcess.h"
#include "vm/guest/HidReportDescriptor.h"
#include "vm/guest/UhidBridge.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool WriteEvent(int fd, const uhid_event& event) {
    ssize_t written = 0;
    do {
        written = ::write(fd, &event, sizeof event);
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(sizeof event);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<vm::EmulatorOptions> options =
        vm::ParseEmulatorOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "uhid_controller: %s\n", error.c_str());
        return 2;
    }
    vm::EmulatedController::LoadResult loaded = vm::LoadController(*options);
    if (!loaded.controller) {
        std::fprintf(stderr, "uhid_controller: %s\n", loaded.error.c_str());
        return 2;
    }
    sim::FirmwareModel& model = loaded.controller->Model();
    const std::string name = "ZQ emulated controller " + model.Config().name;

    SystemClock clock;
    vm::UhidBridge bridge(model, clock, vm::ControllerReportDescriptor(model.Config().featureValueCaps > 0));
    vm::BusPresence presence(model);

    const int signals = vm::TerminationSignalDescriptor();
    const int uhid = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (signals < 0 || uhid < 0) {
        std::fprintf(stderr, "uhid_controller: cannot open /dev/uhid: %s\n", std::strerror(errno));
        return 1;
    }

    // Carries out every presence step that is due.
    const auto followPresence = [&]() -> bool {
        for (vm::BusStep step = presence.Next(clock.NowMs()); step != vm::BusStep::None;
             step = presence.Next(clock.NowMs())) {
            const uhid_event request =
                step == vm::BusStep::Arrive ? bridge.CreateRequest(name) : vm::UhidBridge::DestroyRequest();
            if (!WriteEvent(uhid, request)) {
                std::fprintf(stderr, "uhid_controller: uhid request failed: %s\n", std::strerror(errno));
                return false;
            }
            std::fprintf(stderr, "uhid_controller: %s product 0x%04X\n",
                         step == vm::BusStep::Arrive ? "arrived as" : "left the bus, was", model.ProductId());
        }
        return true;
    };

    int status = followPresence() ? 0 : 1;
    while (status == 0) {
        pollfd waits[2] = {{uhid, POLLIN, 0}, {signals, POLLIN, 0}};
        const int ready = ::poll(waits, 2, vm::PollTimeout(presence.WakeAt(), clock.NowMs()));
        if (ready < 0 && errno != EINTR) {
            status = 1;
            break;
        }
        if (waits[1].revents != 0) break;
        if (waits[0].revents & POLLIN) {
            uhid_event event{};
            const ssize_t got = ::read(uhid, &event, sizeof event);
            if (got < 0 && errno != EINTR && errno != EAGAIN) {
                status = 1;
                break;
            }
            if (got > 0) {
                if (const std::optional<uhid_event> reply = bridge.Answer(event)) {
                    if (!WriteEvent(uhid, *reply)) status = 1;
                }
            }
        }
        if (status == 0 && !followPresence()) status = 1;
    }

    if (presence.Shown()) WriteEvent(uhid, vm::UhidBridge::DestroyRequest());
    ::close(uhid);
    if (!vm::SaveController(*options, model, bridge.Transfers(), error)) {
        std::fprintf(stderr, "uhid_controller: %s\n", error.c_str());
        status = 1;
    }
    return status;
}
