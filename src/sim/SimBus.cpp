/*
 * Simulates a bus of controllers behind the ZQ_IO channel calls, so the program can be run against
 * scripted hardware. Each controller is an Attachment that wraps a FirmwareModel, plus the bus's
 * own view of it: whether it is on the bus, its address, its path and the model generation last
 * seen. Sync brings that view up to date in time order and hands out addresses. Driver-route
 * controllers get numbers and HID-route controllers get path instances; the instance space is
 * shared with the foreign interfaces. Handles record the generation they were opened at, and every
 * transfer is counted and charged virtual time on the clock.
 */
#include "sim/SimBus.h"

#include "sim/Scenario.h"
#include "sim/SimIO.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t OpenExisting = 3;
// Bytes before the first entry of a ListDevices reply; the entry count sits in byte 0.
constexpr std::size_t ListHead = 4;
constexpr std::size_t MaxListEntries = 66;
constexpr std::size_t SetupSize = FirmwareModel::SetupSize;
// Foreign interface k gets product ForeignProductBase + k, e.g. the third one (k = 2) gets 0x0102.
constexpr std::uint16_t ForeignProductBase = 0x0100;
// Driver numbers run 1..0xFFFF and then wrap to 1, so 0 is never handed to a controller.
constexpr std::uint32_t MaxDriverNumber = 0xFFFF;

// A path as Windows gives it: vendor and product, then the instance.
std::string UniquePath(std::uint16_t vendorId, std::uint16_t productId, std::uint32_t instance) {
    // The vendor and product are four hex digits each and the instance is at most ten decimal
    // digits, so the text fits; snprintf would truncate rather than overflow.
    char path[128];
    std::snprintf(path, sizeof path, "\\\\?\\hid#vid_%04x&pid_%04x#sim&0&%u#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                  static_cast<unsigned>(vendorId), static_cast<unsigned>(productId), static_cast<unsigned>(instance));
    return path;
}

// A path that, like a hidraw node's name, names nothing but the instance.
std::string ReusePath(std::uint32_t instance) {
    char path[96];
    std::snprintf(path, sizeof path, "\\\\?\\hid#sim&0&%u&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                  static_cast<unsigned>(instance));
    return path;
}

// e.g. Port(1, 3) is "sim-1-3": hub 1 holds the controllers and hub 2 the foreign interfaces, with
// positions counting from 1.
std::string Port(int hub, std::size_t position) {
    return "sim-" + std::to_string(hub) + "-" + std::to_string(position);
}

BusSetup SetupOf(const Scenario& scenario, std::vector<std::optional<FirmwareState>> startStates) {
    BusSetup setup;
    setup.driver = scenario.driver;
    setup.foreignHidInterfaces = scenario.foreignHidInterfaces;
    setup.keepTrace = scenario.trace;
    setup.controllers = scenario.controllers;
    setup.addresses = scenario.addresses;
    setup.transferLatencyUs = scenario.transferLatencyUs;
    setup.portPaths = scenario.portPaths;
    setup.startStates = std::move(startStates);
    return setup;
}

}  // namespace

SimBus::SimBus(const Scenario& scenario, ZQ_Clock& clock, std::vector<std::optional<FirmwareState>> startStates)
    : SimBus(SetupOf(scenario, std::move(startStates)), clock) {}

SimBus::SimBus(BusSetup setup, ZQ_Clock& clock)
    : clock_(clock),
      driver_(setup.driver),
      keepTrace_(setup.keepTrace),
      addresses_(setup.addresses),
      latencyUs_(setup.transferLatencyUs),
      portPaths_(setup.portPaths) {
    // Foreign interfaces take path instances before any controller, so with N of them the
    // controllers' HID instances start at N + 1 in either address mode.
    for (std::uint32_t k = 0; k < setup.foreignHidInterfaces; ++k) {
        const std::uint32_t instance = ++nextPathInstance_;
        const std::string path =
            addresses_ == AddressMode::Reuse
                ? ReusePath(instance)
                : UniquePath(ForeignVendorId, static_cast<std::uint16_t>(ForeignProductBase + k), instance);
        foreign_.push_back(ForeignInterface{path, instance, Port(2, k + 1)});
    }

    attachments_.reserve(setup.controllers.size());
    for (std::size_t i = 0; i < setup.controllers.size(); ++i) {
        // The callback reads payload_ when the model asks, so a later SetExpectedPayload or
        // SetExpectedImage still reaches models built here; an empty ExpectedPayload stands for
        // none set.
        Attachment attachment{FirmwareModel(std::move(setup.controllers[i]),
                                            [this] { return payload_ ? payload_() : ExpectedPayload{}; }),
                              Port(1, i + 1),
                              false,
                              0,
                              std::nullopt,
                              {},
                              0,
                              0};
        // Start states past the end of the list, or empty ones, leave that controller in its fresh
        // state.
        if (i < setup.startStates.size() && setup.startStates[i]) attachment.model.Restore(*setup.startStates[i]);
        attachment.onBus = attachment.model.OnBus(clock_.NowMs());  // off the bus when it arrives later
        // Taking the current generation keeps Sync from reading a restored state as a departure.
        attachment.seenGeneration = attachment.model.Generation();
        attachments_.push_back(std::move(attachment));
        // Controllers on the bus at start get addresses in scenario order, e.g. 1, 2, 3 in Reuse
        // mode without foreign interfaces.
        if (attachments_.back().onBus) GiveAddress(attachments_.back());
    }
}

SimBus::~SimBus() = default;

std::unique_ptr<ZQ_IO> SimBus::CreateChannel() { return std::make_unique<SimIO>(*this); }

// An empty function clears the payload; otherwise the image is fetched anew on every request and
// accepts any product id and no particular version.
void SimBus::SetExpectedImage(std::function<std::span<const std::uint8_t>()> image) {
    if (!image) {
        payload_ = nullptr;
        return;
    }
    payload_ = [image = std::move(image)] { return ExpectedPayload{image(), AnyProductId, NoVersion}; };
}

void SimBus::SetExpectedPayload(PayloadSource payload) { payload_ = std::move(payload); }

void SimBus::Settle() {
    // Forcing changed_ makes Sync scan even when no return is due yet.
    changed_ = true;
    Sync();
    // The pending returns complete in the order they were due, each taking its address in turn.
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < attachments_.size(); ++i)
        if (attachments_[i].model.ReturnsAt()) pending.push_back(i);
    std::stable_sort(pending.begin(), pending.end(), [this](std::size_t a, std::size_t b) {
        return *attachments_[a].model.ReturnsAt() < *attachments_[b].model.ReturnsAt();
    });
    // Syncing after each completion gives that controller its address before the next one returns,
    // which decides who gets the lowest free address in Reuse mode; stable_sort keeps index order
    // for equal times.
    for (const std::size_t i : pending) {
        attachments_[i].model.CompleteReenumeration();
        changed_ = true;
        Sync();
    }
}

