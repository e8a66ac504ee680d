#pragma once
// One simulated touch controller's firmware, free of any bus: it takes HID
// feature reports (SetFeature / GetFeature) and USB control requests
// (Control), and knows nothing of handles, paths or driver numbers. The
// simulated bus drives it in-process; kernel transports can drive the same
// model, so every entry point works on plain bytes.
//
// Modes and re-enumeration
//   Running        the application firmware, enumerated under its product.
//   ReadyToCommit  after SetMode 6 while running: same product, waiting for Commit.
//   Bootloader     after SetMode 3, or from the start; enumerated under 0x0502,
//                  identity byte 2 = '0'. It answers identity (same page size and
//                  kind), descriptors and block reads/writes like the firmware and
//                  keeps the controller's interface class.
//   Every mode switch and restart (SetMode 3, 5, 6) takes the controller off the
//   bus for `reenumerateMs` from the moment of the switch; the transfer that asked
//   for it succeeds. It comes back under the product of its new mode. Other
//   SetMode values, SetMode 6 outside Running and Commit change no presence.
//
// Images
//   Pages programmed in the bootloader go to the flash, which entering the
//   bootloader erases; pages programmed while running go to the staging area.
//   HID classes: WritePage fills the page buffer (offset, length from the data
//   report), SetPage programs it as page n; the next `busyPolls` status reads
//   answer 1, then 2 (done; also the idle status). With `pageProgramMs` set,
//   every status read answers 1 until the page has been programming that
//   long, as the clock the bus passes in tells. The vendor class programs
//   each page write as the next consecutive 64-byte page.
//   The page buffer starts empty (every byte 0xFF, as blank flash) and is
//   emptied by every restart. Unless the controller `keepsPageBuffer`, SetPage
//   empties it too: a SetPage sent again without new WritePage data programs
//   a blank page, and the image is then not the expected one. A controller
//   that keeps its page buffer programs the same data again.
//   An area "holds the image" when it has exactly the pages 0 .. ceil(size /
//   page size) - 1 and their bytes equal the expected image (bytes past the end
//   of the image in the last page do not matter). An empty image never matches.
//   - SetMode 5 in the bootloader starts the new firmware only when the flash
//     holds the image; otherwise the controller comes back in its bootloader.
//     The new firmware's first start takes `updated.block1` and a zeroed block 5.
//   - Commit succeeds only in ReadyToCommit with the staging area holding the
//     image: the new version is readable at once, the controller stays on the
//     bus, the settings are kept; the following SetMode 5 restarts it under the
//     new product. Otherwise the Commit transfer fails.
//   The flash "holds an image that was started" from the start when the
//   controller runs its firmware, after a SetMode 5 that started the image;
//   no longer once entering the bootloader erases it.
//   The new firmware reports `updated.productId` (default: the payload's target
//   product, or the old product when that is AnyProductId) and `updated.firmwareVersion`
//   (default: the payload's version, or the old version + 1 when that is NoVersion).
//
// Faults: which command a transfer counts as
//   GetIdentity  HID attribute query; GET_DESCRIPTOR device (0x0100)
//   IsHidClass   GET_DESCRIPTOR configuration (0x0200) or interface (0x0400)
//   GetId        feature report 4 read; vendor request 10
//   SetMode      command report, command 7; vendor request 7
//   WritePage    data report with command 0x11; vendor request 3 with wValue 0x20
//   SetPage      command report, command 0x12
//   Commit       command report, command 0x13
//   GetStatus    feature report 6 read; vendor request 6
//   ReadBlock    feature report 5 read; vendor request 2
//   WriteBlock   data report with command 1; vendor request 3 with wValue 0
//   Open         every open of the controller's channel
//   The block-request command report (command 2), reset and restore-defaults
//   belong to no command and are never faulted. A class SET_REPORT/GET_REPORT
//   counts as the feature report it carries. Only transfers that reach the
//   controller count; occurrences are numbered from 1 per command.
// Effects
//   fail    the transfer fails and the controller does not see it.
//   vanish  the transfer fails and the controller leaves the bus for good.
//   busy / zero on GetStatus: that status read answers 1 / 0 (the real busy
//           count is not consumed).
//   busy / zero on any other command: the command is carried out, and the
//           status reads that follow answer 1 / 0 until the controller gets a
//           transfer that is not a status read.
//
// State across runs
//   State() is what the controller is (FirmwareState): mode, firmware, settings
//   and what its flash and staging area hold; nothing of a transfer in progress
//   and none of its faults. A vanished controller is given as it is once plugged
//   in again: running its firmware when its flash holds an image that was
//   started, otherwise in its bootloader. Restore() makes a newly made model
//   that controller again, before its first transfer.

