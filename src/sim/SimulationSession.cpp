/*
 * Builds and runs one simulated session. Loading reads the scenario, its payload resource file and
 * any saved controller states; the session then owns a virtual clock and a SimBus built from them.
 * Host wraps the front end's window, console and resources and captures the payload the dialog
 * loads, so the bus can check controllers against it. Scheduled arrivals reach the dialog's
 * callback when it pumps messages or while it waits to close. The bus is settled before the report
 * is rendered or the states are written back.
 */
#include "sim/SimulationSession.h"

#include "payload/PayloadImage.h"
#include "sim/Report.h"
#include "sim/JsonFields.h"
#include "sim/StateFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

namespace sim {

namespace {

// The real wait the virtual clock is built with, together with the scenario's time scale.
void SleepForReal(double ms) { std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms)); }

// A resource made of a payload header alone, with the placeholder flags set and every other header
// field at its default.
std::vector<std::uint8_t> PlaceholderResource() {
    PayloadHeader header;
    header.flags = PlaceholderFlags;
    const auto bytes = SerializePayloadHeader(header);
    return {bytes.begin(), bytes.end()};
}

// The whole file in one read. Payload files are at most MaxPayloadFileBytes;
// anything larger is refused rather than held.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path) {
    // Opened at the end so tellg gives the size; a failed tellg yields -1, which the check below
    // refuses along with files over the limit.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > MaxPayloadFileBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

}  // namespace

// The FIRMWARE resource as the scenario gives it; the version block and the
// system error stay the platform's.
class SimulationSession::ScenarioResources final : public ZQ_Resources {
public:
    ScenarioResources(ZQ_Resources& inner, ResourceChoice choice, std::span<const std::uint8_t> bytes)
        : inner_(inner), choice_(choice), bytes_(bytes) {}

    // File and Placeholder return a view of the session's resource bytes, which must outlive this
    // object.
    ResourceBytes Payload() override {
        switch (choice_) {
            case ResourceChoice::Build: return inner_.Payload();
            case ResourceChoice::Missing: return {ResourceStatus::NotFound, {}};
            case ResourceChoice::File:
            case ResourceChoice::Placeholder: return {ResourceStatus::Ok, bytes_};
        }
        return {ResourceStatus::NotFound, {}};
    }
    ResourceBytes VersionBlock() override { return inner_.VersionBlock(); }
    std::uint32_t LastSystemError() override { return inner_.LastSystemError(); }
    std::optional<std::string> LoadErrorText(std::uint32_t resultValue) override {
        return inner_.LoadErrorText(resultValue);
    }

private:
    ZQ_Resources& inner_;
    ResourceChoice choice_;
    std::span<const std::uint8_t> bytes_;
};

SimulationSession::LoadResult SimulationSession::Load(const std::string& scenarioPath, const std::string& statePath) {
    ScenarioResult parsed = LoadScenario(scenarioPath);
    if (!parsed.scenario) return {nullptr, parsed.error};
    return FromScenario(std::move(*parsed.scenario), statePath);
}

// A resource file that cannot be read or is over the size limit stops the load with an error
// naming the scenario file.
SimulationSession::LoadResult SimulationSession::FromScenario(Scenario scenario, const std::string& statePath) {
    std::vector<std::uint8_t> resource;
    if (scenario.resource == ResourceChoice::Placeholder) resource = PlaceholderResource();
    if (scenario.resource == ResourceChoice::File) {
        std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(scenario.resourcePath);
        if (!bytes) return {nullptr, scenario.file + ": resource: cannot read " + scenario.resourcePath};
        resource = std::move(*bytes);
    }
    std::vector<std::optional<FirmwareState>> startStates;
    // With a state file named, a load or match error stops the session; the matched states go to
    // the bus by controller position.
    if (!statePath.empty()) {
        StateFileResult saved = LoadStateFile(statePath);
        if (!saved.error.empty()) return {nullptr, saved.error};
        StartStates matched = MatchStates(scenario.controllers, saved.controllers, statePath);
        if (!matched.error.empty()) return {nullptr, matched.error};
        startStates = std::move(matched.states);
    }
    return {std::unique_ptr<SimulationSession>(
                new SimulationSession(std::move(scenario), std::move(resource), statePath, std::move(startStates))),
            {}};
}

// Members are initialised in declaration order, so scenario_ and clock_ already exist when the bus
// is built from them; reordering the declarations would break this.
SimulationSession::SimulationSession(Scenario scenario, std::vector<std::uint8_t> resourceBytes, std::string statePath,
                                     std::vector<std::optional<FirmwareState>> startStates)
    : scenario_(std::move(scenario)),
      statePath_(std::move(statePath)),
      resourceBytes_(std::move(resourceBytes)),
      clock_(scenario_.timeScale, SleepForReal),
      bus_(std::make_unique<SimBus>(scenario_, clock_, std::move(startStates))) {
    // Only arrivals after time 0 are scheduled; the stable sort keeps scenario order among
    // controllers due at the same millisecond.
    for (const ControllerConfig& controller : scenario_.controllers) {
        if (controller.arrivesAtMs && *controller.arrivesAtMs > 0)
            arrivals_.push_back(Arrival{*controller.arrivesAtMs, controller.name});
    }
    std::stable_sort(arrivals_.begin(), arrivals_.end(),
                     [](const Arrival& a, const Arrival& b) { return a.atMs < b.atMs; });
}

// Saves once when SaveState was never called; a failure can only be printed here, as a destructor
// has no caller to return it to.
SimulationSession::~SimulationSession() {
    if (statePath_.empty() || stateSaved_) return;
    std::string error;
    if (!SaveState(error)) std::fprintf(stderr, "%s\n", error.c_str());
}

