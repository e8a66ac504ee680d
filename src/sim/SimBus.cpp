#include "sim/SimBus.h"

#include "sim/Scenario.h"
#include "sim/SimIO.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t OpenExisting = 3;
constexpr std::size_t ListHead = 4;
constexpr std::size_t MaxListEntries = 66;
constexpr std::size_t SetupSize = FirmwareModel::SetupSize;
constexpr std::uint16_t ForeignProductBase = 0x0100;

std::string InterfacePath(std::uint16_t vendorId, std::uint16_t productId, std::uint32_t instance) {
    char path[128];
    std::snprintf(path, sizeof path, "\\\\?\\hid#vid_%04x&pid_%04x#sim&0&%u#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                  static_cast<unsigned>(vendorId), static_cast<unsigned>(productId), static_cast<unsigned>(instance));
    return path;
}

BusSetup SetupOf(const Scenario& scenario) {
    BusSetup setup;
    setup.driver = scenario.driver;
    setup.foreignHidInterfaces = scenario.foreignHidInterfaces;
    setup.keepTrace = scenario.trace;
    setup.controllers = scenario.controllers;
    return setup;
}

}  // namespace

SimBus::SimBus(const Scenario& scenario, ZQ_Clock& clock) : SimBus(SetupOf(scenario), clock) {}

SimBus::SimBus(BusSetup setup, ZQ_Clock& clock)
    : clock_(clock), driver_(setup.driver), keepTrace_(setup.keepTrace) {
    for (std::uint32_t k = 0; k < setup.foreignHidInterfaces; ++k)
        foreignPaths_.push_back(InterfacePath(ForeignVendorId, static_cast<std::uint16_t>(ForeignProductBase + k),
                                              ++nextPathInstance_));

    attachments_.reserve(setup.controllers.size());
    for (ControllerConfig& config : setup.controllers) {
        const Route route = config.route;
        Attachment attachment{FirmwareModel(std::move(config), [this] {
                                  return payload_ ? payload_() : ExpectedPayload{};
                              }),
                              0, 0, 0};
        attachment.enumeratedProduct = attachment.model.ProductId();
        attachment.instance = route == Route::Hid ? ++nextPathInstance_ : NextDriverNumber();
        attachments_.push_back(std::move(attachment));
    }
}

SimBus::~SimBus() = default;

std::unique_ptr<ZQ_IO> SimBus::CreateChannel() { return std::make_unique<SimIO>(*this); }

void SimBus::SetExpectedImage(std::function<std::span<const std::uint8_t>()> image) {
    if (!image) {
        payload_ = nullptr;
        return;
    }
    payload_ = [image = std::move(image)] { return ExpectedPayload{image(), AnyProduct, NoVersion}; };
}

void SimBus::SetExpectedPayload(PayloadSource payload) { payload_ = std::move(payload); }

void SimBus::Settle() {
    for (Attachment& attachment : attachments_) attachment.model.CompleteReenumeration();
}

std::vector<ControllerState> SimBus::ControllerStates() {
    std::vector<ControllerState> states;
    for (Attachment& attachment : attachments_) {
        const FirmwareModel& model = attachment.model;
        ControllerState state;
        state.name = model.Config().name;
        state.present = Present(attachment);
        state.mode = model.Mode();
        state.productId = model.ProductId();
        state.firmwareVersion = model.FirmwareVersion();
        state.block1 = model.SettingsBlock1();
        state.block5 = model.SettingsBlock5();
        state.imageInstalled = model.ImageInstalled();
        state.pagesProgrammed = model.PagesProgrammed();
        state.transfers = attachment.transfers;
        states.push_back(std::move(state));
    }
    return states;
}

std::optional<std::string> SimBus::PathOf(std::size_t index) {
    Attachment& attachment = attachments_.at(index);
    if (attachment.model.Config().route != Route::Hid || !Present(attachment)) return std::nullopt;
    return ControllerPath(attachment);
}

std::optional<int> SimBus::NumberOf(std::size_t index) {
    Attachment& attachment = attachments_.at(index);
    if (attachment.model.Config().route == Route::Hid || !Present(attachment)) return std::nullopt;
    return static_cast<int>(attachment.instance);
}