#include "sim/ControllerConfig.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace sim {

enum class FirmwareMode { Running, ReadyToCommit, Bootloader };

// The payload of the run as the controller should receive it.
struct ExpectedPayload {
    std::span<const std::uint8_t> image;
    std::uint16_t targetProductId = AnyProductId;
    std::uint16_t version = NoVersion;
};
using PayloadSource = std::function<ExpectedPayload()>;

// Pages of an area by page number.
using PageArea = std::map<std::uint32_t, std::vector<std::uint8_t>>;

// What a controller is, as it keeps it across runs.
struct FirmwareState {
    FirmwareMode mode = FirmwareMode::Running;
    std::uint16_t productId = 0;  // of the installed firmware (what it runs after a restart)
    std::uint16_t firmwareVersion = 0;
    // The product the running firmware enumerated under: the old one after a
    // commit until the restart, else `productId`.
    std::uint16_t busProductId = 0;
    bool imageInstalled = false;
    bool flashStarted = false;  // the flash holds an image that was started
    Block1 block1{};
    Block5 block5{};
    PageArea flash;
    PageArea staging;

    bool operator==(const FirmwareState&) const = default;
};

struct UsbIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
};

class FirmwareModel {
public:
    static constexpr std::size_t SetupSize = 8;

    // `payload` is asked for the expected image whenever the controller
    // decides whether it holds it; an empty source expects nothing.
    explicit FirmwareModel(ControllerConfig config, PayloadSource payload = {});

    void SetPayloadSource(PayloadSource payload) { payload_ = std::move(payload); }

    // Time and presence. OnBus takes the current time (which never goes back)
    // and tells whether the controller is on the bus; call it before each
    // transfer. A mode switch counts from the last time seen.
    bool OnBus(std::uint64_t nowMs);
    bool Vanished() const { return vanished_; }
    // When a pending re-enumeration completes; none when nothing is pending.
    std::optional<std::uint64_t> ReturnsAt() const;
    // When it is plugged in (arrivesAtMs) while that is still to come.
    std::optional<std::uint64_t> ArrivesAt() const;
    // When its presence changes next on its own: a return, its arrival or its
    // leaving (leavesAtMs); none when nothing is to come.
    std::optional<std::uint64_t> NextChangeAt() const;
    // Lets a pending re-enumeration complete at once.
    void CompleteReenumeration() { returnsAt_ = std::min(returnsAt_, now_); }
    // Changes every time the controller leaves the bus.
    std::uint32_t Generation() const { return generation_; }
    // When it last left the bus (a mode switch or vanishing), and when it is
    // (or was) back from the last mode switch; 0 for never.
    std::uint64_t LastLeftMs() const { return leftAt_; }
    std::uint64_t LastReturnMs() const { return std::max<std::uint64_t>(returnsAt_, config_.arrivesAtMs.value_or(0)); }

    // Transfers. The caller has checked OnBus. Each fails (false / none) as
    // the real controller would: a fault, or a request it does not take.
    bool Open();
    std::optional<UsbIds> Attributes();
    bool SetFeature(std::span<const std::uint8_t> report);
    // Fills `buffer` (at most the report's length) with report `reportId`.
    bool GetFeature(std::uint8_t reportId, std::span<std::uint8_t> buffer);
    // A USB control request: the 8-byte setup packet and, host-to-device, the
    // data stage. Returns the data stage of a device-to-host request (empty
    // for host-to-device); none when the request fails.
    std::optional<std::vector<std::uint8_t>> Control(std::span<const std::uint8_t, SetupSize> setup,
                                                     std::span<const std::uint8_t> dataOut);

    // State.
    const ControllerConfig& Config() const { return config_; }
    FirmwareMode Mode() const { return mode_; }
    bool HidClass() const { return config_.route != Route::DriverVendor; }
    std::uint16_t VendorId() const { return config_.vendorId; }
    std::uint16_t ProductId() const;  // the product it enumerates under
    std::uint16_t FirmwareVersion() const { return installed_.version; }
    std::uint32_t PageSize() const;
    const Block1& SettingsBlock1() const { return block1_; }
    const Block5& SettingsBlock5() const { return block5_; }
    bool ImageInstalled() const { return imageInstalled_; }
    std::uint32_t PagesProgrammed() const { return pagesProgrammed_; }
    // Transfers of each command so far (as fault rules count them), by FaultCommand.
    const std::array<std::uint32_t, FaultCommandCount>& CommandCounts() const { return occurrences_; }
    bool KeepsPageBuffer() const { return config_.keepsPageBuffer; }

