/*
 * Builds simulated controllers that each report an old firmware version and recognisable settings,
 * puts them on a bus under a virtual clock, and drives one UpdateRun against them with an image of
 * counting bytes. UpdateRunOnBus connects bus, owner, settings journal over an in-memory store,
 * and a reporter, then hands them all to the run. Run and Check keep one order: Search, then the
 * cycle or the check, then ReleaseDevices, then Settle, and the result is read last. A failed
 * search returns at once, skipping the rest.
 */
#pragma once
// The update run on its own over simulated controllers: a search, then a
// silent cycle (or a check) with a small image, on a virtual clock.

#include "base/Products.h"
#include "host/MemoryStateStore.h"
#include "host/VirtualClock.h"
#include "sim/SimBus.h"
#include "support/SimBusOwner.h"
#include "update/UpdateReporter.h"
#include "update/UpdateRun.h"

#include <numeric>
#include <string>
#include <vector>

namespace update_test {

using sim::ControllerConfig;
using sim::Fault;

// Used as both source and target product; controllers start at OldVersion and the payload carries
// NewVersion.
constexpr std::uint16_t Product = 0x053F;
constexpr std::uint16_t OldVersion = 0x0105;
constexpr std::uint16_t NewVersion = 0x0106;
constexpr std::uint32_t PageSize = 1024;

class QuietReporter final : public UpdateReporter {
public:
    // Keeps only the status texts for a test to read; every box is answered Yes, so no question
    // stops a silent run.
    void SetStatus(int, std::string_view text) override { statuses.emplace_back(text); }
    BoxAnswer ShowBox(std::string_view, std::string_view, BoxType) override { return BoxAnswer::Yes; }
    void SetProgressRange(int, int) override {}
    void SetProgressPos(int) override {}
    void PumpMessages() override {}

    std::vector<std::string> statuses;
};

inline ControllerConfig Config(const char* name, std::vector<Fault> faults = {}, std::uint32_t busyPolls = 1) {
    ControllerConfig config;
    config.name = name;
    config.route = sim::Route::Hid;
    config.productId = Product;
    config.firmwareVersion = OldVersion;
    config.pageSize = PageSize;
    // Settings count up from 0x10, so a lost or shifted byte stands out after an update.
    std::iota(config.block1.begin(), config.block1.end(), std::uint8_t{0x10});
    config.block5 = {1, 2, 3, 4};
    config.busyPolls = busyPolls;
    config.faults = std::move(faults);
    return config;
}

// A silent run of a two-page image over the given controllers.
class UpdateRunOnBus {
public:
    // `driver`: the touch driver is there (for controllers on its routes).
    explicit UpdateRunOnBus(std::vector<ControllerConfig> controllers, bool driver = false, std::uint32_t pages = 2)
        : bus_(sim::BusSetup{driver, 0, false, std::move(controllers)}, clock_),
          owner_(bus_, clock_),
          journal_(&store_, [](std::string_view) {}),
          run_(owner_, reporter_, journal_, RunAllocator{}) {
        // Bytes 1, 2, 3 ... wrapping at 256; the default two pages are 2048 bytes, the last of
        // them 0x00.
        image_.resize(pages * PageSize);
        std::iota(image_.begin(), image_.end(), std::uint8_t{1});
        // The payload points into image_, so image_ must not be resized once this is set.
        payload_.data = image_.data();
        payload_.size = static_cast<std::uint32_t>(image_.size());
        payload_.sourceProductId = Product;
        payload_.targetProductId = Product;
        payload_.version = NewVersion;
        // The bus asks for its expected payload through this lambda, so a change to Payload()'s
        // target or version before Run reaches the simulation too.
        bus_.SetExpectedPayload([this] {
            return sim::ExpectedPayload{image_, payload_.targetProductId, payload_.version};
        });
    }

    ResultCode Run() {
        if (!run_.Search(payload_.sourceProductId, payload_.targetProductId)) return run_.Result();
        run_.Cycle(payload_, UpdateOptions{.silent = true});
        run_.ReleaseDevices();
        // Settle comes after ReleaseDevices, so State() reads the bus once the run has let go of
        // every device.
        bus_.Settle();
        return run_.Result();
    }

    // The check instead of the cycle.
    ResultCode Check(const UpdateOptions& options) {
        if (!run_.Search(payload_.sourceProductId, payload_.targetProductId)) return run_.Result();
        run_.Check(payload_, options);
        run_.ReleaseDevices();
        bus_.Settle();
        return run_.Result();
    }

    PayloadImage& Payload() { return payload_; }
    const std::vector<ControllerRecord>& Records() const { return run_.Records(); }
    // at() throws for an index past the controllers given to the constructor.
    sim::ControllerState State(std::size_t index) { return bus_.ControllerStates().at(index); }

private:
    // Declaration order is construction order: the clock and bus precede the owner that refers to
    // them, store_ precedes journal_, and run_ comes last, after everything it is handed.
    VirtualClock clock_;
    sim::SimBus bus_;
    SimBusOwner owner_;
    MemoryStateStore store_;
    SettingsJournal journal_;
    QuietReporter reporter_;
    UpdateRun run_;
    std::vector<std::uint8_t> image_;
    PayloadImage payload_;
};

}  // namespace update_test