// ---------------------------------------------------------------------------
// Presence and handles.

bool SimBus::Present(Attachment& attachment) {
    if (!attachment.model.OnBus(clock_.NowMs())) return false;
    const std::uint16_t product = attachment.model.ProductId();
    if (product != attachment.enumeratedProduct) {
        attachment.enumeratedProduct = product;
        attachment.instance =
            attachment.model.Config().route == Route::Hid ? ++nextPathInstance_ : NextDriverNumber();
    }
    return true;
}

std::uint32_t SimBus::NextDriverNumber() {
    if (++nextDriverNumber_ > 0xFFFF) nextDriverNumber_ = 1;
    return nextDriverNumber_;
}

std::string SimBus::ControllerPath(const Attachment& attachment) const {
    return InterfacePath(attachment.model.VendorId(), attachment.enumeratedProduct, attachment.instance);
}

SimBus::Handle* SimBus::Find(ZQ_Handle handle) {
    const auto found = handles_.find(handle);
    return found == handles_.end() ? nullptr : &found->second;
}

SimBus::Attachment* SimBus::Reach(Handle& handle) {
    if (handle.kind != Handle::Kind::Controller) return nullptr;
    Attachment& attachment = attachments_[handle.index];
    if (!Present(attachment) || attachment.model.Generation() != handle.generation) return nullptr;
    return &attachment;
}

SimBus::Attachment* SimBus::HidController(const Handle& handle) {
    if (handle.kind != Handle::Kind::Controller) return nullptr;
    Attachment& attachment = attachments_[handle.index];
    return attachment.model.Config().route == Route::Hid ? &attachment : nullptr;
}

ZQ_Handle SimBus::Issue(Handle handle) {
    const ZQ_Handle value = nextHandle_++;
    handles_.emplace(value, std::move(handle));
    return value;
}

void SimBus::Record(Attachment& attachment, const char* op, std::span<const std::uint8_t> bytes) {
    ++attachment.transfers;
    if (keepTrace_)
        trace_.push_back(TraceEntry{attachment.model.Config().name, op, {bytes.begin(), bytes.end()}});
}

// ---------------------------------------------------------------------------
// Channel operations.

ZQ_Handle SimBus::OpenDriver(int number, std::uint32_t flags) {
    const OpenMode mode = DecodeOpenFlags(flags);
    if (!driver_ || mode.disposition != OpenExisting || !mode.read || number < 0) return ZQ_InvalidHandle;
    if (number == 0) return Issue({Handle::Kind::DriverControl, 0, 0, std::nullopt});
    if (!mode.write) return ZQ_InvalidHandle;
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
        Attachment& attachment = attachments_[i];
        if (attachment.model.Config().route == Route::Hid || !Present(attachment)) continue;
        if (attachment.instance != static_cast<std::uint32_t>(number)) continue;
        if (!attachment.model.Open()) return ZQ_InvalidHandle;
        return Issue({Handle::Kind::Controller, i, attachment.model.Generation(), std::nullopt});
    }
    return ZQ_InvalidHandle;
}

ZQ_Handle SimBus::OpenDevice(const std::string& path, std::uint32_t flags) {
    if (DecodeOpenFlags(flags).disposition != OpenExisting) return ZQ_InvalidHandle;
    for (std::size_t k = 0; k < foreignPaths_.size(); ++k)
        if (foreignPaths_[k] == path) return Issue({Handle::Kind::Foreign, k, 0, std::nullopt});
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
        Attachment& attachment = attachments_[i];
        if (attachment.model.Config().route != Route::Hid || !Present(attachment)) continue;
        if (ControllerPath(attachment) != path) continue;
        if (!attachment.model.Open()) return ZQ_InvalidHandle;
        return Issue({Handle::Kind::Controller, i, attachment.model.Generation(), std::nullopt});
    }
    return ZQ_InvalidHandle;
}

bool SimBus::Close(ZQ_Handle handle) {
    if (handle == ZQ_InvalidHandle) return true;
    return handles_.erase(handle) > 0;
}