// Presence here is the bus's view after Sync, not the model's own answer.
std::vector<ControllerState> SimBus::ControllerStates() {
    Sync();
    std::vector<ControllerState> states;
    for (Attachment& attachment : attachments_) {
        const FirmwareModel& model = attachment.model;
        ControllerState state;
        state.name = model.Config().name;
        state.present = attachment.onBus;
        state.mode = model.Mode();
        state.productId = model.ProductId();
        state.firmwareVersion = model.FirmwareVersion();
        state.block1 = model.SettingsBlock1();
        state.block5 = model.SettingsBlock5();
        state.imageInstalled = model.ImageInstalled();
        state.pagesProgrammed = model.PagesProgrammed();
        state.transfers = attachment.transfers;
        state.commandCounts = model.CommandCounts();
        states.push_back(std::move(state));
    }
    return states;
}

std::optional<std::string> SimBus::PathOf(std::size_t index) {
    Attachment& attachment = attachments_.at(index);
    if (!HidRoute(attachment) || !Present(attachment)) return std::nullopt;
    return attachment.path;
}

// Present implies an address, since every arrival goes through GiveAddress.
std::optional<int> SimBus::NumberOf(std::size_t index) {
    Attachment& attachment = attachments_.at(index);
    if (HidRoute(attachment) || !Present(attachment)) return std::nullopt;
    return static_cast<int>(*attachment.address);
}

// ---------------------------------------------------------------------------
// Presence and addresses.