    // What the controller is (see "State across runs"), and making it that again.
    FirmwareState State() const;
    void Restore(const FirmwareState& state);

private:
    struct Firmware {
        std::uint16_t productId = 0;
        std::uint16_t version = 0;
    };

    // What the fault rules make of one transfer.
    struct Admission {
        enum class Kind { Perform, Fail, AnswerStatus } kind = Kind::Perform;
        std::uint8_t status = 0;                  // AnswerStatus
        std::optional<std::uint8_t> statusAfter;  // Perform: status reads that follow
    };

    Admission Admit(std::optional<FaultCommand> command);
    template <typename Perform>
    bool Run(std::optional<FaultCommand> command, Perform perform);

    bool HandleCommand(std::span<const std::uint8_t> report);
    bool HandleData(std::span<const std::uint8_t> report);
    bool FillReport(std::uint8_t reportId, std::span<std::uint8_t> buffer, std::optional<std::uint8_t> status);
    std::optional<std::vector<std::uint8_t>> Descriptor(std::uint16_t value, std::uint16_t length) const;
    std::optional<std::vector<std::uint8_t>> ClassRequest(std::span<const std::uint8_t, SetupSize> setup,
                                                          std::span<const std::uint8_t> dataOut);
    std::optional<std::vector<std::uint8_t>> VendorRequest(std::span<const std::uint8_t, SetupSize> setup,
                                                           std::span<const std::uint8_t> dataOut);

    bool SetMode(std::uint8_t mode);
    bool WritePageBuffer(std::uint16_t offset, std::span<const std::uint8_t> data);
    void ProgramPage(std::uint32_t page, std::span<const std::uint8_t> bytes);
    bool CommitStaging();
    bool RequestBlock(std::uint8_t block, std::uint32_t length);
    bool WriteSettings(std::uint8_t block, std::span<const std::uint8_t> data);
    std::optional<std::span<const std::uint8_t>> ReadSettings(std::uint8_t block, std::uint32_t length) const;
    std::uint8_t NextStatus();

    bool Holds(const PageArea& area) const;
    Firmware NewFirmware() const;
    void LeaveBus();
    void EmptyPageBuffer();
    // Forgets everything of the transfers in progress, as a restart does.
    void ForgetTransfers();

    ControllerConfig config_;
    PayloadSource payload_;

    FirmwareMode mode_ = FirmwareMode::Running;
    Firmware installed_;            // what the flash runs (its version is what GetId reports)
    std::uint16_t busProduct_ = 0;  // product the running firmware enumerated under
    bool imageInstalled_ = false;
    bool flashStarted_ = false;

    Block1 block1_{};
    Block5 block5_{};

    std::vector<std::uint8_t> pageBuffer_;
    PageArea flash_;
    PageArea staging_;
    std::uint32_t vendorNextPage_ = 0;
    std::uint32_t pagesProgrammed_ = 0;
    std::uint32_t busyLeft_ = 0;
    std::uint64_t programmedAt_ = 0;  // with pageProgramMs: when the page in programming is done

    struct BlockRequest {
        std::uint8_t block = 0;
        std::uint32_t length = 0;
    };
    std::optional<BlockRequest> blockRequest_;

    std::uint64_t now_ = 0;
    std::uint64_t returnsAt_ = 0;
    std::uint64_t leftAt_ = 0;
    bool vanished_ = false;
    std::uint32_t generation_ = 0;

    std::array<std::uint32_t, FaultCommandCount> occurrences_{};
    std::optional<std::uint8_t> statusOverride_;
};

// One transfer of `command` (none: it belongs to no command) through the fault
// rules; `perform` carries it out unless a fault ends it first.
template <typename Perform>
bool FirmwareModel::Run(std::optional<FaultCommand> command, Perform perform) {
    const Admission admission = Admit(command);
    if (admission.kind == Admission::Kind::Fail) return false;
    const bool ok = perform(admission);
    if (ok && admission.statusAfter) statusOverride_ = admission.statusAfter;
    return ok;
}

}  // namespace sim
