#pragma once
// One controller of a scenario file, brought to life for a kernel transport:
// the firmware model set up as the scenario describes it, expecting the
// scenario's payload, exactly as the simulator would run it. The guest-side
// emulators (uhid, USB gadget) wrap one of these.

#include "payload/PayloadImage.h"
#include "sim/FirmwareModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vm {

class EmulatedController {
public:
    struct LoadResult {
        std::unique_ptr<EmulatedController> controller;
        std::string error;  // one line, set when `controller` is null
    };
    // Controller `index` of the scenario file at `scenarioPath`. The
    // controller has to know what it should receive. Without `imageFile` the
    // scenario names its payload file ("resource"), which the program under
    // test carries embedded. With `imageFile` the program carries none (the
    // scenario's resource is "placeholder") and is given that file with /f:
    // an image alone, for any product, with no version.
    static LoadResult Load(const std::string& scenarioPath, std::size_t index, const std::string& imageFile = {});
    // For tests: a configuration and the payload file's bytes (header + image).
    EmulatedController(sim::ControllerConfig config, std::vector<std::uint8_t> payloadFile);
    // For tests: a configuration and a payload file given with /f (the image alone).
    static std::unique_ptr<EmulatedController> ForImageFile(sim::ControllerConfig config,
                                                            std::vector<std::uint8_t> image);

    EmulatedController(const EmulatedController&) = delete;
    EmulatedController& operator=(const EmulatedController&) = delete;

    sim::FirmwareModel& Model() { return model_; }
    const sim::FirmwareModel& Model() const { return model_; }

private:
    struct ImageOnly {};
    EmulatedController(sim::ControllerConfig config, std::vector<std::uint8_t> image, ImageOnly);
    void Expect(std::span<const std::uint8_t> image, std::uint16_t targetProductId, std::uint16_t version);

    std::vector<std::uint8_t> payloadFile_;
    sim::FirmwareModel model_;
};

// The controller's state in one line, the form in which guest and host runs
// are compared: "mode=... product=0x.... version=0x.... block1=... block5=...
// image=yes|no pages=N". ReadyToCommit counts as running, as in the report.
struct ControllerSnapshot {
    bool bootloader = false;
    std::uint16_t productId = 0;
    std::uint16_t firmwareVersion = 0;
    std::vector<std::uint8_t> block1;
    std::vector<std::uint8_t> block5;
    bool imageInstalled = false;
    std::uint32_t pagesProgrammed = 0;
};
ControllerSnapshot SnapshotOf(const sim::FirmwareModel& model);
std::string SummaryLine(const ControllerSnapshot& snapshot);

}  // namespace vm