void SimBus::Sync() {
    const std::uint64_t now = clock_.NowMs();
    // Nobody left since the last look and nobody is due back yet: nothing to
    // do, however many controllers there are.
    if (!changed_ && now < nextReturnMs_) return;
    changed_ = false;
    struct Change {
        std::uint64_t at = 0;
        bool arrival = false;
        std::size_t index = 0;
    };
    std::vector<Change> changes;
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
        Attachment& attachment = attachments_[i];
        FirmwareModel& model = attachment.model;
        const bool on = model.OnBus(now);
        bool seenOn = attachment.onBus;
        // A new generation means the controller left since the last look: a leave is recorded if
        // the bus still had it on, and it is then treated as off, so a leave followed by a quick
        // return yields both a leave and an arrival.
        if (model.Generation() != attachment.seenGeneration) {
            attachment.seenGeneration = model.Generation();
            if (seenOn) changes.push_back({model.LastLeftMs(), false, i});
            seenOn = false;
        }
        if (on && !seenOn) changes.push_back({model.LastReturnMs(), true, i});
    }
    // The earliest change any model expects; until then the early return above skips the scan.
    nextReturnMs_ = std::numeric_limits<std::uint64_t>::max();
    for (const Attachment& attachment : attachments_)
        if (const auto next = attachment.model.NextChangeAt()) nextReturnMs_ = std::min(nextReturnMs_, *next);
    if (changes.empty()) return;

    // In the order it happened: at one moment, leaving before coming back.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        if (a.at != b.at) return a.at < b.at;
        // e.g. A leaves at 500 ms and B arrives at 500 ms: A is handled first, so in Reuse mode B
        // may take A's freed address.
        return !a.arrival && b.arrival;
    });
    for (const Change& change : changes) {
        Attachment& attachment = attachments_[change.index];
        attachment.onBus = change.arrival;
        // In Unique mode a leaving controller keeps its address so GiveAddress can give it back if
        // the product is unchanged.
        if (change.arrival)
            GiveAddress(attachment);
        else if (addresses_ == AddressMode::Reuse)
            attachment.address.reset();
    }
}

// In Reuse mode this takes the lowest free number on the controller's route; otherwise it keeps
// the old address unless there is none or the product id changed since the last enumeration. A HID
// controller's path is rebuilt either way.
void SimBus::GiveAddress(Attachment& attachment) {
    const bool hid = HidRoute(attachment);
    const std::uint16_t product = attachment.model.ProductId();
    if (addresses_ == AddressMode::Reuse) {
        attachment.address = LowestFreeAddress(hid);
    } else if (!attachment.address || product != attachment.enumeratedProduct) {
        attachment.address = hid ? ++nextPathInstance_ : NextDriverNumber();
    }
    attachment.enumeratedProduct = product;
    if (hid) attachment.path = FormatPath(attachment);
}

// Finds the smallest positive number not held on the same route, and for HID also not held by a
// foreign interface. e.g. used {1, 2, 4}: 1 and 2 match in turn, 4 > 3 stops, giving 3. Duplicates
// such as {1, 1, 2} still give 3.
std::uint32_t SimBus::LowestFreeAddress(bool hid) const {
    std::vector<std::uint32_t> used;
    if (hid)
        for (const ForeignInterface& foreign : foreign_) used.push_back(foreign.instance);
    for (const Attachment& attachment : attachments_)
        if (HidRoute(attachment) == hid && attachment.address) used.push_back(*attachment.address);
    std::sort(used.begin(), used.end());
    std::uint32_t address = 1;
    for (const std::uint32_t taken : used) {
        if (taken > address) break;
        if (taken == address) ++address;
    }
    return address;
}

bool SimBus::Present(Attachment& attachment) {
    Sync();
    // The model keeps its own notion of time, so it is advanced before it is queried.
    attachment.model.OnBus(clock_.NowMs());  // its own clock, for what it is asked next
    return attachment.onBus;
}

// A call may have made the model leave; marking changed_ makes the next Sync notice before
// nextReturnMs_.
void SimBus::Spoken(Attachment& attachment) {
    if (attachment.model.Generation() != attachment.seenGeneration) changed_ = true;
}

std::uint32_t SimBus::NextDriverNumber() {
    if (++nextDriverNumber_ > MaxDriverNumber) nextDriverNumber_ = 1;
    return nextDriverNumber_;
}

// Unique paths use the product seen at enumeration, so a path stays the same until the controller
// is enumerated again.
std::string SimBus::FormatPath(const Attachment& attachment) const {
    const std::uint32_t instance = attachment.address.value_or(0);
    if (addresses_ == AddressMode::Reuse) return ReusePath(instance);
    return UniquePath(attachment.model.VendorId(), attachment.enumeratedProduct, instance);
}

SimBus::Handle* SimBus::Find(ZQ_Handle handle) {
    const auto found = handles_.find(handle);
    return found == handles_.end() ? nullptr : &found->second;
}

// A handle opened before a re-enumeration stays dead even after the controller comes back, because
// the generation no longer matches.
SimBus::Attachment* SimBus::Reach(Handle& handle) {
    if (handle.kind != Handle::Kind::Controller) return nullptr;
    Attachment& attachment = attachments_[handle.index];
    if (!Present(attachment) || attachment.model.Generation() != handle.generation) return nullptr;
    return &attachment;
}

