/*
 * Builds one scenario controller as a firmware model that expects a given payload. Load reads the
 * scenario and checks that its resource setting matches whether an image file was given. It then
 * reads the bytes and picks one of two constructors. The header constructor parses the payload
 * header and passes the image behind it, with the header's product ID and version, to Expect. The
 * image-only constructor passes the whole file with AnyProductId and NoVersion. Expect gets a view
 * into payloadFile_, which the controller owns next to the model. SnapshotOf and SummaryLine
 * reduce a model to the one line in which runs are compared.
 */
#include "vm/guest/EmulatedController.h"

#include "base/Products.h"
#include "sim/Hex.h"
#include "sim/Report.h"
#include "sim/Scenario.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vm {
namespace {

// Gives nullopt when the file cannot be opened or a read fails. An empty file gives an empty
// vector, not nullopt, so callers check the size themselves.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end always sets eof and fail, so only bad() marks a real read error.
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

EmulatedController::EmulatedController(sim::ControllerConfig config, std::vector<std::uint8_t> payloadFile)
    : payloadFile_(std::move(payloadFile)), model_(std::move(config)) {
    PayloadHeader header{};
    std::span<const std::uint8_t> image;
    // A file shorter than a header leaves a default-constructed header and an empty image. Load
    // rejects such files, so only direct construction reaches that case.
    if (payloadFile_.size() >= PayloadHeaderSize) {
        header = ParsePayloadHeader(
            std::span<const std::uint8_t, PayloadHeaderSize>(payloadFile_.data(), PayloadHeaderSize));
        // The program downloads `size` bytes from behind the header; a file
        // shorter than that holds only what it holds.
        const std::size_t available = payloadFile_.size() - PayloadHeaderSize;
        // The image is the smaller of header.size and what follows the header. With header.size
        // 4096 and 1000 bytes after the header, the image is those 1000 bytes. With header.size
        // 100, any bytes past the first 100 are ignored.
        image = std::span<const std::uint8_t>(payloadFile_)
                    .subspan(PayloadHeaderSize, std::min<std::size_t>(header.size, available));
    }
    Expect(image, header.targetProductId, header.version);
}

EmulatedController::EmulatedController(sim::ControllerConfig config, std::vector<std::uint8_t> image, ImageOnly)
    : payloadFile_(std::move(image)), model_(std::move(config)) {
    Expect(payloadFile_, AnyProductId, NoVersion);
}

// The constructor taking ImageOnly is private, so make_unique cannot call it; new is used inside
// the class instead.
std::unique_ptr<EmulatedController> EmulatedController::ForImageFile(sim::ControllerConfig config,
                                                                     std::vector<std::uint8_t> image) {
    return std::unique_ptr<EmulatedController>(
        new EmulatedController(std::move(config), std::move(image), ImageOnly{}));
}

void EmulatedController::Expect(std::span<const std::uint8_t> image, std::uint16_t targetProductId,
                                std::uint16_t version) {
    const sim::ExpectedPayload expected{image, targetProductId, version};
    // The lambda holds its own copy of the description, so each call of the payload source returns
    // the same values.
    model_.SetPayloadSource([expected] { return expected; });
}

EmulatedController::LoadResult EmulatedController::Load(const std::string& scenarioPath, std::size_t index,
                                                        const std::string& imageFile) {
    sim::ScenarioResult loaded = sim::LoadScenario(scenarioPath);
    if (!loaded.scenario) return {nullptr, loaded.error};
    sim::Scenario& scenario = *loaded.scenario;
    if (index >= scenario.controllers.size()) {
        return {nullptr, scenarioPath + ": controllers: no controller " + std::to_string(index)};
    }
    if (!imageFile.empty()) {
        // An image file only goes with a placeholder resource, and no image file only goes with a
        // File resource; any other pairing is an error line.
        if (scenario.resource != sim::ResourceChoice::Placeholder) {
            return {nullptr, scenarioPath + ": resource: must be \"placeholder\" for a program given a payload file"};
        }
        std::optional<std::vector<std::uint8_t>> image = ReadFileBytes(imageFile);
        // An unreadable file and an empty one are both refused, so the image-only controller never
        // expects zero bytes.
        if (!image || image->empty()) return {nullptr, imageFile + ": cannot read the payload file, or it is empty"};
        return {ForImageFile(std::move(scenario.controllers[index]), std::move(*image)), {}};
    }
    if (scenario.resource != sim::ResourceChoice::File) {
        return {nullptr, scenarioPath + ": resource: must name the payload file the program carries"};
    }
    std::optional<std::vector<std::uint8_t>> payload = ReadFileBytes(scenario.resourcePath);
    if (!payload) return {nullptr, scenarioPath + ": resource: cannot read " + scenario.resourcePath};
    // A payload file shorter than its header is refused here, so the header constructor always
    // parses a full header when reached through Load.
    if (payload->size() < PayloadHeaderSize) {
        return {nullptr, scenarioPath + ": resource: shorter than a payload header: " + scenario.resourcePath};
    }
    // The controller's config is moved out of the scenario, which is dropped on return.
    return {std::make_unique<EmulatedController>(std::move(scenario.controllers[index]), std::move(*payload)), {}};
}

ControllerSnapshot SnapshotOf(const sim::FirmwareModel& model) {
    ControllerSnapshot snapshot;
    // Only Bootloader mode sets the flag, so every other mode, ReadyToCommit included, is written
    // as running.
    snapshot.bootloader = model.Mode() == sim::FirmwareMode::Bootloader;
    snapshot.productId = model.ProductId();
    snapshot.firmwareVersion = model.FirmwareVersion();
    snapshot.block1.assign(model.SettingsBlock1().begin(), model.SettingsBlock1().end());
    snapshot.block5.assign(model.SettingsBlock5().begin(), model.SettingsBlock5().end());
    snapshot.imageInstalled = model.ImageInstalled();
    snapshot.pagesProgrammed = model.PagesProgrammed();
    return snapshot;
}

// Guest and host runs are compared as text, so the order and spelling of these fields must match
// on both sides.
std::string SummaryLine(const ControllerSnapshot& snapshot) {
    std::string line = "mode=";
    line += snapshot.bootloader ? "bootloader" : "running";
    line += " product=" + sim::HexId(snapshot.productId);
    line += " version=" + sim::HexId(snapshot.firmwareVersion);
    line += " block1=" + sim::ToHex(snapshot.block1);
    line += " block5=" + sim::ToHex(snapshot.block5);
    line += snapshot.imageInstalled ? " image=yes" : " image=no";
    line += " pages=" + std::to_string(snapshot.pagesProgrammed);
    return line;
}

}  // namespace vm
