/*
 * Carries out the simulated controller's commands and tracks whether it is on the bus, how often
 * each command has been seen, and the snapshot of what it is. OnBus advances a clock that never
 * goes back, and decides presence from the scheduled arrival, the scheduled leaving and the
 * re-enumeration delay that LeaveBus sets after each mode switch. Every transfer first passes
 * Admit, which counts it per command and matches the configured fault rules. The command handlers
 * then move bytes between the page buffer, flash, staging area and settings blocks, and Holds
 * compares an area with the payload the source supplies. State and Restore copy the persistent
 * fields out and in, and ForgetTransfers drops whatever only a transfer in progress needs.
 */
#include "sim/FirmwareModel.h"

#include "base/Products.h"
#include "sim/FirmwareWire.h"

#include <algorithm>
#include <utility>

namespace sim {

using namespace wire;

namespace {

// What an empty page buffer holds: blank flash.
constexpr std::uint8_t BlankByte = 0xFF;

}  // namespace

FirmwareModel::FirmwareModel(ControllerConfig config, PayloadSource payload)
    : config_(std::move(config)), payload_(std::move(payload)) {
    // A controller configured to start in its bootloader enumerates under the bootloader product
    // until a SetMode 5 finds a matching image in flash.
    mode_ = config_.inBootloader ? FirmwareMode::Bootloader : FirmwareMode::Running;
    installed_ = {config_.productId, config_.firmwareVersion};
    busProduct_ = config_.productId;
    flashStarted_ = !config_.inBootloader;  // a running controller's flash holds its firmware
    block1_ = config_.block1;
    block5_ = config_.block5;
    // The buffer is sized here once, to the page size of the controller's class; the rest of the
    // code refills it but never resizes it.
    pageBuffer_.assign(PageSize(), BlankByte);
}

FirmwareState FirmwareModel::State() const {
    FirmwareState state;
    state.mode = mode_;
    state.productId = installed_.productId;
    state.firmwareVersion = installed_.version;
    state.busProductId = busProduct_;
    state.imageInstalled = imageInstalled_;
    state.flashStarted = flashStarted_;
    state.block1 = block1_;
    state.block5 = block5_;
    state.flash = flash_;
    state.staging = staging_;
    // Only the snapshot is adjusted; the live fields keep the model vanished, so this model itself
    // never returns to the bus.
    if (vanished_) {
        // Plugged in again: it starts from what its flash holds.
        state.mode = flashStarted_ ? FirmwareMode::Running : FirmwareMode::Bootloader;
        // It re-enumerates under the installed product, so a Commit that was never followed by a
        // restart already shows the new product in the snapshot.
        state.busProductId = installed_.productId;
    }
    return state;
}

void FirmwareModel::Restore(const FirmwareState& state) {
    mode_ = state.mode;
    installed_ = {state.productId, state.firmwareVersion};
    busProduct_ = state.busProductId;
    imageInstalled_ = state.imageInstalled;
    flashStarted_ = state.flashStarted;
    block1_ = state.block1;
    block5_ = state.block5;
    flash_ = state.flash;
    staging_ = state.staging;
    // Clears the status override, busy count, block request, vendor page counter and page buffer;
    // the clock, command counts and generation keep their values.
    ForgetTransfers();
}

std::uint16_t FirmwareModel::ProductId() const {
    // The bootloader always enumerates under BootloaderProductId whatever is installed;
    // ReadyToCommit keeps enumerating under busProduct_.
    return mode_ == FirmwareMode::Bootloader ? BootloaderProductId : busProduct_;
}

// The vendor class always uses VendorPageSize; the HID classes take the configured size.
std::uint32_t FirmwareModel::PageSize() const { return HidClass() ? config_.pageSize : VendorPageSize; }

bool FirmwareModel::OnBus(std::uint64_t nowMs) {
    // Clamped so the clock never goes back: after a call with 500, a call with 400 keeps now_ at
    // 500.
    now_ = std::max(now_, nowMs);
    // The scheduled unplug fires once, on the first call at or past leavesAtMs, and records the
    // scheduled time rather than now_ as the leaving time.
    if (config_.leavesAtMs && !vanished_ && now_ >= *config_.leavesAtMs) {
        // Unplugged: for good, as a controller that vanished.
        vanished_ = true;
        ++generation_;
        leftAt_ = *config_.leavesAtMs;
        ForgetTransfers();
    }
    // With returnsAt_ at 0 and no arrivesAtMs, both time tests pass from time 0, so only vanishing
    // keeps it off the bus.
    return !vanished_ && now_ >= returnsAt_ && now_ >= config_.arrivesAtMs.value_or(0);
}

std::optional<std::uint64_t> FirmwareModel::ReturnsAt() const {
    // A return time already reached counts as nothing pending.
    if (vanished_ || returnsAt_ <= now_) return std::nullopt;
    return returnsAt_;
}

std::optional<std::uint64_t> FirmwareModel::ArrivesAt() const {
    if (vanished_ || !config_.arrivesAtMs || *config_.arrivesAtMs <= now_) return std::nullopt;
    return *config_.arrivesAtMs;
}

std::optional<std::uint64_t> FirmwareModel::NextChangeAt() const {
    std::optional<std::uint64_t> next = ReturnsAt();
    const auto earlier = [&next](std::optional<std::uint64_t> at) {
        // Keeps the earliest candidate; an absent candidate never replaces a present one.
        if (at && (!next || *at < *next)) next = at;
    };
    earlier(ArrivesAt());
    // The leaving counts only while it is still to come and has not already happened.
    if (!vanished_ && config_.leavesAtMs && *config_.leavesAtMs > now_) earlier(*config_.leavesAtMs);
    return next;
}

void FirmwareModel::LeaveBus() {
    // Bumping the generation lets callers notice the leave. Example: a mode switch at time 1000
    // with reenumerateMs 300 keeps it off the bus until 1300.
    ++generation_;
    leftAt_ = now_;
    returnsAt_ = now_ + config_.reenumerateMs;
    ForgetTransfers();
}

void FirmwareModel::ForgetTransfers() {
    statusOverride_.reset();
    busyLeft_ = 0;
    // Zero makes a timed status read answer done at once, since now_ is never below 0.
    programmedAt_ = 0;
    blockRequest_.reset();
    vendorNextPage_ = 0;
    EmptyPageBuffer();
}

void FirmwareModel::EmptyPageBuffer() { std::fill(pageBuffer_.begin(), pageBuffer_.end(), BlankByte); }

// ---------------------------------------------------------------------------
// Fault rules.

FirmwareModel::Admission FirmwareModel::Admit(std::optional<FaultCommand> command) {
    // Any transfer that is not a status read, including one that belongs to no command, ends a
    // busy/zero override left by an earlier command.
    const bool statusRead = command == FaultCommand::GetStatus;
    if (!statusRead) statusOverride_.reset();
    if (!command) return {};

    // Occurrences are numbered from 1 per command and include transfers that a rule then fails.
    const std::uint32_t occurrence = ++occurrences_[static_cast<std::size_t>(*command)];
    const Fault* rule = nullptr;
    for (const Fault& fault : config_.faults) {
        if (fault.command != *command || occurrence < fault.occurrence) continue;
        // A rule covers occurrences fault.occurrence through fault.occurrence + times - 1, so
        // occurrence 3 with times 2 matches the 3rd and 4th. The first matching rule in config
        // order wins, and times 0 never matches.
        if (occurrence - fault.occurrence < fault.times) {
            rule = &fault;
            break;
        }
    }

    Admission admission;
    if (!rule) {
        // A status read with no rule of its own answers the override left by a prior command.
        if (statusRead && statusOverride_) {
            admission.kind = Admission::Kind::AnswerStatus;
            admission.status = *statusOverride_;
        }
        return admission;
    }
    switch (rule->effect) {
        case FaultEffect::Fail: admission.kind = Admission::Kind::Fail; break;
        // Vanishing here is permanent: OnBus reports it off the bus from now on, and this transfer
        // fails.
        case FaultEffect::Vanish:
            vanished_ = true;
            ++generation_;
            leftAt_ = now_;
            admission.kind = Admission::Kind::Fail;
            break;
        case FaultEffect::Busy:
        case FaultEffect::Zero: {
            // On a status read, the status is answered without calling NextStatus, so the busy
            // count is not consumed. On another command it becomes statusAfter, which Run stores
            // only if the command succeeds.
            const std::uint8_t status = rule->effect == FaultEffect::Busy ? StatusBusy : 0;
            if (statusRead) {
                admission.kind = Admission::Kind::AnswerStatus;
                admission.status = status;
            } else {
                admission.statusAfter = status;
            }
            break;
        }
    }
    return admission;
}

// ---------------------------------------------------------------------------
// What the commands do.

bool FirmwareModel::SetMode(std::uint8_t mode) {
    switch (mode) {
        case ControllerMode::Bootloader:
            // Entering erases flash and clears the started flag. When the controller is already in
            // the bootloader nothing is erased, but it still leaves and returns.
            if (mode_ != FirmwareMode::Bootloader) {
                mode_ = FirmwareMode::Bootloader;
                flash_.clear();  // the application flash is erased on entry
                imageInstalled_ = false;
                flashStarted_ = false;
            }
            LeaveBus();
            return true;
        case ControllerMode::Start:
            if (mode_ == FirmwareMode::Bootloader) {
                // From the bootloader, new firmware starts only when flash matches the payload;
                // otherwise the mode stays Bootloader and it re-enumerates there.
                if (Holds(flash_)) {
                    installed_ = NewFirmware();
                    imageInstalled_ = true;
                    flashStarted_ = true;
                    block1_ = config_.updated.block1;
                    block5_ = {};
                    mode_ = FirmwareMode::Running;
                    busProduct_ = installed_.productId;
                }
            } else {
                // From Running or ReadyToCommit, this restarts under the installed product, which
                // after a Commit is the new one.
                mode_ = FirmwareMode::Running;
                busProduct_ = installed_.productId;
            }
            LeaveBus();
            return true;
        case ControllerMode::ReadyToCommit:
            // Only Running moves to ReadyToCommit; in any other mode the request succeeds without
            // leaving the bus.
            if (mode_ == FirmwareMode::Running) {
                mode_ = FirmwareMode::ReadyToCommit;
                LeaveBus();
            }
            return true;
        // Unknown modes succeed and change nothing.
        default: return true;
    }
}

bool FirmwareModel::WritePageBuffer(std::uint16_t offset, std::span<const std::uint8_t> data) {
    // Widened to size_t before adding, so offset plus length cannot wrap. Example: with a 64-byte
    // buffer, offset 60 with 8 bytes is refused.
    if (std::size_t{offset} + data.size() > pageBuffer_.size()) return false;
    std::copy(data.begin(), data.end(), pageBuffer_.begin() + offset);
    return true;
}

void FirmwareModel::ProgramPage(std::uint32_t page, std::span<const std::uint8_t> bytes) {
    // Pages go to flash in the bootloader, and to staging in Running or ReadyToCommit; programming
    // a page again replaces its bytes.
    PageArea& area = mode_ == FirmwareMode::Bootloader ? flash_ : staging_;
    area[page].assign(bytes.begin(), bytes.end());
    ++pagesProgrammed_;
}

bool FirmwareModel::CommitStaging() {
    // On success the mode stays ReadyToCommit and busProduct_ is untouched, so the product changes
    // only at the next Start.
    if (mode_ != FirmwareMode::ReadyToCommit || !Holds(staging_)) return false;
    installed_ = NewFirmware();  // the product changes at the next restart
    imageInstalled_ = true;
    // With staging emptied, a second Commit fails until the image is staged again.
    staging_.clear();
    return true;
}

bool FirmwareModel::RequestBlock(std::uint8_t block, std::uint32_t length) {
    // Validated at request time, so a later report-5 read fails only when the block can no longer
    // be read.
    if (!ReadSettings(block, length)) return false;
    blockRequest_ = BlockRequest{block, length};
    return true;
}

std::optional<std::span<const std::uint8_t>> FirmwareModel::ReadSettings(std::uint8_t block,
                                                                         std::uint32_t length) const {
    std::span<const std::uint8_t> bytes;
    if (block == 1)
        bytes = block1_;
    else if (block == 5)
        bytes = block5_;
    else
        return std::nullopt;
    // A read may be shorter than the block but not longer; length 0 yields an empty span.
    if (length > bytes.size()) return std::nullopt;
    return bytes.first(length);
}

bool FirmwareModel::WriteSettings(std::uint8_t block, std::span<const std::uint8_t> data) {
    std::span<std::uint8_t> bytes;
    if (block == 1)
        bytes = block1_;
    else if (block == 5)
        bytes = block5_;
    else
        return false;
    if (data.size() > bytes.size()) return false;
    // Writes start at byte 0 of the block; bytes past the data keep their values.
    std::copy(data.begin(), data.end(), bytes.begin());
    return true;
}

std::uint8_t FirmwareModel::NextStatus() {
    // With pageProgramMs the clock decides and busyLeft_ is ignored. Example: SetPage at 100 with
    // 20 ms answers busy through 119 and done from 120.
    if (config_.pageProgramMs) return now_ < programmedAt_ ? StatusBusy : StatusDone;
    // Otherwise each status read uses up one of the busyPolls, then reads answer done.
    if (busyLeft_ > 0) {
        --busyLeft_;
        return StatusBusy;
    }
    return StatusDone;
}

bool FirmwareModel::Holds(const PageArea& area) const {
    // The source is asked on every check, so a payload changed between checks is the one compared.
    const ExpectedPayload payload = payload_ ? payload_() : ExpectedPayload{};
    const auto image = payload.image;
    const std::size_t pageSize = PageSize();
    if (image.empty() || pageSize == 0) return false;
    // Rounds up: a 130-byte image with 64-byte pages needs pages 0 to 2, and page 2 is compared on
    // its first 2 bytes only.
    const std::size_t pages = (image.size() + pageSize - 1) / pageSize;
    // Any extra page beyond the image makes the area not hold it.
    if (area.size() != pages) return false;
    for (std::size_t p = 0; p < pages; ++p) {
        const auto found = area.find(static_cast<std::uint32_t>(p));
        if (found == area.end()) return false;
        const auto expected = image.subspan(p * pageSize, std::min(pageSize, image.size() - p * pageSize));
        // A stored page shorter than its share of the image fails; stored bytes past the image end
        // are not compared.
        if (found->second.size() < expected.size() ||
            !std::equal(expected.begin(), expected.end(), found->second.begin()))
            return false;
    }
    return true;
}

FirmwareModel::Firmware FirmwareModel::NewFirmware() const {
    const ExpectedPayload payload = payload_ ? payload_() : ExpectedPayload{};
    Firmware next;
    // Configured values win, then the payload's target product, then the current product.
    next.productId = config_.updated.productId.value_or(
        payload.targetProductId != AnyProductId ? payload.targetProductId : installed_.productId);
    next.version = config_.updated.firmwareVersion.value_or(
        payload.version != NoVersion ? payload.version : static_cast<std::uint16_t>(installed_.version + 1));
    return next;
}

}  // namespace sim