// This only checks the route, not presence; callers use Reach for that.
SimBus::Attachment* SimBus::HidController(const Handle& handle) {
    if (handle.kind != Handle::Kind::Controller) return nullptr;
    Attachment& attachment = attachments_[handle.index];
    return attachment.model.Config().route == Route::Hid ? &attachment : nullptr;
}

// Each handle takes the next counter value.
ZQ_Handle SimBus::Issue(Handle handle) {
    const ZQ_Handle value = nextHandle_++;
    handles_.emplace(value, std::move(handle));
    return value;
}

// Every attempt is counted and charged, failed ones included.
void SimBus::Record(Attachment& attachment, const char* op, std::span<const std::uint8_t> bytes) {
    ++attachment.transfers;
    if (keepTrace_) trace_.push_back(TraceEntry{attachment.model.Config().name, op, {bytes.begin(), bytes.end()}});
    Charge();
}

// Latency builds up in microseconds and is slept in whole milliseconds, with the remainder carried
// over. e.g. 300 µs: the fourth transfer reaches 1200, sleeps 1 ms and keeps 200. With 0 it never
// sleeps.
void SimBus::Charge() {
    constexpr std::uint32_t UsPerMs = 1000;
    owedUs_ += latencyUs_;
    if (owedUs_ < UsPerMs) return;
    clock_.Sleep(owedUs_ / UsPerMs);
    owedUs_ %= UsPerMs;
}

// ---------------------------------------------------------------------------
// Channel operations.

ZQ_Handle SimBus::OpenDriver(int number, std::uint32_t flags) {
    const OpenMode mode = DecodeOpenFlags(flags);
    // Number 0 opens the control handle used for listing, which needs only read access; a
    // controller also needs write access and a present driver-route controller holding that
    // number.
    if (!driver_ || mode.disposition != OpenExisting || !mode.read || number < 0) return ZQ_InvalidHandle;
    if (number == 0) return Issue({Handle::Kind::DriverControl, 0, 0, std::nullopt});
    if (!mode.write) return ZQ_InvalidHandle;
    Sync();
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
        Attachment& attachment = attachments_[i];
        if (HidRoute(attachment) || !attachment.onBus) continue;
        if (attachment.address != static_cast<std::uint32_t>(number)) continue;
        attachment.model.OnBus(clock_.NowMs());
        // Open may refuse, or may change the model's generation, hence Spoken; the handle records
        // the generation after Open.
        const bool opened = attachment.model.Open();
        Spoken(attachment);
        if (!opened) return ZQ_InvalidHandle;
        return Issue({Handle::Kind::Controller, i, attachment.model.Generation(), std::nullopt});
    }
    return ZQ_InvalidHandle;
}

ZQ_Handle SimBus::OpenDevice(const std::string& path, std::uint32_t flags) {
    if (DecodeOpenFlags(flags).disposition != OpenExisting) return ZQ_InvalidHandle;
    // Foreign paths are matched first, without a Sync.
    for (std::size_t k = 0; k < foreign_.size(); ++k)
        if (foreign_[k].path == path) return Issue({Handle::Kind::Foreign, k, 0, std::nullopt});
    Sync();
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
        Attachment& attachment = attachments_[i];
        if (!HidRoute(attachment) || !attachment.onBus) continue;
        if (attachment.path != path) continue;
        attachment.model.OnBus(clock_.NowMs());
        const bool opened = attachment.model.Open();
        Spoken(attachment);
        if (!opened) return ZQ_InvalidHandle;
        return Issue({Handle::Kind::Controller, i, attachment.model.Generation(), std::nullopt});
    }
    return ZQ_InvalidHandle;
}

bool SimBus::Close(ZQ_Handle handle) {
    // Closing the invalid handle counts as success; unknown handles fail.
    if (handle == ZQ_InvalidHandle) return true;
    return handles_.erase(handle) > 0;
}

bool SimBus::Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) {
    if (transferred) *transferred = 0;
    Handle* open = Find(handle);
    if (!open || open->kind != Handle::Kind::Controller || HidController(*open)) return false;
    Attachment& attachment = attachments_[open->index];
    // The reply left by the last write is used up whatever happens, so a second read without a new
    // write fails.
    std::optional<std::vector<std::uint8_t>> pending = std::move(open->pending);
    open->pending.reset();
    if (!Reach(*open) || !pending) {
        Record(attachment, "read", {});
        return false;
    }
    // A short buffer takes the first bytes of the reply and drops the rest.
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
    // Recorded before the presence check, so writes to stale handles still count and cost time.
    Record(attachment, "write", data);
    if (!Reach(*open) || data.size() < SetupSize) return false;

    // The data must start with a setup packet; anything after it is passed as the data stage.
    const auto setup = data.first<SetupSize>();
    auto reply = attachment.model.Control(setup, data.subspan(SetupSize));
    Spoken(attachment);
    if (!reply) return false;
    // The top bit of the setup packet's first byte marks a device-to-host request in USB; only
    // those replies are kept for the next Read.
    if (setup[0] & 0x80) open->pending = std::move(*reply);
    if (transferred) *transferred = static_cast<std::uint32_t>(data.size());
    return true;
}

