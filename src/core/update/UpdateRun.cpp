// The run's search, and the cycle over the controllers it found.

#include "update/UpdateRun.h"

#include "base/Products.h"
#include "device/ZQ_DeviceOwner.h"
#include "host/ZQ_Clock.h"
#include "update/DeviceLookup.h"
#include "update/UpdateReporter.h"

#include <algorithm>
#include <utility>

namespace {
// Restarts a cycle may spend on controllers that don't answer or stay in their bootloader.
constexpr std::int32_t CycleRetryBudget = 3;
}  // namespace

// clock_ is taken from the owner once, so every wait of the run sleeps on the owner's clock. The
// allocator is moved in, and its device factory may be empty, which Search treats as out of
// memory.
UpdateRun::UpdateRun(ZQ_DeviceOwner& owner, UpdateReporter& reporter, SettingsJournal& journal, RunAllocator allocator)
    : owner_(owner), reporter_(reporter), clock_(owner.Clock()), journal_(journal), allocator_(std::move(allocator)) {}

UpdateRun::~UpdateRun() = default;

bool UpdateRun::Search(std::uint16_t productId, std::uint16_t alternativeProductId) {
    searchProductId_ = productId;
    // Equal ids skip the alternative round, and a search that is already for the bootloader's
    // product skips the bootloader round. So there are at most three rounds; for example, equal
    // ids that aren't the bootloader's give productId, then the bootloader's product.
    const bool alternativeAllowed = productId != alternativeProductId;
    const bool bootloaderAllowed = productId != BootloaderProductId;
    bool alternativeTried = false;
    bool bootloaderTried = false;
    bootloaderFallback_ = false;

    // One device of the route for the search product; false when it can't be
    // had. Its result is the run's.
    const auto attempt = [this](DeviceRoute route) {
        // The old device goes before the new one is made, and writeDevice_ is cleared with it, so
        // a failed allocation leaves no pointer to a freed device.
        device_.reset();
        writeDevice_ = nullptr;
        device_ = allocator_.device ? allocator_.device(route, owner_, searchProductId_) : nullptr;
        if (!device_) return false;
        writeDevice_ = device_.get();
        // A device that exists but found nothing still counts as allocated; the caller tells the
        // cases apart by result_.
        result_ = device_->TakeResult();
        return true;
    };

    for (;;) {
        // Each round starts with no devices, a bootloader device included.
        ReleaseDevices();
        bool allocated = attempt(DeviceRoute::Driver);
        // HID is tried only when the driver route gave a device without Success. attempt resets
        // the driver device first, so if HID allocation fails the round fails as OutOfMemory.
        if (allocated && result_ != ResultCode::Success) allocated = attempt(DeviceRoute::Hid);
        if (!allocated) {
            result_ = ResultCode::OutOfMemory;
            return false;
        }
        if (result_ == ResultCode::Success) break;

        // Fallback order is the alternative product, then the bootloader's. bootloaderFallback_ is
        // set only when controllers are sought in the bootloader.
        if (alternativeAllowed && !alternativeTried) {
            searchProductId_ = alternativeProductId;
            alternativeTried = true;
        } else if (bootloaderAllowed && !bootloaderTried) {
            searchProductId_ = BootloaderProductId;
            bootloaderTried = true;
            bootloaderFallback_ = true;
        } else {
            // Every fallback is spent; result_ keeps the last route's failure code, which tells
            // the caller why.
            return false;
        }
    }
    controllersFound_ = static_cast<std::int32_t>(device_->controllerCount);
    return true;
}

// payload_ points at the caller's image, which must stay alive while the passes read it.
void UpdateRun::Cycle(const PayloadImage& payload, const UpdateOptions& options, const std::vector<bool>& skip) {
    payload_ = &payload;
    options_ = options;
    reporter_.SetProgressRange(0, 100);
    reporter_.SetProgressPos(0);
    // These resets come before the early return, so a run with nothing found reports Success at
    // 0%.
    result_ = ResultCode::Success;
    std::int32_t retryBudget = CycleRetryBudget;
    if (controllersFound_ <= 0 || !device_) return;

    // The addresses are taken before any pass, while device_ still holds the list as found.
    searchAddresses_ = AddressesOf(*device_);
    listReplaced_ = false;
    records_.clear();
    records_.resize(static_cast<std::size_t>(controllersFound_));
    // Entries without a controller keep a default identity in their record.
    for (std::int32_t i = 0; i < controllersFound_; ++i) {
        if (const ZQ_Controller* controller = device_->Controller(static_cast<std::uint32_t>(i))) {
            records_[static_cast<std::size_t>(i)].before = IdentityOf(*controller);
        }
    }

    // A controller that failed fails the run, whatever the controllers after
    // it do: the first failure is the run's result.
    ResultCode firstFailure = ResultCode::Success;
    std::int32_t position = 0;
    // Each finished position's time runs from the previous finished position, so repeated passes
    // count toward the same controller.
    std::uint64_t startMs = clock_.NowMs();
    // A skip vector shorter than the controllers found leaves the later positions unskipped; an
    // empty one skips none.
    const auto skipped = [&skip](std::int32_t at) {
        return static_cast<std::size_t>(at) < skip.size() && skip[static_cast<std::size_t>(at)];
    };
    while (position < controllersFound_) {
        if (skipped(position)) {
            ++position;
            continue;
        }
        position_ = position;
        // retryBudget is shared by the whole cycle: three restarts in all, not per controller.
        const PassEnd end = RunPass(position, retryBudget);
        if (end.report) ErrorReport(position, end.untouched);
        // A pass asking for its position again records nothing. For example, a failed identify
        // with again set, then a successful pass, leaves one Success record whose time spans both
        // passes.
        const bool positionDone = end.stop || !end.again;
        if (positionDone) {
            Current().result = result_;
            const std::uint64_t nowMs = clock_.NowMs();
            Current().milliseconds = nowMs - startMs;
            startMs = nowMs;
            if (Failed(result_) && !Failed(firstFailure)) firstFailure = result_;
        }
        if (end.stop) break;
        if (!end.again) ++position;
    }
    if (Failed(firstFailure)) result_ = firstFailure;
    // Erasing from the back keeps the lower indices valid. With 4 found and skip {false,true}, the
    // records left are positions 0, 2 and 3.
    for (std::int32_t at = controllersFound_ - 1; at >= 0; --at) {
        if (skipped(at)) records_.erase(records_.begin() + at);
    }
}

std::vector<bool> UpdateRun::KnownAmongFound(const HandledControllers& handled) {
    // A negative count gives an empty vector.
    std::vector<bool> known(static_cast<std::size_t>(std::max(controllersFound_, 0)), false);
    if (!device_) return known;
    for (std::int32_t i = 0; i < controllersFound_; ++i) {
        ControllerRecord read;
        // Each entry is opened and closed for this read. A controller that doesn't answer leaves a
        // default identity, which is still checked against `handled`.
        ReadIdentity(i, read);
        known[static_cast<std::size_t>(i)] = handled.Holds(read.before);
    }
    return known;
}

// writeDevice_ is cleared before device_ is freed, so it never outlives what it points at.
void UpdateRun::ReleaseDevices() {
    bootloaderDevice_.reset();
    writeDevice_ = nullptr;
    device_.reset();
}

// Back to the search's device once the bootloader's is done with.
void UpdateRun::UseSearchDevice() {
    if (writeDevice_ == device_.get()) return;
    bootloaderDevice_.reset();
    writeDevice_ = device_.get();
}