DialogHost SimulationSession::Host(ZQ_Window& window, ZQ_Console& console, ZQ_Resources& resources) {
    std::optional<ScriptedAnswers> answers;
    if (scenario_.answers) {
        answers = ScriptedAnswers{scenario_.answers->confirm, scenario_.answers->openFile,
                                  scenario_.answers->closeWhenParked};
    }
    // Every message pump of the dialog then delivers the arrivals whose time the clock has
    // reached.
    window_ = std::make_unique<RecordingWindow>(window, events_, answers);
    window_->OnPump([this] { DeliverDueArrivals(); });
    console_ = std::make_unique<RecordingConsole>(console, events_, scenario_.answers.has_value());
    resources_ = std::make_unique<ScenarioResources>(resources, scenario_.resource, resourceBytes_);
    DialogHost host{*window_, *console_, *resources_, clock_, [this] { return bus_->CreateChannel(); }};
    // The controllers check what they are sent against the payload. An image
    // inside the scenario's resource is read where it lies; one from a file is
    // copied, as the dialog releases its own buffer when it is destroyed.
    host.payloadLoaded = [this](const PayloadImage& payload) {
        const std::span<const std::uint8_t> image = payload.Image();
        // Only the first non-empty image is kept; later loads change nothing.
        if (imageCaptured_ || image.empty()) return;
        const std::uint8_t* const first = resourceBytes_.data();
        // std::less_equal gives a total order even for unrelated pointers, so this range test is
        // well defined; e.g. a 100-byte resource at first holds a 40-byte image at first+60, whose
        // end first+100 is not past the resource's.
        const bool inResource = !resourceBytes_.empty() && std::less_equal<>()(first, image.data()) &&
                                std::less_equal<>()(image.data() + image.size(), first + resourceBytes_.size());
        if (inResource) {
            expectedImage_ = image;
        } else {
            imageCopy_.assign(image.begin(), image.end());
            expectedImage_ = imageCopy_;
        }
        expectedTarget_ = payload.targetProductId;
        expectedVersion_ = payload.version;
        imageCaptured_ = true;
    };
    // The lambda reads the members when called, so until a payload is captured it yields an empty
    // image with AnyProductId and NoVersion.
    bus_->SetExpectedPayload([this] { return ExpectedPayload{expectedImage_, expectedTarget_, expectedVersion_}; });
    return host;
}

// The caller must make sure an arrival is left and arrival_ is set; the event is logged and the
// index advances even when the dialog declines it.
bool SimulationSession::DeliverNextArrival() {
    events_.push_back(ArrivalEvent{arrivals_[nextArrival_].controller});
    ++nextArrival_;
    return arrival_();
}

void SimulationSession::DeliverDueArrivals() {
    // Without a receiver arrivals stay queued; otherwise each one already due is delivered,
    // without moving the clock.
    if (!arrival_) return;
    while (nextArrival_ < arrivals_.size() && arrivals_[nextArrival_].atMs <= clock_.NowMs()) DeliverNextArrival();
}

bool SimulationSession::DeliverArrivals() {
    if (!arrival_) return false;
    bool taken = false;
    while (nextArrival_ < arrivals_.size()) {
        const std::uint64_t atMs = arrivals_[nextArrival_].atMs;
        // The dialog's timer, (re)started by the last arrival it took, fires first.
        if (taken && atMs >= clock_.NowMs() + ArrivalSettleMs) break;
        // The clock only moves forward; an arrival already overdue is delivered at once.
        if (atMs > clock_.NowMs()) clock_.Sleep(static_cast<std::uint32_t>(atMs - clock_.NowMs()));
        if (DeliverNextArrival()) taken = true;
    }
    return taken;
}

bool SimulationSession::WaitForClose(const std::function<bool()>& frontEndWait) {
    // An arrival the dialog took gives it work again, so the wait ends without a close.
    if (DeliverArrivals()) return false;
    bool closed = false;
    // A scripted window answers from the scenario and the front end's wait is not used; with no
    // front-end wait the dialog counts as not closed.
    if (window_ && window_->Scripted()) {
        closed = window_->CloseWhenParked();
    } else {
        closed = frontEndWait && frontEndWait();
    }
    if (closed && window_) window_->RecordUserClose();
    return closed;
}

std::string SimulationSession::Report(int exitStatus, ResultCode resultCode) {
    // Settling first lets re-enumerating controllers finish, so presence and states in the report
    // are final; the trace is included only when the scenario asks for it.
    bus_->Settle();
    const RunSummary run{exitStatus, ToValue(resultCode), clock_.NowMs()};
    const std::vector<ControllerState> states = bus_->ControllerStates();
    return RenderReport(run, events_, states, scenario_.trace ? &bus_->Trace() : nullptr);
}

bool SimulationSession::SaveState(std::string& error) {
    if (statePath_.empty()) return true;
    // Marked before writing, so the destructor does not retry a write that failed.
    stateSaved_ = true;
    bus_->Settle();
    std::vector<NamedState> controllers;
    for (std::size_t i = 0; i < bus_->ControllerCount(); ++i) {
        const FirmwareModel& model = bus_->Model(i);
        controllers.push_back(NamedState{model.Config().name, model.State()});
    }
    if (WriteFileAtomically(statePath_, RenderStateFile(controllers))) return true;
    error = Printable(statePath_) + ": cannot write the simulation state";
    return false;
}

bool SimulationSession::WriteReport(const std::string& path, int exitStatus, ResultCode resultCode,
                                    std::string& error) {
    if (WriteReportFile(path, Report(exitStatus, resultCode))) return true;
    error = path + ": cannot write the simulation report";
    return false;
}

}  // namespace sim