bool SimBus::Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t>, std::span<std::uint8_t> out,
                     std::uint32_t* returned) {
    // Only ListDevices on a control handle is supported; the input span is ignored.
    if (kind != ListDevices) return false;
    Handle* open = Find(handle);
    if (!open || open->kind != Handle::Kind::DriverControl || out.size() < ListHead) return false;

    Sync();
    std::vector<std::uint16_t> numbers;
    for (const Attachment& attachment : attachments_) {
        if (HidRoute(attachment) || !attachment.onBus) continue;
        numbers.push_back(static_cast<std::uint16_t>(*attachment.address));
    }
    if (addresses_ == AddressMode::Reuse) std::sort(numbers.begin(), numbers.end());
    // e.g. a 10-byte out gives room (10 - 4) / 2 = 3; numbers {5, 2} in Reuse mode sort to {2, 5},
    // giving 02 00 00 00 02 00 05 00 00 00 and 8 returned. Each entry is little-endian, and the
    // cap keeps the count within byte 0.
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
        // Foreign interfaces answer with fixed ids and version 1, without a transfer.
        attributes = {ForeignVendorId, static_cast<std::uint16_t>(ForeignProductBase + open->index), 1};
        return true;
    }
    if (!HidController(*open)) return false;
    Attachment* attachment = Reach(*open);
    if (!attachment) return false;
    const auto ids = attachment->model.Attributes();
    Spoken(*attachment);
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
    // Read from the configuration, so the model is not asked and nothing is recorded.
    count = attachment->model.Config().featureValueCaps;
    return true;
}

bool SimBus::HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) {
    Handle* open = Find(handle);
    Attachment* attachment = open ? HidController(*open) : nullptr;
    if (!attachment) return false;
    // The first byte names the report, so an empty buffer fails before it is read. The recording
    // comes after the call, so the trace holds what was returned.
    const bool ok = !buffer.empty() && Reach(*open) && attachment->model.GetFeature(buffer[0], buffer);
    Spoken(*attachment);
    Record(*attachment, "getFeature", buffer);
    return ok;
}

bool SimBus::HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report) {
    Handle* open = Find(handle);
    Attachment* attachment = open ? HidController(*open) : nullptr;
    if (!attachment) return false;
    // Recorded before the call, so the trace holds the bytes sent, even to a stale handle.
    Record(*attachment, "setFeature", report);
    const bool ok = Reach(*open) && attachment->model.SetFeature(report);
    Spoken(*attachment);
    return ok;
}

std::vector<std::string> SimBus::PresentHidPaths() {
    Sync();
    std::vector<std::pair<std::uint32_t, std::string>> present;
    for (const ForeignInterface& foreign : foreign_) present.emplace_back(foreign.instance, foreign.path);
    for (const Attachment& attachment : attachments_)
        if (HidRoute(attachment) && attachment.onBus) present.emplace_back(*attachment.address, attachment.path);
    // Foreign interfaces come first; Reuse mode then orders by instance, stably, while Unique mode
    // keeps this order.
    if (addresses_ == AddressMode::Reuse)
        std::stable_sort(present.begin(), present.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> paths;
    for (auto& [instance, path] : present) paths.push_back(std::move(path));
    return paths;
}

std::string SimBus::PortPathOfDevice(const std::string& path) {
    // An empty string means either that port paths are off or that the path is unknown.
    if (!portPaths_) return {};
    for (const ForeignInterface& foreign : foreign_)
        if (foreign.path == path) return foreign.port;
    Sync();
    for (const Attachment& attachment : attachments_)
        if (HidRoute(attachment) && attachment.onBus && attachment.path == path) return attachment.port;
    return {};
}

std::string SimBus::PortPathOfDriverDevice(int number) {
    // Number 0 is the control handle, not a device, so it has no port.
    if (!driver_ || !portPaths_ || number <= 0) return {};
    Sync();
    for (const Attachment& attachment : attachments_)
        if (!HidRoute(attachment) && attachment.onBus && attachment.address == static_cast<std::uint32_t>(number))
            return attachment.port;
    return {};
}

}  // namespace sim