bool SimBus::Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) {
    if (transferred) *transferred = 0;
    Handle* open = Find(handle);
    if (!open || open->kind != Handle::Kind::Controller || HidController(*open)) return false;
    Attachment& attachment = attachments_[open->index];
    std::optional<std::vector<std::uint8_t>> pending = std::move(open->pending);
    open->pending.reset();
    if (!Reach(*open) || !pending) {
        Record(attachment, "read", {});
        return false;
    }
    const std::size_t copied = std::min(buffer.size(), pending->size());
    std::copy_n(pending->begin(), copied, buffer.begin());
    Record(attachment, "read", buffer.first(copied));
    if (transferred) *transferred = static_cast<std::uint32_t>(copied);
    return true;
}

bool SimBus::Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) {
    if (transferred) *transferred = 0;
    Handle* open = Find(handle);
    if (!open || open->kind != Handle::Kind::Controller || HidController(*open)) return false;
    Attachment& attachment = attachments_[open->index];
    open->pending.reset();
    Record(attachment, "write", data);
    if (!Reach(*open) || data.size() < SetupSize) return false;

    const auto setup = data.first<SetupSize>();
    auto reply = attachment.model.Control(setup, data.subspan(SetupSize));
    if (!reply) return false;
    if (setup[0] & 0x80) open->pending = std::move(*reply);
    if (transferred) *transferred = static_cast<std::uint32_t>(data.size());
    return true;
}

bool SimBus::Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t>, std::span<std::uint8_t> out,
                     std::uint32_t* returned) {
    if (kind != ListDevices) return false;
    Handle* open = Find(handle);
    if (!open || open->kind != Handle::Kind::DriverControl || out.size() < ListHead) return false;

    std::vector<std::uint16_t> numbers;
    for (Attachment& attachment : attachments_) {
        if (attachment.model.Config().route == Route::Hid || !Present(attachment)) continue;
        numbers.push_back(static_cast<std::uint16_t>(attachment.instance));
    }
    const std::size_t room = std::min(MaxListEntries, (out.size() - ListHead) / 2);
    const std::size_t count = std::min(room, numbers.size());

    std::fill(out.begin(), out.end(), std::uint8_t{0});
    out[0] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[ListHead + 2 * i] = static_cast<std::uint8_t>(numbers[i] & 0xFF);
        out[ListHead + 2 * i + 1] = static_cast<std::uint8_t>(numbers[i] >> 8);
    }
    if (returned) *returned = static_cast<std::uint32_t>(ListHead + 2 * count);
    return true;
}

bool SimBus::HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes) {
    Handle* open = Find(handle);
    if (!open) return false;
    if (open->kind == Handle::Kind::Foreign) {
        attributes = {ForeignVendorId, static_cast<std::uint16_t>(ForeignProductBase + open->index), 1};
        return true;
    }
    if (!HidController(*open)) return false;
    Attachment* attachment = Reach(*open);
    if (!attachment) return false;
    const auto ids = attachment->model.Attributes();
    if (!ids) return false;
    attributes = {ids->vendorId, ids->productId, ids->version};
    return true;
}

bool SimBus::HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count) {
    Handle* open = Find(handle);
    if (!open) return false;
    if (open->kind == Handle::Kind::Foreign) {
        count = 1;
        return true;
    }
    if (!HidController(*open)) return false;
    Attachment* attachment = Reach(*open);
    if (!attachment) return false;
    count = attachment->model.Config().featureValueCaps;
    return true;
}

bool SimBus::HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) {
    Handle* open = Find(handle);
    Attachment* attachment = open ? HidController(*open) : nullptr;
    if (!attachment) return false;
    const bool ok = !buffer.empty() && Reach(*open) && attachment->model.GetFeature(buffer[0], buffer);
    Record(*attachment, "getFeature", buffer);
    return ok;
}

bool SimBus::HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report) {
    Handle* open = Find(handle);
    Attachment* attachment = open ? HidController(*open) : nullptr;
    if (!attachment) return false;
    Record(*attachment, "setFeature", report);
    return Reach(*open) && attachment->model.SetFeature(report);
}

std::vector<std::string> SimBus::PresentHidPaths() {
    std::vector<std::string> paths = foreignPaths_;
    for (Attachment& attachment : attachments_)
        if (attachment.model.Config().route == Route::Hid && Present(attachment))
            paths.push_back(ControllerPath(attachment));
    return paths;
}

}  // namespace sim
